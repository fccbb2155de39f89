/*
 * Checks the IIR cascades around oversampled processing and the owner base class that runs them.
 * The filters are tested twice: their coefficients are evaluated as a transfer function, then
 * impulses through process must reproduce that function, so design and recurrence are covered
 * separately. The remaining tests drive a recording subclass through prepareOversampling and
 * process, and call the static resampling helpers directly. Audio is interleaved stereo in
 * doubles, with frame i at indices 2i (left) and 2i + 1 (right).
 */
#include "dsp/CrossUpSampleProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace EffectRack;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** An owner that records what the frame hands it and otherwise does nothing. */
struct PassOwner : CrossUpSampleProcessor
{
    void prepareOversampled (double rate) override { preparedRate = rate; }
    void processOversampled (double* frames, int numFrames, AlignedScratchArena&) override
    {
        // Kept for comparing addresses only: the arena is empty again once process returns, so an
        // oversampled block must not be read through this pointer later.
        lastFrames = frames;
        lastCount = numFrames;
    }
    double preparedRate = 0;
    double* lastFrames = nullptr;
    int lastCount = 0;
};

// Any factor other than 2 or 4 yields the 8x cascade, so callers pass only 2, 4 or 8.
std::unique_ptr<CrossFixedIIR> makeFilter (int factor)
{
    if (factor == 2) return std::make_unique<CrossFixedIIR2X>();
    if (factor == 4) return std::make_unique<CrossFixedIIR4X>();
    return std::make_unique<CorssFixedIIR8X>();
}

/** The cascade's response at f cycles per sample, from its coefficients (double precision). */
std::complex<double> response (const CrossFixedIIR& filter, double f)
{
    // z1 is one sample of delay on the unit circle; f = 0.5 is the Nyquist frequency of the
    // oversampled rate.
    const auto z1 = std::polar (1.0, -2.0 * pi * f);
    std::complex<double> h = 1.0;
    for (int k = 0; k < 5; ++k)
    {
        const auto& c = filter.getSection (k);
        // The z^-2 numerator coefficient is fixed at 1, and a1 and a2 are added in the
        // denominator, so the matching recurrence subtracts them.
        h *= c.gain * (1.0 + c.b1 * z1 + z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    }
    return h;
}

// Takes an amplitude, not a power; an exact zero gives minus infinity, which still counts as below
// -60 dB in the scan.
double db (double x) { return 20.0 * std::log10 (x); }
} // namespace

TEST (Oversampling, CascadesHaveTheirDcGainsPassBandsAndStopBands)
{
    const struct { int factor; double dc, ripple, edge3, stop60; } cases[] {
        // factor, DC gain down, pass-band ripple (dB), -3 dB and -60 dB points as shares of the host Nyquist
        { 2, 0.9846, 0.135, 0.82, 0.89 },
        { 4, 0.9394, 0.543, 0.82, 0.89 },
        { 8, 1.0000, 0.0, 0.36, 0.66 },
    };

    for (const auto& c : cases)
    {
        auto down = makeFilter (c.factor), up = makeFilter (c.factor);
        down->init (c.factor, false);
        up->init (c.factor, true);
        const double hostNyquist = 0.5 / c.factor;   // in cycles per oversampled sample

        EXPECT_NEAR (std::abs (response (*down, 0.0)), c.dc, 5e-4) << c.factor;
        // Stuffing factor - 1 zero frames after each host frame divides the mean by the factor, so
        // the up filter carries that much extra gain. The tolerance grows with it.
        EXPECT_NEAR (std::abs (response (*up, 0.0)), c.factor * c.dc, 5e-4 * c.factor) << c.factor;

        // Scan the response: pass-band peak and ripple, the first -3 dB point and the point
        // after which the attenuation stays at 60 dB or more.
        double peak = -1e9, troughInPass = 1e9, first3 = -1.0, stopFrom = -1.0;
        for (int i = 0; i <= 20000; ++i)
        {
            const double f = 0.5 * i / 20000.0;
            const double g = db (std::abs (response (*down, f)));
            // Ripple is judged over the lower 70 % of the band up to the -3 dB point, keeping the
            // roll-off out of the trough. For factor 2 that means f up to 0.7 * 0.82 * 0.25 =
            // 0.1435.
            if (f <= 0.7 * c.edge3 * hostNyquist)
            {
                peak = std::max (peak, g);
                troughInPass = std::min (troughInPass, g);
            }
            if (first3 < 0 && g < -3.0)
                first3 = f;
            // Any return above -60 dB discards the candidate, so a stop-band lobe that is too high
            // moves the result upwards instead of being missed.
            if (g > -60.0)
                stopFrom = -1.0;
            else if (stopFrom < 0)
                stopFrom = f;
        }
        EXPECT_LE (peak, 0.01) << c.factor;
        // A ripple of 0 in the table skips this check, as for factor 8.
        if (c.ripple > 0)
        {
            EXPECT_NEAR (peak - troughInPass, c.ripple, 0.05) << c.factor;
        }
        EXPECT_NEAR (first3 / hostNyquist, c.edge3, 0.01) << c.factor;
        EXPECT_NEAR (stopFrom / hostNyquist, c.stop60, 0.01) << c.factor;
    }
}

TEST (Oversampling, ProcessingMatchesTheCascadeResponseOnBothChannels)
{
    for (int factor : { 2, 4, 8 })
    {
        auto filter = makeFilter (factor);
        filter->init (factor, false);
        // Long enough for the impulse response to decay, so the finite sums below match the
        // infinite response within 1e-9.
        const int n = 1 << 14;
        std::vector<double> frames ((size_t) n * 2, 0.0);
        frames[0] = 1.0;   // impulse on the left
        frames[3] = 1.0;   // one frame later on the right
        filter->process (frames.data(), n);

        for (double f : { 0.01, 0.03, 0.2 / factor })
        {
            std::complex<double> left = 0, right = 0;
            for (int i = 0; i < n; ++i)
            {
                left += frames[(size_t) 2 * i] * std::polar (1.0, -2.0 * pi * f * i);
                // The exponent uses i - 1 to take out the one-frame delay of the right impulse.
                // Leakage between the channels would disturb both sums.
                right += frames[(size_t) 2 * i + 1] * std::polar (1.0, -2.0 * pi * f * (i - 1));
            }
            const auto expected = response (*filter, f);
            EXPECT_NEAR (std::abs (left - expected), 0.0, 1e-9) << factor << " " << f;
            EXPECT_NEAR (std::abs (right - expected), 0.0, 1e-9) << factor << " " << f;
        }
    }
}

TEST (Oversampling, WholeFrameSettlesAtTheProductOfTheDcGains)
{
    // The signal passes both cascades, so the DC gain applies twice: 0.9394 squared is about 0.882
    // for factor 4.
    const struct { int factor; double settle; } cases[] { { 1, 1.0 }, { 2, 0.9846 * 0.9846 }, { 4, 0.9394 * 0.9394 }, { 8, 1.0 } };
    AlignedScratchArena arena (1 << 20, 64);

    for (const auto& c : cases)
    {
        PassOwner owner;
        owner.prepareOversampling (c.factor, 48000.0);
        EXPECT_EQ (owner.getFactor(), c.factor);
        EXPECT_EQ (owner.preparedRate, 48000.0 * c.factor);
        EXPECT_EQ (owner.upFilter == nullptr, c.factor == 1);

        std::vector<double> frames (2 * 64);
        for (int block = 0; block < 300; ++block)
        {
            // Refilled for every block because process overwrites the frames in place.
            std::fill (frames.begin(), frames.end(), 1.0);
            owner.process (frames.data(), 64, arena);
            EXPECT_EQ (arena.bytesInUse(), 0u);
        }
        EXPECT_NEAR (frames[126], c.settle, 2e-3) << c.factor;
        EXPECT_NEAR (frames[127], c.settle, 2e-3) << c.factor;
        EXPECT_EQ (owner.lastCount, 64 * c.factor);
        if (c.factor == 1)
        {
            EXPECT_EQ (owner.lastFrames, frames.data());   // the caller's frames, unchanged
        }
    }
}

TEST (Oversampling, StoredFactorsMapToSupportedOnesAndOtherFactorsAreRefused)
{
    // Settings round down to the nearest supported factor and are limited to 1 .. 8.
    const struct { int setting, factor; } mapping[] { { -5, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 4 }, { 8, 8 }, { 9, 8 }, { 1000, 8 } };
    for (const auto& m : mapping)
    {
        EXPECT_EQ (CrossUpSampleProcessor::factorFromSetting (m.setting), m.factor) << m.setting;
        PassOwner owner;
        owner.prepareOversampling (m.setting, 44100.0);
        EXPECT_EQ (owner.getFactor(), m.factor);
    }

    std::vector<double> source { 1, 2, 3, 4 };
    // The static helpers do not round: 3 maps to 2 as a setting but is refused here, with dest
    // left untouched.
    for (int bad : { -1, 0, 3, 5, 6, 7, 16 })
    {
        std::vector<double> dest (64, -7.0);
        EXPECT_FALSE (CrossUpSampleProcessor::upSample (bad, dest.data(), source.data(), 4)) << bad;
        EXPECT_FALSE (CrossUpSampleProcessor::downSample (bad, dest.data(), source.data(), 4)) << bad;
        for (double v : dest)
            EXPECT_EQ (v, -7.0);
    }

    for (int factor : { 2, 4, 8 })
    {
        // The count of 4 means host-rate doubles, thus two stereo frames. With factor 4, the
        // frames land at indices 0 and 8 and 16 doubles are written; the two extra elements catch
        // an overrun.
        std::vector<double> up ((size_t) 4 * factor + 2, -7.0), down (6, -7.0);
        ASSERT_TRUE (CrossUpSampleProcessor::upSample (factor, up.data(), source.data(), 4));
        EXPECT_EQ (up[0], 1.0);
        EXPECT_EQ (up[1], 2.0);
        EXPECT_EQ (up[(size_t) 2 * factor], 3.0);
        EXPECT_EQ (up[(size_t) 2 * factor - 1], 0.0);
        EXPECT_EQ (up[(size_t) 4 * factor], -7.0);   // nothing past the stuffed frames
        ASSERT_TRUE (CrossUpSampleProcessor::downSample (factor, down.data(), up.data(), 4));
        EXPECT_EQ (down[2], 3.0);
        EXPECT_EQ (down[3], 4.0);
        EXPECT_EQ (down[4], -7.0);
    }
}

TEST (Oversampling, InitClearsTheMemoriesAndASmallArenaIsNeverOverrun)
{
    auto filter = std::make_unique<CrossFixedIIR4X>();
    filter->init (4, false);
    auto noise = gvn::test::uniformNoise (512, 11);
    std::vector<double> ring (noise.begin(), noise.end());
    filter->process (ring.data(), 256);

    filter->init (4, false);
    std::vector<double> a (64, 0.0), b (64, 0.0);
    a[0] = b[0] = 1.0;
    filter->process (a.data(), 32);
    auto fresh = std::make_unique<CrossFixedIIR4X>();
    fresh->init (4, false);
    fresh->process (b.data(), 32);
    // Exact equality holds only if the second init left nothing of the noise in the memories.
    EXPECT_EQ (a, b);

    // An arena that cannot hold the oversampled block: the owner runs at the host rate instead.
    AlignedScratchArena small (256, 64);
    PassOwner owner;
    owner.prepareOversampling (8, 48000.0);
    std::vector<double> frames (2 * 64, 0.5);
    owner.process (frames.data(), 64, small);
    // Eight times 64 stereo frames of doubles would need 8192 bytes. A count of 64 instead of 512
    // shows the fallback, in which processOversampled is still called.
    EXPECT_EQ (owner.lastCount, 64);
    EXPECT_EQ (small.bytesInUse(), 0u);
}
