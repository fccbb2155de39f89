/*
 * Checks the drive pedals against known numbers: section settings and gain spans for given knobs,
 * the Overdrive curve, the Screamer's oversampling, loops and tone stage, output limits, stability
 * at low rates, and all pedals in one chain. Tests of a single pedal build a `Pedal`, which hosts
 * the effect by name and sets its knobs, then render a signal and inspect the output or the
 * effect's own fields. The Screamer loop switches are process-wide, so a test that changes them
 * has to set them back.
 */
#include "PedalPropertySuite.h"

#include "BassGuy.h"
#include "BigBuff.h"
#include "Brit800.h"
#include "DriveSound.h"
#include "FullOD.h"
#include "FuzzFuzz.h"
#include "HammerMetal.h"
#include "MainTank.h"
#include "MetalBall.h"
#include "Overdrive.h"
#include "Screamer.h"
#include "SuperDrunk.h"
#include "TenderRev.h"
#include "Voc30.h"
#include "dsp/WideLoops.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace EffectRack;
using namespace EffectRack::pedaltest;

namespace
{
constexpr double pi = 3.14159265358979323846;

const PedalTypeInfo& typeNamed (const char* name)
{
    // Compares the text and not the pointers; a name that matches no pedal ends in the exception
    // below, so a misspelt case fails with that name in the message.
    for (const auto& t : drivePedalTypes())
        if (juce::String (t.name) == name)
            return t;
    throw std::runtime_error (name);
}

/** One prepared pedal with knob settings. */
struct Pedal : checks::HostedEffect
{
    explicit Pedal (const char* name, std::initializer_list<std::pair<int, float>> knobs = {}, double rate = 48000.0)
        : checks::HostedEffect (underTest (typeNamed (name)), rate)
    {
        // The knobs are set after the base class has set up the effect, so filter sections written
        // from them follow with the next rendered block, not here.
        set (knobs);
    }

    void set (std::initializer_list<std::pair<int, float>> knobs)
    {
        // Pairs of parameter index and normalized value, 0 to 1. Knobs that are not listed keep
        // their present value, so repeated calls add up.
        for (const auto& [k, v] : knobs)
            host.setEffectParam (*effect, k, v);
    }

    /** RMS of the left output over the last half of a sine of `frequency` and `amplitude`. */
    double sineRms (double frequency, double amplitude, int length = 24000)
    {
        std::vector<float> in ((size_t) length);
        for (int i = 0; i < length; ++i)
            in[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / effect->getSampleRate()));
        const auto out = render (in, in);
        // Only the second half is summed, so that filters and glides can settle first. At 48 kHz
        // the default length leaves 12000 samples, which is 250 whole cycles of 1 kHz.
        double sum = 0.0;
        for (int i = length / 2; i < length; ++i)
            sum += (double) out[(size_t) i] * out[(size_t) i];
        return std::sqrt (sum / (length / 2));
    }
};

// For amplitude ratios, not power: a ratio of 2 gives 6.02 dB.
double dB (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

// Knob settings reach the banks as the mappings say: one block after a change, the section
// fields hold the documented values.
TEST (DrivePedals, KnobsSetTheirSectionsAtTheDocumentedPoints)
{
    struct Case
    {
        const char* pedal;
        std::initializer_list<std::pair<int, float>> knobs;
        // Picks the bank to inspect from the rendered effect. The lambdas below cast by reference,
        // so a case that pairs a pedal with another pedal's bank throws instead of reading the
        // wrong object.
        std::function<const PedalFilterBank& (RackEffect&)> bank;
        int section;
        double cutoff, gain, tolerance;   // NaN: not checked
    };
    // A comparison with NaN is false, so the checks below have to ask std::isnan first;
    // EXPECT_NEAR against this value would fail.
    const double any = std::nan ("");
    const auto bassGuyTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<BassGuy&> (e).bank (1, BassGuy::tone); };
    const auto brit800Tone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<Brit800&> (e).bank (1, Brit800::tone); };
    const auto voc30Tone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<Voc30&> (e).bank (1, Voc30::tone); };
    const auto tenderTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<TenderRev&> (e).bank (1, TenderRev::tone); };
    const auto mainMid = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<MainTank&> (e).bank (1, MainTank::mid); };
    const auto mainHigh = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<MainTank&> (e).bank (1, MainTank::high); };
    const auto hammerLow = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<HammerMetal&> (e).bank (1, HammerMetal::low); };
    const auto bigBuffTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<BigBuff&> (e).bank (1, BigBuff::tone); };
    const auto driveSoundTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<DriveSound&> (e).bank (1, DriveSound::tone); };
    const auto fullODTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<FullOD&> (e).bank (1, FullOD::tone); };
    const auto superTone = [] (RackEffect& e) -> const PedalFilterBank& { return dynamic_cast<SuperDrunk&> (e).bank (1, SuperDrunk::tone); };

    // In the boost-only stacks a knob at 0 gives 10^(-18 / 20) = 0.125893 and at 1 gives 10^(18 /
    // 20) = 7.943282. The preset cases put the knob exactly on a breakpoint, so the expected
    // numbers are one stored row without blending: HammerMetal at 0.25 is its second row, 106.28
    // Hz and -3.66 dB.
    const Case cases[] {
        // Boost-only tone stacks: 10^((v - 0.5) x 36 / 20) written into the dB field.
        { "BassGuy", { { 1, 0.0f } }, bassGuyTone, 0, 182, 0.125893, 1e-5 },
        { "BassGuy", { { 3, 0.5f } }, bassGuyTone, 1, 1006.3, 1.0, 0.05 },
        { "BassGuy", { { 2, 0.0f }, { 5, 1.0f } }, bassGuyTone, 1, 380, any, 1e-3 },
        { "BassGuy", { { 2, 1.0f }, { 5, 1.0f } }, bassGuyTone, 3, any, 7.943282, 1e-4 },
        { "BassGuy", { { 2, 1.0f } }, bassGuyTone, 1, 2800, any, 1e-3 },
        { "Brit800", { { 5, 1.0f } }, brit800Tone, 3, 2949.37, 7.943282, 1e-4 },
        { "Brit800", { { 2, 0.0f } }, brit800Tone, 0, 182, 0.125893, 1e-5 },
        { "Voc30", { { 3, 0.0f } }, voc30Tone, 0, any, 0.125893, 1e-5 },
        { "Voc30", { { 4, 1.0f }, { 5, 0.5f } }, voc30Tone, 1, 2800, 1.0, 1e-3 },
        { "Voc30", { { 8, 1.0f } }, voc30Tone, 3, any, 7.943282, 1e-4 },
        // TenderRev's tone stack is in dB.
        { "TenderRev", { { 2, 1.0f } }, tenderTone, 2, 3562, 18.0, 1e-4 },
        { "TenderRev", { { 3, 0.5f }, { 5, 0.0f } }, tenderTone, 0, any, -9.0, 1e-4 },
        { "TenderRev", { { 3, 0.5f }, { 4, 1.0f } }, tenderTone, 1, 1006.34, 9.0, 0.01 },
        // MainTank's Mid peak and High shelf.
        { "MainTank", { { 3, 0.5f }, { 4, 1.0f } }, mainMid, 0, 999.98, 15.0, 0.01 },
        { "MainTank", { { 3, 0.0f }, { 4, 0.0f } }, mainMid, 0, 200, -15.0, 1e-3 },
        { "MainTank", { { 3, 1.0f } }, mainMid, 0, 5000, 0.0, 1e-2 },
        { "MainTank", { { 5, 1.0f } }, mainHigh, 0, 1546.7, 27.9, 1e-6 },
        { "MainTank", { { 5, 0.5f } }, mainHigh, 0, 2200, 0.0, 1e-6 },
        // Tone preset tables.
        { "HammerMetal", { { 2, 1.0f } }, hammerLow, 0, 110, 9.92, 1e-6 },
        { "HammerMetal", { { 2, 1.0f } }, hammerLow, 1, 65.7411, 14.4, 1e-6 },
        { "HammerMetal", { { 2, 0.25f } }, hammerLow, 0, 106.28, -3.66, 1e-6 },
        { "BigBuff", { { 2, 0.5f } }, bigBuffTone, 1, 3711, 0.0, 1e-6 },
        { "BigBuff", { { 2, 0.75f } }, bigBuffTone, 0, 985.51, -5.2, 1e-6 },
        { "DriveSound", { { 2, 0.25f } }, driveSoundTone, 1, 2036.97, -9.4, 1e-6 },
        { "FullOD", { { 3, 1.0f } }, fullODTone, 0, 740.594, 5.0, 1e-6 },
        { "SuperDrunk", { { 2, 1.0f } }, superTone, 0, 3832, 9.12, 1e-6 },
    };

    for (const auto& c : cases)
    {
        Pedal p (c.pedal, c.knobs);
        // The content of the block does not matter, so silence will do; it is processed only
        // because the section settings are written from the knobs at each block.
        p.render (std::vector<float> (16), std::vector<float> (16));
        const auto& s = c.bank (*p.effect).section (c.section);
        if (! std::isnan (c.cutoff))
        {
            // Cutoffs above 100 Hz get ten times the case's tolerance, as they are larger numbers:
            // 0.05 for the BassGuy case at 1006.3 Hz allows 0.5 Hz, while 65.7411 Hz must agree to
            // 1e-6.
            EXPECT_NEAR (s.cutoff, c.cutoff, std::max (c.tolerance, 1e-6) * (c.cutoff > 100 ? 10.0 : 1.0)) << c.pedal << " section " << c.section;
        }
        if (! std::isnan (c.gain))
        {
            EXPECT_NEAR (s.gain, c.gain, c.tolerance) << c.pedal << " section " << c.section;
        }
    }
}

// Level knobs act after the curve: the whole span shows as an exact output ratio. Drive knobs act
// before it: with a signal inside the curve's first table step the path is linear on each side,
// so the drive span shows too.
TEST (DrivePedals, GainSpansAtTheDocumentedPoints)
{
    // The 0.3 amplitude rows and the first FuzzFuzz row test level knobs, to 0.02 dB. The others
    // test drive knobs with a tiny input and allow 0.15 dB. Some of those cover only part of the
    // travel, such as 0.5 to 0.625 for 6 dB on MainTank.
    const struct { const char* pedal; int knob; float from, to; double spanDb, amplitude, tolerance; } cases[] {
        { "BigBuff", 1, 0.0f, 1.0f, 18.0, 0.3, 0.02 },     { "DriveSound", 3, 0.0f, 1.0f, 18.0, 0.3, 0.02 },
        { "FullOD", 4, 0.0f, 1.0f, 12.0, 0.3, 0.02 },      { "HammerMetal", 4, 0.0f, 1.0f, 18.0, 0.3, 0.02 },
        { "MainTank", 6, 0.0f, 1.0f, 24.0, 0.3, 0.02 },    { "SuperDrunk", 3, 0.0f, 1.0f, 16.0, 0.3, 0.02 },
        { "Voc30", 7, 0.0f, 1.0f, 18.0, 0.3, 0.02 },       { "Brit800", 7, 0.0f, 1.0f, 25.0, 0.3, 0.02 },
        { "FuzzFuzz", 1, 0.0f, 1.0f, 34.0, 1e-4, 0.02 },
        { "DriveSound", 1, 0.5f, 1.0f, 9.0, 1e-5, 0.15 },  { "FullOD", 2, 0.5f, 1.0f, 12.0, 2e-6, 0.15 },
        { "HammerMetal", 1, 0.5f, 0.75f, 12.0, 1e-5, 0.15 }, { "MainTank", 1, 0.5f, 0.625f, 6.0, 2e-6, 0.15 },
        { "BassGuy", 6, 0.5f, 1.0f, 12.0, 1e-5, 0.15 },    { "TenderRev", 1, 0.5f, 1.0f, 12.0, 1e-5, 0.15 },
        { "FuzzFuzz", 2, 0.5f, 1.0f, 36.0 - 22.4776, 5e-6, 0.15 },
    };
    for (const auto& c : cases)
    {
        // Two pedals that differ in one knob get the same sine, so whatever else the path does to
        // it cancels in the ratio. A span of 18 dB means a ratio of 7.94.
        Pedal low (c.pedal, { { c.knob, c.from } }), high (c.pedal, { { c.knob, c.to } });
        const double ratio = high.sineRms (1000.0, c.amplitude) / low.sineRms (1000.0, c.amplitude);
        EXPECT_NEAR (dB (ratio), c.spanDb, c.tolerance) << c.pedal << " knob " << c.knob;
    }
}

TEST (Overdrive, ClipsOnItsAnalyticCurve)
{
    Pedal p ("Overdrive", { { 1, 0.375f }, { 2, 0.5f } });
    // k is the drive in dB plus 1, so 12 dB at knob 0.375 gives 13. t takes back half of k in dB:
    // -6.5 dB, a factor of 0.473.
    const double k = 13.0, t = std::pow (10.0, -0.5 * k / 20.0);
    const float inputs[] { 0.0f, 1e-4f, -0.01f, 0.3f, -0.9f, 1.0f, -1.0f, 4.74f, 25.0f };
    std::vector<float> in (std::begin (inputs), std::end (inputs));
    const auto out = p.render (in, in);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double x = in[i], a = std::abs (x);
        // With k above 1 the denominator is never below 1, so input 0 is no special case. Small
        // inputs are multiplied by about k, and far above 1 the curve flattens towards 1.
        const double expected = ((k + a) * x) / (a * (k - 1.0) + x * x + 1.0) * t;
        // The tolerance is 0.2 percent of the expected value, and the small constant keeps it
        // above zero for the input of 0.
        EXPECT_NEAR (out[i], expected, 2e-3 * std::abs (expected) + 1e-9) << x;
    }
    // Net small-signal gain at the defaults: 13 x -6.5 dB = +15.78 dB; f(1) = 1 for every drive.
    EXPECT_NEAR (dB (out[1] / 1e-4), 15.78, 0.02);
    // Full drive is 32 dB, so k = 33 and the compensation is -16.5 dB; full level adds 12 dB. An
    // input of 1 passes the curve as 1 and leaves at -4.5 dB, and so, very nearly, does 1e6.
    Pedal full ("Overdrive", { { 1, 1.0f }, { 2, 1.0f } });
    const auto one = full.render ({ 1.0f, -1.0f, 1e6f }, { 1.0f, -1.0f, 1e6f });
    EXPECT_NEAR (dB (one[0]), -16.5 + 12.0, 0.02);
    EXPECT_NEAR (one[1], -one[0], 1e-6);
    EXPECT_NEAR (one[2], one[0], 1e-4);

    // Texts without a space before the unit, values through the installed mappings.
    const auto& drive = p.effect->param (1);
    const auto& level = p.effect->param (2);
    EXPECT_EQ (drive.textFunction ({ 0.375f, 1 }), "12.00dB");
    EXPECT_EQ (drive.textFunction ({ 1.0f, 1 }), "32.00dB");
    EXPECT_EQ (level.textFunction ({ 0.5f, 1 }), "0.00dB");
    EXPECT_EQ (level.textFunction ({ 0.0f, 1 }), "-12.00dB");
    // Unlike the texts, which format the value they are given, these read the knobs p was built
    // with: 0.375 x 32 = 12 dB, and 0.5 is the middle of -12 to +12 dB.
    EXPECT_FLOAT_EQ (p.effect->paramMapped (1).f, 12.0f);
    EXPECT_FLOAT_EQ (p.effect->paramMapped (2).f, 0.0f);
}

TEST (Screamer, OversamplesByTwoUpTo48kHzOnly)
{
    // 48000.5 pins the limit: 48000 itself still runs at factor 2, and anything above it at factor
    // 1, where no up filter may exist.
    const struct { double rate; int factor; } cases[] { { 22050, 2 }, { 44100, 2 }, { 48000, 2 }, { 48000.5, 1 }, { 88200, 1 }, { 96000, 1 } };
    for (const auto& c : cases)
    {
        Pedal p ("Screamer", {}, c.rate);
        auto& s = dynamic_cast<Screamer&> (*p.effect);
        EXPECT_EQ (s.getFactor(), c.factor) << c.rate;
        EXPECT_EQ (s.upFilter != nullptr, c.factor == 2) << c.rate;
        if (c.factor == 2)
        {
            EXPECT_NE (dynamic_cast<CrossFixedIIR2X*> (s.upFilter.get()), nullptr);
        }
    }
}

// The wide loops (the skewed one where the processor has AVX2, the paired one where it has
// AVX-512VL) give the bits of the SSE2 passes, at block lengths shorter than their pipelines, partly
// paired, and split into pieces, after a reset too.
TEST (Screamer, WideLoopsGiveTheBitsOfTheTwoPasses)
{
    const int length = 1500;
    // One noise run holds both channels, the first half for the left and the second for the right.
    std::vector<float> noise ((size_t) (2 * length));
    uint32_t seed = 5u;
    for (auto& v : noise)
    {
        // Unsigned arithmetic wraps at 2^32, so the sequence is the same everywhere. The upper 24
        // bits divided by 2^23, less 1, lie in [-1, 1), and the factor keeps the noise below 0.7.
        seed = seed * 1664525u + 1013904223u;
        v = 0.7f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }

    // 0: SSE2 passes, 1: the AVX2 loop, 2: the AVX-512VL loop (those this processor has).
    const int loops = WideLoops::avx512InUse() ? 3 : WideLoops::inUse() ? 2 : 1;
    // A single loop leaves nothing to compare the SSE2 result with, so the test is skipped rather
    // than passed.
    if (loops == 1)
        GTEST_SKIP() << "no wide loop on this processor (or GORVANTH_LOOPS)";
    for (double rate : { 44100.0, 48000.0 })
        for (int block : { 1, 2, 3, 4, 5, 16, 64, 100 })
        {
            std::vector<float> rendered[3];
            for (int loop = 0; loop < loops; ++loop)
            {
                // Both switches are set before the pedal is built. Loop 0 turns both off and loop
                // 1 allows only AVX2, so the reference and each wide loop are rendered separately.
                Screamer::allowWideLoop (loop > 0);
                WideLoops::allowAvx512 (loop > 1);
                Pedal p ("Screamer", { { 1, 0.8f }, { 2, 0.3f }, { 3, 0.6f } }, rate);
                // Rendering works in place, so each loop needs fresh copies of the noise, just as
                // it needs a new pedal with fresh filter state.
                std::vector<float> l (noise.begin(), noise.begin() + length), r (noise.begin() + length, noise.end());
                RackTestHost::renderStandalone (*p.effect, l.data(), r.data(), length, p.host.getScratch(), {}, block);
                // The second run starts from a reset pedal and takes the first run's output as its
                // input, with the sides swapped.
                p.effect->reset();
                RackTestHost::renderStandalone (*p.effect, r.data(), l.data(), length, p.host.getScratch(), {}, block);
                rendered[loop] = l;
                rendered[loop].insert (rendered[loop].end(), r.begin(), r.end());
            }
            // Back to the default, so that tests running later in the same process may use the
            // wide loops again.
            Screamer::allowWideLoop (true);
            WideLoops::allowAvx512 (true);
            for (int loop = 1; loop < loops; ++loop)
            {
                // The left output comes first, so a reported position below 1500 is in the left
                // channel and one from 1500 on is in the right.
                const auto [a, b] = std::mismatch (rendered[0].begin(), rendered[0].end(), rendered[loop].begin());
                EXPECT_TRUE (a == rendered[0].end()) << (loop == 1 ? "AVX2" : "AVX-512VL") << " loop, rate " << rate
                                                     << ", blocks of " << block << ": first difference at " << (a - rendered[0].begin());
            }
        }
}

TEST (Screamer, OutputGainAtTheDocumentedPoints)
{
    // The tolerances follow the size of the values, between 1 and 3 percent of each: 0.002 on
    // 0.1439 is 1.4 percent.
    EXPECT_NEAR (Screamer::outputGain (0.0f, 1.0f), 0.1439, 0.002);
    EXPECT_NEAR (Screamer::outputGain (1.0f, 0.0f), 0.00821, 0.0002);
    EXPECT_NEAR (Screamer::outputGain (0.2f, 0.5f), 0.0374, 0.0005);
}

TEST (Screamer, ToneStageIsFlatAtZeroDecibelsAndShelvesTheUpperBand)
{
    for (double rate : { 22050.0, 48000.0, 96000.0 })
        for (const auto& [targetDb, lowDb, highDb] : { std::tuple { 0.0f, 0.0, 0.0 }, { 10.0f, 0.0, 10.0 }, { -10.0f, 0.0, -10.0 } })
        {
            // The last frequency moves with the rate and stays below half of it: 8820 Hz at 22050.
            // 300 and 887.5 Hz are checked only at the 0 dB target, because for the other targets
            // they lie between the two bands tested below.
            for (double f : { 60.0, 300.0, 887.5, 3000.0, 0.4 * rate })
            {
                // A new stage for each frequency, so no smoother or filter state carries over from
                // the sine before.
                ScreamerTone tone;
                tone.prepare (rate);
                const int n = (int) rate;   // one second: the smoother has settled
                std::vector<float> l ((size_t) n), r ((size_t) n);
                for (int i = 0; i < n; ++i)
                    l[(size_t) i] = r[(size_t) i] = (float) std::sin (2.0 * pi * f * i / rate);
                tone.process (l.data(), r.data(), n, targetDb);
                double in = 0, out = 0;
                for (int i = n / 2; i < n; ++i)
                {
                    // The input is computed again because process has overwritten l and r. Both
                    // sums cover the same second half, so their ratio needs no division by the
                    // sample count.
                    const double x = std::sin (2.0 * pi * f * i / rate);
                    in += x * x;
                    out += (double) r[(size_t) i] * r[(size_t) i];
                }
                const double got = dB (std::sqrt (out / in));
                if (targetDb == 0.0f)
                {
                    EXPECT_NEAR (got, 0.0, 0.01) << f << " Hz at " << rate;
                }
                else if (f <= 60.0)
                {
                    EXPECT_NEAR (got, lowDb, 0.1) << f << " Hz at " << rate;
                }
                else if (f >= 3000.0)
                {
                    EXPECT_NEAR (got, highDb, 0.3) << f << " Hz at " << rate;
                }
            }
        }
}

TEST (FuzzFuzz, OutputLimitHolds)
{
    // Loud input at full Volume and Fuzz, at the lowest rate the rack runs.
    Pedal p ("FuzzFuzz", { { 1, 1.0f }, { 2, 1.0f } }, 22050.0);
    const auto out = p.render (gvn::test::uniformNoise (8192, 11, 20.0f), gvn::test::uniformNoise (8192, 12, 20.0f));
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::abs (v));
    EXPECT_LE (peak, FuzzFuzz::outputLimit);
    // Without a lower bound a silent pedal would pass the limit check above.
    EXPECT_GT (peak, 0.1f);
}

TEST (MetalBall, TenParametersAndTheAudioPassesUntouched)
{
    Pedal p ("MetalBall");
    EXPECT_EQ (p.effect->getNumParams(), 10);
    juce::Random random (5);
    // Knob 0 keeps its default and the fixed seed gives the same settings in every run. Whatever
    // the nine others are set to, the samples below must be exactly equal, with no tolerance.
    for (int k = 1; k < 10; ++k)
        p.set ({ { k, random.nextFloat() } });
    const auto in = gvn::test::uniformNoise (1000, 9, 3.0f);
    const auto out = p.render (in, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << i;
}

// The output banks are prepared and reset with the others at every rate, and HPLP on leaves
// them out entirely (their glide does not move while they are skipped).
TEST (FullOD, OutputBanksFollowTheRateAndHplpSkipsThem)
{
    for (double rate : { 22050.0, 32000.0, 96000.0 })
    {
        Pedal p ("FullOD", {}, rate);
        const auto& out = dynamic_cast<FullOD&> (*p.effect).bank (0, FullOD::output);
        EXPECT_EQ (out.section (0).sampleRate, rate);
        // A glide position at its end means that the section is already at its target after
        // prepare and does not slide there during the first block.
        EXPECT_EQ (out.section (0).stage.glidePosition, PedalFilterBank::glideLength);
    }

    Pedal on ("FullOD", { { 1, 1.0f } }), off ("FullOD", { { 1, 0.0f } });
    const auto& skipped = dynamic_cast<FullOD&> (*on.effect).bank (0, FullOD::output);
    // Taken before the render and compared after it: had the bank processed any of the noise, its
    // filter state would have moved.
    const auto before = skipped.section (0).stage.state;
    // Both pedals get the same seeds, so the HPLP switch is the only thing that can make the
    // outputs differ.
    const auto a = on.render (gvn::test::uniformNoise (512, 1, 0.2f), gvn::test::uniformNoise (512, 2, 0.2f));
    const auto b = off.render (gvn::test::uniformNoise (512, 1, 0.2f), gvn::test::uniformNoise (512, 2, 0.2f));
    EXPECT_EQ (skipped.section (0).stage.state, before);
    double diff = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        diff = std::max (diff, (double) std::abs (a[i] - b[i]));
    // The outputs have to differ, which shows that the switch changes the sound and not only the
    // state of the bank.
    EXPECT_GT (diff, 1e-4);
}

// Every pedal stays stable at the low rates with its highest sections clamped below 0.45 fs:
// a long loud run with every knob at its top keeps its output bounded, and it decays afterwards.
TEST (DrivePedals, StableAtLowRatesWithEveryKnobAtItsTop)
{
    for (double rate : { 22050.0, 32000.0 })
        for (const auto& type : drivePedalTypes())
        {
            checks::HostedEffect h (underTest (type), rate);
            // Starts at 1, so parameter 0 keeps its default while every knob goes to its top.
            for (int k = 1; k < h.effect->getNumParams(); ++k)
                h.host.setEffectParam (*h.effect, k, 1.0f);
            const int n = 2 * (int) rate;
            // Two seconds of noise, with a different seed per channel. The limit of 100 below is
            // wide on purpose: it is meant to catch a filter that runs away, not to measure
            // loudness.
            const auto out = h.render (gvn::test::uniformNoise ((size_t) n, 21, 0.9f), gvn::test::uniformNoise ((size_t) n, 22, 0.9f));
            float peak = 0.0f;
            for (float v : out)
                peak = std::max (peak, std::abs (v));
            EXPECT_TRUE (std::isfinite (peak) && peak < 100.0f) << type.name << " " << peak << " at " << rate;

            // There is no reset in between, so the silence begins with the state the loud run left
            // behind. Two seconds later the last 256 samples must be below 1e-5, which is -100 dB;
            // a filter that keeps ringing would fail here.
            const auto tail = h.render (std::vector<float> ((size_t) n), std::vector<float> ((size_t) n));
            float last = 0.0f;
            for (int i = n - 256; i < n; ++i)
                last = std::max (last, std::abs (tail[(size_t) i]));
            EXPECT_LT (last, 1e-5f) << type.name << " at " << rate;
        }
}

// The plug-in's way: every drive pedal registered with one chain, all of them in the chain in a
// row, audio through the chain's own switch and bypass crossfades in 16-frame blocks.
TEST (DrivePedals, AllFourteenRunInOneChain)
{
    RackTestHost host;
    // All effects are registered before the host is prepared, and only then put into the chain by
    // their type ID.
    for (const auto& type : drivePedalTypes())
        host.addEffect (type.make(), 1);
    host.prepareHost (44100.0, 512);
    int position = 0;
    // Each pedal goes in behind the one before, so the chain runs them in the order of
    // drivePedalTypes, each fed with the output of the previous one.
    for (const auto& type : drivePedalTypes())
        EXPECT_TRUE (host.getChain().insertEffect (type.typeID, position++)) << type.name;
    EXPECT_EQ ((int) host.getChain().getChainIndices().size(), (int) drivePedalTypes().size());

    const auto left = gvn::test::uniformNoise (44100, 31, 0.5f), right = gvn::test::uniformNoise (44100, 32, 0.5f);
    double energy = 0.0;
    // Only whole blocks are run: 2756 of them cover 44096 frames, and the last 4 are left out.
    for (int start = 0; start + 16 <= 44100; start += 16)
    {
        // The chain writes its output into these arrays, so the noise is copied in for each block
        // and the source stays as it was.
        alignas (16) float l[16], r[16];
        std::copy (left.begin() + start, left.begin() + start + 16, l);
        std::copy (right.begin() + start, right.begin() + start + 16, r);
        host.getChain().process (l, r, nullptr, nullptr, 16, host.getScratch(), false, {});
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << start + i;
            ASSERT_LT (std::abs (l[i]), 16.0f) << start + i;
            energy += (double) l[i] * l[i];
        }
        // Each pedal has to give back all the scratch memory it takes within the block. A leftover
        // would add up over the blocks until the arena had no room.
        ASSERT_EQ (host.getScratch().bytesInUse(), 0u);
    }
    // Fourteen pedals that together produced silence would pass the bounds above, so some energy
    // has to come through.
    EXPECT_GT (energy, 1e-3);
}
