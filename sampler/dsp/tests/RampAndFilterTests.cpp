/*
 * Checks the sampler's gain and filter building blocks against exact math functions, hand-computed
 * values or slower scalar models. The ramps keep their position between calls, so several tests
 * render one ramp in uneven blocks and expect the result of a single continuous pass. The two main
 * filter tests share one path: fill a settings struct, call design(), run process() in place over
 * two blocks, then compare with a double-precision reference fed the untouched input. Paths that
 * must reproduce the same arithmetic are compared for equality, the others within a tolerance.
 */
#include "SerialEqReference.h"
#include "TestSignals.h"
#include "dsp/FastPow.h"
#include "dsp/Ramps.h"
#include "dsp/VoiceFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qrm;

TEST (FastPow, StaysCloseToTheExactFunctions)
{
    for (float x : { 1.0e-6f, 0.01f, 0.3f, 1.0f, 1.5f, 2.0f, 7.3f, 1000.0f })
        EXPECT_NEAR (FastPow::log2 (x), std::log2 (x), 0.01f) << x;
    // Powers of two must come out almost exactly, a far tighter demand than the 0.01 allowed
    // across the list above.
    EXPECT_NEAR (FastPow::log2 (1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (FastPow::log2 (8.0f), 3.0f, 1e-6f);
    // Zero gives a finite result, the exponent of the smallest normal float, instead of minus
    // infinity.
    EXPECT_NEAR (FastPow::log2 (0.0f), -126.0f, 1e-5f);
    // The ratio is checked, not the difference: 2^-20 is about 1e-6, so an absolute tolerance of
    // 2e-3 would accept even a result of 0.
    for (float y : { -20.0f, -3.3f, -0.5f, 0.0f, 0.25f, 4.7f })
        EXPECT_NEAR (FastPow::exp2 (y) / std::exp2 (y), 1.0f, 2e-3f) << y;
    // 2^-200 is below the smallest float, so the result must be a true 0 and not a wrapped
    // exponent.
    EXPECT_EQ (FastPow::exp2 (-200.0f), 0.0f);
    EXPECT_NEAR (FastPow::pow (0.5f, 2.0f), 0.25f, 2e-3f);
    EXPECT_NEAR (FastPow::dbToGain (-6.0f), std::pow (10.0f, -6.0f / 20.0f), 2e-3f);
    // -100 dB counts as silence: the plain formula would give 1e-5, but exactly 0 is required.
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_FLOAT_EQ (decibelsToGain (-20.0f), 0.1f);
    // Rounding goes to the nearest multiple, and halfway goes up: 20 falls to 16 while 24, midway
    // between 16 and 32, becomes 32. roundTo4 treats 6 the same way.
    EXPECT_EQ (roundTo16 (20), 16);
    EXPECT_EQ (roundTo16 (24), 32);
    EXPECT_EQ (roundTo4 (5), 4);
    EXPECT_EQ (roundTo4 (6), 8);
}

TEST (Ramps, FadeInHoldsRampsAndStays)
{
    FadeInRamp ramp;
    ramp.setup (4, 8, 1.0f);
    std::vector<float> g (16);
    ramp.renderGain (g.data(), 6);
    // The second call starts inside the ramp, after frame 5 has reached 0.125, so it must resume
    // from the stored position. The first ramp frame, 4, is still 0, and 1 is reached at frame 4 +
    // 8 = 12.
    ramp.renderGain (g.data() + 6, 10);
    const float expected[] = { 0, 0, 0, 0, 0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 1, 1, 1 };
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (g[(size_t) i], expected[i], 1e-6f) << i;

    // No ramp: the final value right after the hold.
    ramp.setup (0, 0, 2.0f);
    ramp.renderGain (g.data(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (g[(size_t) i], 1.0f);

    // A power curve follows u^exponent.
    ramp.setup (0, 16, 2.0f);
    // Frame 8 of 16 is at u = 0.5, and 0.5^2 = 0.25.
    ramp.renderGain (g.data(), 16);
    EXPECT_NEAR (g[8], 0.25f, 3e-3f);
}

// The power curve is computed four values at a time: every value is, bit for bit, the scalar
// fast power of the ramp's running position (odd block lengths, a hold and awkward exponents).
TEST (Ramps, PowerCurveMatchesTheScalarFastPowerBitForBit)
{
    for (const float exponent : { 0.37f, 2.0f, 3.7f, 11.0f })
    {
        FadeInRamp ramp;
        ramp.setup (5, 4099, exponent);
        std::vector<float> g (4200);
        int done = 0;
        // The blocks add up to the 4200 frames of g. The first ends inside the hold of 5 frames,
        // and the last runs past the ramp's end at frame 5 + 4099 = 4104, so both transitions fall
        // inside a block.
        for (int block : { 3, 64, 1000, 7, 3126 })
        {
            ramp.renderGain (g.data() + done, block);
            done += block;
        }
        float u = 0.0f;
        const float inc = 4.0f / 4099.0f * 0.25f;
        for (int i = 0; i < 4200; ++i)
        {
            float want = 0.0f;
            if (i >= 5 && i < 5 + 4099)
            {
                want = FastPow::pow (u, exponent);
                // The position is built by repeated addition, as in a running ramp. Computing (i -
                // 5) * inc would round differently and break the exact comparison.
                u += inc;
            }
            else if (i >= 5 + 4099)
                want = 1.0f;
            ASSERT_EQ (g[(size_t) i], want) << "exponent " << exponent << ", frame " << i;
        }
    }
}

// Every fourth value, or only the moves of the state, give the same bits as the whole ramp,
// and leave the ramp where the whole ramp leaves it (hold, linear and power ramps, odd blocks).
TEST (Ramps, EveryFourthValueAndBareAdvanceMatchTheWholeRampBitForBit)
{
    for (const float exponent : { 1.0f, 0.37f, 3.7f })
    {
        FadeInRamp whole, fourth, moved;
        for (auto* r : { &whole, &fourth, &moved })
            r->setup (21, 1001, exponent);
        std::vector<float> a (4096), b (4096);
        int frame = 0;
        // 16 + 5 = 21 frames end exactly with the hold, so the 64-frame block starts on the first
        // ramp frame. The ramp ends at frame 21 + 1001 = 1022, inside the block of 1003, and the
        // later blocks test the finished state.
        for (int block : { 16, 5, 64, 1003, 12, 64, 1024 })
        {
            whole.renderGain (a.data(), block);
            // Values are written at their own frame index, not packed together, so b[i] pairs with
            // a[i]. Only offsets 0, 4, 8 and so on from the block start are compared.
            fourth.renderEveryFourth (b.data(), block);
            moved.advance (block);
            for (int i = 0; i < block; i += 4)
                ASSERT_EQ (b[(size_t) i], a[(size_t) i]) << "exponent " << exponent << ", frame " << frame + i;
            // Equal output is not enough: a ramp may switch between these calls from block to
            // block, so the stored state must also match after each block.
            for (const auto* r : { &fourth, &moved })
            {
                ASSERT_EQ (r->rampValue, whole.rampValue);
                ASSERT_EQ (r->position, whole.position);
            }
            frame += block;
        }
    }
}

TEST (Ramps, FadeOutEndingInsideTheBlockZeroesTheRest)
{
    FadeOutRamp fade;
    fade.clear();
    std::vector<float> x (32, 1.0f);
    EXPECT_FALSE (fade.apply (x.data(), 32));         // never started: untouched
    for (float v : x)
        EXPECT_EQ (v, 1.0f);

    // The call above left the samples alone but still counted its 32 frames, so the start lies 40
    // - 32 = 8 frames into the next block.
    fade.schedule (40, 16, 1.0f);                     // starts at frame 40 of the owner, 16 long
    std::vector<float> y (32, 1.0f);
    EXPECT_TRUE (fade.apply (y.data(), 32));          // frames 32..63: hold 8, ramp 16, zero 8
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (y[(size_t) i], 1.0f);
    for (int i = 8; i < 24; ++i)
        EXPECT_NEAR (y[(size_t) i], 1.0f - (i - 8) / 16.0f, 1e-6f) << i;
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ (y[(size_t) i], 0.0f);

    // A second fade from a level already lowered falls at the same rate and stops at 0.
    FadeOutRamp steal;
    steal.clear();
    steal.value = 0.5f;
    // The step stays 1/2000 per frame despite the lower start: after 4 frames the level is 0.5 - 4
    // * 0.0005 = 0.498, and it reaches 0 after about 1000 frames instead of 2000.
    steal.schedule (0, 2000, 1.0f);
    std::vector<float> z (2048, 1.0f);
    EXPECT_TRUE (steal.apply (z.data(), 2048));
    EXPECT_NEAR (z[4], 0.5f - 0.002f, 1e-6f);
    EXPECT_EQ (z[1500], 0.0f);
}

TEST (Ramps, ReleaseCrossFadeSmoothsIntoTheRelease)
{
    std::vector<float> main (4096, 1.0f), rel (4096, -1.0f);
    ReleaseCrossFade xf;
    xf.start (32, 0);                                 // length 0: the release alone after the delay
    xf.process (main.data(), rel.data(), 64);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (main[(size_t) i], 1.0f);
    for (int i = 32; i < 64; ++i)
        EXPECT_EQ (main[(size_t) i], -1.0f);

    // Hand-computed recurrence: gain falls 4/length per frame, smoothed by exp(-1/480).
    std::fill (main.begin(), main.end(), 1.0f);
    xf.start (16, 400);
    xf.process (main.data(), rel.data(), 1000);
    // s is the smoothed gain and g its target. The target drops 0.01 per frame and reaches 0 after
    // 100 of the 400 frames; the clamp keeps it there while s goes on decaying.
    double s = 1.0, g = 1.0;
    const double k = (double) ReleaseCrossFade::defaultSmoothing;
    for (int i = 16; i < 416; ++i)
    {
        s = s * k + std::max (g, 0.0) * (1.0 - k);
        // With main at 1 and the release at -1, the mix s * 1 + (1 - s) * -1 exposes the gain
        // directly: s = 0.75 would read 0.5.
        ASSERT_NEAR (main[(size_t) i], s - (1.0 - s), 1e-4) << i;
        g -= 4.0 / 400.0;
    }
    for (int i = 416; i < 1000; ++i)
        ASSERT_EQ (main[(size_t) i], -1.0f);
}

//==============================================================================
namespace
{
/** Scalar double reference of the filter bank for the first `lanes` slots. */
std::vector<float> bankReference (const VoiceFilterBank& bank, int lanes, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    std::vector<double> x1 ((size_t) lanes), x2 ((size_t) lanes), y1 ((size_t) lanes), y2 ((size_t) lanes);
    for (size_t n = 0; n < in.size(); ++n)
    {
        const double x = in[n];
        double acc = x;
        for (int l = 0; l < lanes; ++l)
        {
            const auto c = bank.getLane (l);
            const auto L = (size_t) l;
            // c[1] serves both as the x1 and the y1 coefficient, because a normalised peaking
            // filter has the same value in both places. Four numbers therefore describe a lane.
            const double y = c[0] * x + c[1] * x1[L] + c[2] * x2[L] - c[1] * y1[L] - c[3] * y2[L];
            x2[L] = x1[L]; x1[L] = x; y2[L] = y1[L]; y1[L] = y;
            // The lanes run in parallel: each filters the original x and adds only its change, y -
            // x. A lane with y = x contributes nothing, unlike in a cascade, where each filter
            // would receive the previous one's output.
            acc += y - x;
        }
        out[n] = (float) acc;
    }
    return out;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    return gvn::test::uniformNoise (n, seed, 0.5f);
}
} // namespace

TEST (VoiceFilters, FilterBankMatchesScalarReference)
{
    VoiceFilterBankSettings s;
    const float freqs[] = { 80, 250, 700, 1500, 3000, 6000, 9000, 15000 };
    for (int i = 0; i < 8; ++i)
    {
        s.frequency[(size_t) i] = freqs[i];
        s.q[(size_t) i] = 1.0f + i;
        s.gainDb[(size_t) i] = (i % 2 == 0 ? 6.0f : -9.0f);
        s.enabled[(size_t) i] = true;
    }
    VoiceFilterBank bank;
    bank.design (s);
    EXPECT_EQ (bank.getNumEnabled(), 8);

    const auto in = noise (4096, 5);
    auto out = in;
    bank.process (out.data(), 1000);
    // The second call must continue from the filter memory left by the first, or the error would
    // show from frame 1000 on.
    bank.process (out.data() + 1000, 3096);
    const auto ref = bankReference (bank, 8, in);
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR (out[n], ref[n], 1e-4f) << n;

    // A boost of +6 dB at its centre: the bank's response there is about 2.
    VoiceFilterBankSettings one;
    one.frequency[0] = 1000.0f;
    one.q[0] = 2.0f;
    one.gainDb[0] = 6.0f;
    one.enabled[0] = true;
    bank.design (one);
    std::vector<float> sine (48000);
    // A period is 48 samples, so the crest falls exactly on a sample and the peak is not
    // underestimated.
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * n / 48000.0);
    bank.process (sine.data(), (int) sine.size());
    float peak = 0.0f;
    // Skipping the first half second lets the filter's start-up transient die away before the peak
    // is taken.
    for (size_t n = 24000; n < sine.size(); ++n)
        peak = std::max (peak, std::abs (sine[n]));
    EXPECT_NEAR (20.0 * std::log10 (peak), 6.0, 0.1);
}

TEST (VoiceFilters, EnabledFlagsOnlyCountTheLanes)
{
    VoiceFilterBankSettings s;
    s.gainDb[0] = 6.0f;
    s.gainDb[1] = -6.0f;
    s.frequency[3] = 5000.0f;
    s.enabled[3] = true;
    s.enabled[7] = true;
    VoiceFilterBank bank;
    bank.design (s);
    EXPECT_EQ (bank.getNumEnabled(), 2);
    // Two flags are set, on slots 3 and 7, yet the lanes that run are 0 and 1: the number of flags
    // counts, not their places. So slot 0's boost is active without its own flag.
    const auto l0 = bank.getLane (0), l2 = bank.getLane (2);
    EXPECT_NE (l0[0], 1.0f);                          // slot 0's boost
    EXPECT_EQ (l2[0], 1.0f);                          // neutral
    EXPECT_EQ (l2[3], 0.0f);

    // Nine flags exceed the bank: eight lanes.
    for (int i = 0; i < 9; ++i)
        s.enabled[(size_t) i] = true;
    bank.design (s);
    EXPECT_EQ (bank.getNumEnabled(), 8);

    // No flag: the signal passes untouched.
    VoiceFilterBankSettings none;
    bank.design (none);
    auto x = noise (64, 1);
    const auto y = x;
    bank.process (x.data(), 64);
    EXPECT_EQ (x, y);
}

TEST (VoiceFilters, SerialEqMatchesScalarCascade)
{
    VoiceEqSettings s;
    for (int i = 0; i < 8; ++i)
    {
        s.frequency[(size_t) i] = 100.0f * (float) (i + 1) * (float) (i + 1);
        s.q[(size_t) i] = 0.7f + 0.5f * (float) i;
        // The gains are -6, -1, 4, -4, 1, 6, -2 and 3 dB. None is 0, so the reference skips no
        // filter and all eight stages are compared.
        s.gainDb[(size_t) i] = (float) ((i * 5) % 13) - 6.0f;
    }
    VoiceSerialEq eq;
    eq.design (s);

    const auto in = noise (2048, 9);
    auto out = in;
    eq.process (out.data(), 512);
    eq.process (out.data() + 512, 1536);

    std::vector<double> ref (in.begin(), in.end());
    qrm::test::serialEqReference (s, ref);
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR (out[n], ref[n], 2e-4) << n;

    // Zero gain everywhere: the chain is transparent.
    VoiceSerialEq flat;
    flat.design (VoiceEqSettings());
    auto x = noise (256, 2);
    const auto y = x;
    flat.process (x.data(), 256);
    EXPECT_EQ (x, y);

    // A Q of 0 does not poison the signal.
    VoiceEqSettings bad;
    bad.q[0] = 0.0f;
    bad.gainDb[0] = 6.0f;
    // Only finite output is required here, not a particular response.
    flat.design (bad);
    flat.process (x.data(), 256);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}
