#include "dsp/PedalFilterBank.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct BankDeleter
{
    void operator() (PedalFilterBank* b) const noexcept { PedalFilterBank::destroy (b); }
};
using BankPtr = std::unique_ptr<PedalFilterBank, BankDeleter>;

BankPtr makeBank() { return BankPtr (PedalFilterBank::create()); }

/** The cookbook biquad in double precision, written out independently: {b0, b1, b2, a0, a1, a2}. */
std::array<double, 6> reference (int type, double f, double q, double gainDb, double fs)
{
    const double w = 2.0 * pi * f / fs, c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * q), A = std::pow (10.0, gainDb / 40.0), r = 2.0 * std::sqrt (A) * alpha;
    switch (type)
    {
        case 1: return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha };
        case 2: return { alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha };
        case 3: return { A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - r),
                         (A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r };
        case 4: return { A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
                         (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r };
        case 5: return { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A };
        default: return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha };
    }
}

double magnitude (const std::array<double, 6>& k, double f, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    return std::abs ((k[0] + k[1] * z1 + k[2] * z1 * z1) / (k[3] + k[4] * z1 + k[5] * z1 * z1));
}

/** Gain of a sine of frequency f through the bank, measured after it settled. */
double measuredGain (PedalFilterBank& bank, double f, double fs)
{
    const int n = 16384, settle = 8192;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * pi * f * i / fs);
    for (int start = 0; start < n; start += 64)
        bank.process (x.data() + start, 64);
    double in = 0, out = 0;
    for (int i = settle; i < n; ++i)
    {
        const double s = std::sin (2.0 * pi * f * i / fs);
        in += s * s;
        out += (double) x[(size_t) i] * x[(size_t) i];
    }
    return std::sqrt (out / in);
}
/** A prepared, reset bank of mixed section types with the first `enabled` sections on, its
    frequencies scaled by `detune`. */
void configureMixedBank (PedalFilterBank& b, int enabled, double detune)
{
    const int types[] { 3, 5, 4, 5, 1, 5, 2, 0 };
    for (int k = 0; k < PedalFilterBank::numSections; ++k)
    {
        auto& s = b.section (k);
        s.type = types[k];
        s.frequency = 30.0 * std::pow (2.2, k) * detune;
        s.Q = 0.5 + 0.3 * k;
        s.gain = (k % 3 - 1) * 12.0;
        s.enabled = k < enabled;
    }
    b.prepare (44100.0);
    b.reset();
}
} // namespace

TEST (PedalFilterBank, StageRecordsMatchTheCookbookWithClampedSettings)
{
    const struct { int type; double f, q, gain, expectF, expectQ; } cases[] {
        { 0, 1000, 0.707, 0, 1000, 0.707 },  { 1, 80, 0.5, 0, 80, 0.5 },      { 2, 2500, 2, 0, 2500, 2 },
        { 3, 200, 0.7, 6, 200, 0.7 },        { 4, 5000, 0.7, -9, 5000, 0.7 }, { 5, 1000, 10, 0, 1000, 10 },
        { 5, 700, 1.5, 12, 700, 1.5 },       { 9, 3000, 1, 0, 3000, 1 },      // any other type: low-pass
        { 5, 30000, 1, 6, 21600, 1 },       { 3, 5, 1, 6, 21, 1 },           // frequency limited to 21 .. 0.45 fs
        { 5, 1000, 1000, 6, 1000, 100 },     { 4, 1000, 0.0, 6, 1000, 0.001 }, // Q limited to 0.001 .. 100
    };

    for (const auto& c : cases)
    {
        PedalFilterBank::Section s;
        s.type = c.type;
        s.frequency = c.f;
        s.Q = c.q;
        s.gain = c.gain;
        const auto r = PedalFilterBank::designRecord (s);
        const auto k = reference (c.type, c.expectF, c.expectQ, c.gain, 48000.0);
        EXPECT_NEAR (r.g, k[0] / k[3], 1e-6 * std::abs (k[0] / k[3]) + 1e-9) << c.type << " " << c.f;
        EXPECT_NEAR (r.m1, k[1] / k[0], 1e-5 * std::abs (k[1] / k[0]) + 1e-7) << c.type << " " << c.f;
        EXPECT_NEAR (r.m2, k[2] / k[0], 1e-5 * std::abs (k[2] / k[0]) + 1e-7) << c.type << " " << c.f;
        EXPECT_NEAR (r.d1, k[4] / k[3], 1e-6) << c.type << " " << c.f;
        EXPECT_NEAR (r.d2, k[5] / k[3], 1e-6) << c.type << " " << c.f;
    }

    // The pedals' name for the frequency is the same field.
    PedalFilterBank::Section s;
    s.cutoff = 345.0;
    EXPECT_EQ (s.frequency, 345.0);
    EXPECT_EQ (s.order, 2);

    // Order 1 designs a first-order low- or high-pass through the IIR helpers (-3 dB at the cut-off).
    for (int type : { 0, 1 })
    {
        PedalFilterBank::Section first;
        first.type = type;
        first.order = 1;
        first.cutoff = 1000.0;
        const auto r = PedalFilterBank::designRecord (first);
        EXPECT_EQ (r.m2, 0.0f);
        EXPECT_EQ (r.d2, 0.0f);
        const auto k = std::array<double, 6> { r.g, (double) r.g * r.m1, 0.0, 1.0, r.d1, 0.0 };
        EXPECT_NEAR (magnitude (k, 1000.0, 48000.0), std::sqrt (0.5), 1e-5) << type;
        EXPECT_NEAR (magnitude (k, type == 0 ? 0.0 : 24000.0, 48000.0), 1.0, 1e-5) << type;
    }

    // Frequencies at or beyond the Nyquist frequency are designed at 0.45 fs: poles strictly
    // inside the unit circle for every type (a low-pass at fs/2 would put a double pole on it).
    for (int type : { 0, 1, 2, 3, 4, 5 })
        for (double fs : { 22050.0, 32000.0, 48000.0 })
        {
            s.type = type;
            s.frequency = 1.0e9;
            s.sampleRate = fs;
            const auto r = PedalFilterBank::designRecord (s);
            EXPECT_TRUE (std::isfinite (r.g) && std::isfinite (r.m1) && std::isfinite (r.m2)) << type;
            EXPECT_LT (r.d2, 0.999f) << type << " at " << fs;                 // |poles|^2 = d2 for complex poles
            EXPECT_LT (std::abs (r.d1), 1.0f + r.d2 - 1.0e-4f) << type << " at " << fs;   // stability triangle
        }
}

TEST (PedalFilterBank, CoefficientBlockUnrollsTheRecurrenceOverFourSamples)
{
    const auto block = PedalFilterBank::blockFor ({ 0.5f, 0.3f, 0.2f, -0.4f, 0.1f });
    const float v0[] { 0, 0, 0, 1 }, v3[] { 1, 0.7f, 0.38f, 0.082f }, v6[] { 0.4f, 0.06f, -0.016f, -0.0124f };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ (block[0][k], v0[k]);
        EXPECT_NEAR (block[3][k], v3[k], 1e-6);
        EXPECT_NEAR (block[6][k], v6[k], 1e-6);
        EXPECT_EQ (block[8][k], 0.5f);
    }
}

TEST (PedalFilterBank, DefaultBankIsAnIdentityAndPreparedSectionsFollowTheirResponse)
{
    auto bank = makeBank();
    bank->prepare (48000.0);
    auto noise = gvn::test::uniformNoise (1024, 7);
    auto out = noise;
    for (int start = 0; start < 1024; start += 16)
        bank->process (out.data() + start, 16);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], noise[i], 1e-5) << i;

    // Two sections in series after reset: the design applies at once.
    auto& low = bank->section (0);
    low.type = 3; low.frequency = 150; low.Q = 0.7; low.gain = 9;
    auto& hp = bank->section (1);
    hp.type = 1; hp.cutoff = 60; hp.Q = 0.707;
    for (int i = 2; i < 8; ++i)
        bank->section (i).enabled = false;
    bank->prepare (48000.0);
    bank->reset();

    // The bank runs the single-precision records: compare with their response, and the records
    // with the cookbook (above), so both the design and the four-sample processing are covered.
    auto recordResponse = [] (const PedalFilterBank::Section& s, double f)
    {
        const auto r = PedalFilterBank::designRecord (s);
        return magnitude ({ r.g, (double) r.g * r.m1, (double) r.g * r.m2, 1.0, r.d1, r.d2 }, f, 48000);
    };
    for (int bin : { 7, 17, 51, 341 })   // whole periods in the measured 8192 samples: 41 Hz to 2 kHz
    {
        const double f = bin * 48000.0 / 8192.0;
        const double expected = recordResponse (low, f) * recordResponse (hp, f);
        EXPECT_NEAR (measuredGain (*bank, f, 48000), expected, 2e-3 * expected) << f;
        EXPECT_NEAR (expected, magnitude (reference (3, 150, 0.7, 9, 48000), f, 48000) * magnitude (reference (1, 60, 0.707, 0, 48000), f, 48000), 0.03) << f;
    }
}

TEST (PedalFilterBank, SettingChangesGlideByTheBlockLengthOverFiveHundredTwelve)
{
    auto bank = makeBank();
    auto& peak = bank->section (0);
    peak.Q = 1.0;
    bank->prepare (48000.0);
    bank->reset();
    const auto before = bank->section (0).stage.current;

    peak.gain = 12.0;
    const auto target = PedalFilterBank::blockFor (PedalFilterBank::designRecord (peak));
    std::vector<float> x (64, 0.0f);

    bank->process (x.data(), 64);
    double t = 64.0 / 512.0;
    for (size_t v = 1; v < 9; ++v)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (bank->section (0).stage.current[v][k], before[v][k] + t * (target[v][k] - before[v][k]), 1e-5) << v;

    // The next call glides from there, the same share of the remaining way.
    const auto mid = bank->section (0).stage.current;
    bank->process (x.data(), 64);
    for (size_t v = 1; v < 9; ++v)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (bank->section (0).stage.current[v][k], mid[v][k] + t * (target[v][k] - mid[v][k]), 1e-5) << v;

    // A call of 512 samples or more reaches the design.
    std::vector<float> y (512, 0.0f);
    bank->process (y.data(), 512);
    for (size_t v = 1; v < 9; ++v)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (bank->section (0).stage.current[v][k], target[v][k], 1e-6);
}

TEST (PedalFilterBank, DisabledSectionsStayUntouchedAndBypassedOnesKeepRedesigning)
{
    auto bank = makeBank();
    bank->prepare (48000.0);
    bank->reset();
    auto noise = gvn::test::uniformNoise (64, 3);
    bank->process (noise.data(), 64);

    auto& off = bank->section (2);
    off.enabled = false;
    const auto frozenState = off.stage.state;
    const auto frozenCurrent = off.stage.current;
    off.gain = 18.0;

    auto& bypassed = bank->section (3);
    bypassed.bypassed = true;
    bypassed.gain = -12.0;

    auto x = gvn::test::uniformNoise (64, 4);
    const auto in = x;
    bank->process (x.data(), 64);
    EXPECT_EQ (off.stage.state, frozenState);
    EXPECT_EQ (off.stage.current, frozenCurrent);
    EXPECT_EQ (bypassed.stage.glidePosition, 0);   // redesigned, not run
    EXPECT_EQ (bypassed.stage.target, PedalFilterBank::blockFor (PedalFilterBank::designRecord (bypassed)));
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (x[i], in[i], 1e-5);   // the other sections are identities
}

// A section whose glide has finished keeps its coefficients while its settings stay; any change
// of a setting is designed and glided to at the next call.
TEST (PedalFilterBank, SettledSectionsFollowEveryLaterChange)
{
    PedalFilterBank* bank = PedalFilterBank::create();
    for (int s = 1; s < PedalFilterBank::numSections; ++s)
        bank->section (s).enabled = false;
    auto& section = bank->section (0);
    section.type = PedalFilterBank::peaking;
    section.cutoff = 1000.0;
    section.Q = 1.0;
    section.gain = 0.0;
    bank->prepare (48000.0);
    bank->reset();

    std::vector<float> x (2048, 0.0f);
    bank->process (x.data(), 2048);
    EXPECT_EQ (section.stage.glidePosition, PedalFilterBank::glideLength);
    const auto settled = section.stage.current;
    bank->process (x.data(), 16);
    EXPECT_EQ (section.stage.current, settled);   // nothing changed, nothing redesigned

    // Writes through section() as pedals make them, and through write(), which the bank notices
    // only when the value differs from the one held.
    using S = PedalFilterBank::Section;
    for (auto change : { +[] (PedalFilterBank& b) { b.section (0).gain = 6.0; }, +[] (PedalFilterBank& b) { b.section (0).cutoff = 2000.0; },
                         +[] (PedalFilterBank& b) { b.section (0).Q = 3.0; }, +[] (PedalFilterBank& b) { b.section (0).type = PedalFilterBank::lowShelf; },
                         +[] (PedalFilterBank& b) { b.section (0).sampleRate = 44100.0; }, +[] (PedalFilterBank& b) { b.write (0, &S::gain, -3.0); },
                         +[] (PedalFilterBank& b) { b.write (0, &S::cutoff, 700.0); }, +[] (PedalFilterBank& b) { b.write (0, &S::Q, 0.5); } })
    {
        bank->process (x.data(), 2048);
        const auto before = section.stage.target;
        change (*bank);
        bank->process (x.data(), 16);
        EXPECT_NE (section.stage.target, before);
        EXPECT_EQ (section.stage.target, PedalFilterBank::blockFor (PedalFilterBank::designRecord (section)));
    }

    // Writing the value already held starts no glide; a disabled or bypassed section leaves the run.
    bank->process (x.data(), 2048);
    bank->write (0, &S::Q, 0.5);
    bank->process (x.data(), 16);
    EXPECT_EQ (section.stage.glidePosition, PedalFilterBank::glideLength);
    std::vector<float> y (16, 1.0f);
    bank->section (0).bypassed = true;
    bank->process (y.data(), 16);
    EXPECT_EQ (y, std::vector<float> (16, 1.0f));
    PedalFilterBank::destroy (bank);
}

// The settled sections run in registers, and gliding ones in SSE beside them, and give the
// stage-by-stage results to the bit (samples, memories and current coefficients), over calls of
// odd lengths, with sections disabled or bypassed, through glides (one ending within a call), and
// after a non-finite sample.
TEST (PedalFilterBank, InRegistersMatchesStageByStageToTheBit)
{
    using Kernel = PedalFilterBank::Kernel;
    struct Case
    {
        const char* name;
        int enabledSections;
        bool bypassSecond;
    };
    const Case cases[] { { "all eight", 8, false }, { "one", 1, false }, { "five, one bypassed", 5, true } };
    const int lengths[] { 64, 13, 1, 256, 7, 100, 600 };   // 600: a glide ends within a call

    for (const auto& c : cases)
    {
        BankPtr banks[2] { makeBank(), makeBank() };
        for (auto& b : banks)
        {
            for (int k = 0; k < PedalFilterBank::numSections; ++k)
            {
                auto& s = b->section (k);
                const int types[] { 1, 5, 3, 4, 5, 5, 4, 0 };
                const double frequencies[] { 80.0, 200.0, 400.0, 800.0, 1600.0, 3000.0, 5000.0, 9000.0 };
                s.type = types[k];
                s.frequency = frequencies[k];
                s.Q = 0.7 + 0.2 * k;
                s.gain = (k % 3 - 1) * 9.0;
                s.enabled = k < c.enabledSections;
                s.bypassed = c.bypassSecond && k == 1;
            }
            b->prepare (48000.0);
            b->reset();
        }

        auto x = gvn::test::uniformNoise (8192, 5, 0.5f);
        auto y = x;
        size_t pos = 0;
        for (int call = 0; call < 40; ++call)
        {
            const int n = lengths[call % 7];
            if (call == 20 || call == 30)
                for (auto& b : banks)
                    b->section (0).frequency = call == 20 ? 300.0 : 120.0;   // a glide beside settled sections
            banks[0]->process (x.data() + pos, n, Kernel::stageByStage);
            banks[1]->process (y.data() + pos, n, Kernel::inRegisters);
            pos += (size_t) ((n + 3) / 4 * 4);
        }
        for (int k = 0; k < PedalFilterBank::numSections; ++k)
        {
            EXPECT_EQ (banks[0]->section (k).stage.current, banks[1]->section (k).stage.current) << c.name << ", section " << k;
            EXPECT_EQ (banks[0]->section (k).stage.state, banks[1]->section (k).stage.state) << c.name << ", section " << k;
        }
        float peak = 0.0f;
        for (size_t i = 0; i < pos; ++i)
        {
            ASSERT_EQ (x[i], y[i]) << c.name << " at " << i;
            peak = std::max (peak, std::abs (x[i]));
        }
        EXPECT_GT (peak, 0.1f) << c.name;

        // After a non-finite sample both start the next call from a clear state.
        std::vector<float> bad (64, 0.0f);
        bad[5] = std::numeric_limits<float>::infinity();
        auto bad2 = bad;
        banks[0]->process (bad.data(), 64, Kernel::stageByStage);
        banks[1]->process (bad2.data(), 64, Kernel::inRegisters);
        std::vector<float> quiet (64, 0.25f), quiet2 (64, 0.25f);
        banks[0]->process (quiet.data(), 64, Kernel::stageByStage);
        banks[1]->process (quiet2.data(), 64, Kernel::inRegisters);
        for (size_t i = 0; i < quiet.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (quiet2[i])) << c.name;
            ASSERT_EQ (quiet[i], quiet2[i]) << c.name;
        }
    }
}

// Two channels through a pair of banks give, with every pair kernel this processor runs, with and
// without a lane cache, the results of each bank on its own to the bit: banks alike or different,
// running different numbers of sections (taken one by one), through a glide on one side and
// after it, over calls of odd lengths, and after a non-finite sample in one channel only (one while both banks are settled,
// one while the other glides).
TEST (PedalFilterBank, PairsMatchEachBankOnItsOwnToTheBit)
{
    using PairKernel = PedalFilterBank::PairKernel;
    struct Case
    {
        const char* name;
        int enabledLeft, enabledRight;
        double rightDetune;   // right sections' frequencies x this
    };
    const Case cases[] { { "alike, eight", 8, 8, 1.0 }, { "different, seven", 7, 7, 1.37 },
                         { "one", 1, 1, 1.0 }, { "eight and five", 8, 5, 1.0 } };
    const int lengths[] { 16, 13, 1, 256, 7, 100 };

    const auto configure = configureMixedBank;

    for (const auto kernel : { PairKernel::sse, PairKernel::avx, PairKernel::automatic })
    {
        if (! PedalFilterBank::hasPairKernel (kernel))
            continue;
        for (const auto& c : cases)
        {
            BankPtr ref[2] { makeBank(), makeBank() }, pair[2] { makeBank(), makeBank() };
            auto cacheStore = std::make_unique<PedalFilterBank::LaneCache>();   // on every other call
            auto& cache = *cacheStore;
            configure (*ref[0], c.enabledLeft, 1.0);
            configure (*pair[0], c.enabledLeft, 1.0);
            configure (*ref[1], c.enabledRight, c.rightDetune);
            configure (*pair[1], c.enabledRight, c.rightDetune);

            const auto left = gvn::test::uniformNoise (4096, 3, 0.5f), right = gvn::test::uniformNoise (4096, 4, 0.5f);
            auto refL = left, refR = right, outL = left, outR = right;
            size_t pos = 0;
            for (int call = 0; call < 40; ++call)
            {
                const int n = lengths[call % 6];
                if (call == 20)
                {
                    ref[1]->section (2).gain = 3.0;   // a glide on the right only
                    pair[1]->section (2).gain = 3.0;
                }
                if (call == 10)   // settled on both sides: the pair kernel carries it
                {
                    refR[pos + 1] = std::numeric_limits<float>::infinity();
                    outR[pos + 1] = std::numeric_limits<float>::infinity();
                }
                if (call == 30)
                {
                    refL[pos + 2] = std::numeric_limits<float>::quiet_NaN();
                    outL[pos + 2] = std::numeric_limits<float>::quiet_NaN();
                }
                if (call == 35)   // the glide ends at its new coefficients: the lane cache must not keep the old
                {
                    ref[1]->reset();
                    pair[1]->reset();
                }
                ref[0]->process (refL.data() + pos, n);
                ref[1]->process (refR.data() + pos, n);
                PedalFilterBank::processPair (*pair[0], *pair[1], outL.data() + pos, outR.data() + pos, n, kernel,
                                              call % 2 == 0 ? &cache : nullptr);
                pos += (size_t) ((n + 3) / 4 * 4);
            }
            float peak = 0.0f;
            for (size_t i = 0; i < pos; ++i)
            {
                if (std::isnan (refL[i]))
                    ASSERT_TRUE (std::isnan (outL[i])) << c.name << " at " << i;
                else
                    ASSERT_EQ (refL[i], outL[i]) << c.name << " left at " << i;
                if (std::isnan (refR[i]))
                    ASSERT_TRUE (std::isnan (outR[i])) << c.name << " right at " << i;
                else
                    ASSERT_EQ (refR[i], outR[i]) << c.name << " right at " << i;
                if (std::isfinite (refR[i]))
                    peak = std::max (peak, std::abs (refR[i]));
            }
            EXPECT_GT (peak, 0.05f) << c.name;
            EXPECT_TRUE (std::isfinite (outL[pos - 1])) << c.name << ": the left channel recovers after its NaN";
            for (int k = 0; k < PedalFilterBank::numSections; ++k)
                for (int side = 0; side < 2; ++side)
                    EXPECT_EQ (pair[side]->section (k).stage.state, ref[side]->section (k).stage.state) << c.name;
        }
    }
}

// Two channel pairs at once give, with every kernel this processor runs, with and without a lane
// cache, what each bank gives on its own, to the bit: pairs running the same or different numbers
// of sections (the longer pair's rest runs after the common ones), calls longer than one 64-frame
// piece, a non-finite sample in one channel while all four banks are settled, new coefficients on
// one bank, and a glide on one bank.
TEST (PedalFilterBank, TwoPairsMatchEachBankOnItsOwnToTheBit)
{
    using PairKernel = PedalFilterBank::PairKernel;
    struct Case
    {
        const char* name;
        int first, second;   // sections on in the banks of x and of y
    };
    const Case cases[] { { "eight and eight", 8, 8 }, { "seven and eight", 7, 8 }, { "one and eight", 1, 8 }, { "eight and four", 8, 4 } };
    const int lengths[] { 16, 13, 1, 256, 7, 100, 68 };
    const double detune[4] { 1.0, 1.37, 0.8, 1.11 };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (const auto kernel : { PairKernel::sse, PairKernel::avx, PairKernel::avx512, PairKernel::automatic })
    {
        if (! PedalFilterBank::hasPairKernel (kernel))
            continue;
        for (const auto& c : cases)
        {
            BankPtr ref[4], quad[4];
            std::vector<float> refX[4], outX[4];
            auto cacheStore = std::make_unique<PedalFilterBank::LaneCache>();   // on every other call
            auto& cache = *cacheStore;
            for (int k = 0; k < 4; ++k)
            {
                ref[k] = makeBank();
                quad[k] = makeBank();
                configureMixedBank (*ref[k], k < 2 ? c.first : c.second, detune[k]);
                configureMixedBank (*quad[k], k < 2 ? c.first : c.second, detune[k]);
                refX[k] = outX[k] = gvn::test::uniformNoise (8192, 20 + (unsigned) k, 0.5f);
            }
            size_t pos = 0;
            for (int call = 0; call < 42; ++call)
            {
                const int n = lengths[call % 7];
                if (call == 10)   // all four settled: the widest kernel carries it
                    refX[2][pos + 1] = outX[2][pos + 1] = inf;
                if (call == 30)
                    refX[0][pos + 2] = outX[0][pos + 2] = nan;
                for (auto* bank : { ref[3].get(), quad[3].get() })
                {
                    if (call == 33)   // new coefficients at once, no glide: the lane cache must not keep the old
                    {
                        bank->section (1).gain = -2.0;
                        bank->prepare (44100.0);
                        bank->reset();
                    }
                    if (call == 38)   // a glide on one bank
                        bank->section (1).gain = 3.0;
                }
                for (int k = 0; k < 4; ++k)
                    ref[k]->process (refX[k].data() + pos, n);
                float* x[2] { outX[0].data() + pos, outX[1].data() + pos };
                float* y[2] { outX[2].data() + pos, outX[3].data() + pos };
                PedalFilterBank::processTwoPairs (*quad[0], *quad[1], x, *quad[2], *quad[3], y, n, kernel,
                                                  call % 2 == 0 ? &cache : nullptr);
                pos += (size_t) ((n + 3) / 4 * 4);
            }
            for (int k = 0; k < 4; ++k)
            {
                for (size_t i = 0; i < pos; ++i)
                {
                    if (std::isnan (refX[k][i]))
                        ASSERT_TRUE (std::isnan (outX[k][i])) << c.name << ", channel " << k << " at " << i;
                    else
                        ASSERT_EQ (refX[k][i], outX[k][i]) << c.name << ", channel " << k << " at " << i;
                }
                EXPECT_TRUE (std::isfinite (outX[k][pos - 1])) << c.name << ", channel " << k << " recovers";
                for (int s = 0; s < PedalFilterBank::numSections; ++s)
                    EXPECT_EQ (quad[k]->section (s).stage.state, ref[k]->section (s).stage.state) << c.name << ", channel " << k;
            }
        }
    }
}
