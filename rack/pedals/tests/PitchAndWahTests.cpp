#include "ModTestSupport.h"

#include "PitchPedal.h"
#include "WahX.h"
#include "Wahwah.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>

using namespace EffectRack;
using namespace EffectRack::modtest;

namespace
{
constexpr double rate = 48000.0;

/** The frequency with the largest steady-state gain of the pedal between lo and hi Hz. */
double resonancePeak (Pedal& p, double lo, double hi)
{
    double best = lo, bestGain = -1;
    for (double f = lo; f <= hi; f *= 1.03)
        if (const double g = gainAt (p, f, 0, 12000, 4800); g > bestGain)
            bestGain = g, best = f;
    for (double f = best / 1.03; f <= best * 1.03; f *= 1.004)
        if (const double g = gainAt (p, f, 0, 12000, 4800); g > bestGain)
            bestGain = g, best = f;
    return best;
}

float choiceValue (int index, int count) { return (index + 0.5f) / (float) count; }

// The two taps of the delay-line shifter lie one 30 ms window apart; at each wrap of the delay
// the output moves from one to the other, which slips the phase of a tone unless the window holds
// whole periods of the input. 400 Hz (12 periods) keeps the shifted tone's spectral peak exact.
constexpr double probeHz = 400.0;

/** The peak of the Wahwah's settled resonator at a pedal position, from its difference equation:
    H(z) = (1 - 0.996 z^-1) / (1 + 0.996 c1 z^-1 + 0.996 c2 z^-2), c1 = -2 cos(w0) r, c2 = r^2. */
double wahwahPeak (float pos)
{
    const double V = std::pow (2.0, 2.3 * pos), X = std::pow (2.0, 2.0 * (1.0 - pos) + 1.0);
    const double w0 = 900.0 * juce::MathConstants<double>::pi / rate * V;
    const double r = 1.0 - 450.0 * juce::MathConstants<double>::pi / rate * V / X;
    const double c1 = -2.0 * std::cos (w0) * r, c2 = r * r;
    double best = 0, bestMag = 0;
    for (double f = 100.0; f < 8000.0; f *= 1.001)
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const double m = std::abs ((1.0 - 0.996 * z1) / (1.0 + 0.996 * c1 * z1 + 0.996 * c2 * z1 * z1));
        if (m > bestMag)
            bestMag = m, best = f;
    }
    return best;
}
} // namespace

TEST (Octave, VoiceIntervalsFromTheSpectralPeak)
{
    struct Row { int semitones; double lo, hi; };
    for (const auto& row : { Row { 12, 600, 1400 }, Row { -12, 120, 360 }, Row { 7, 500, 900 }, Row { -24, 60, 180 } })
    {
        Pedal p ("Octave");
        p.set (1, choiceValue (row.semitones + 24, 49));
        p.set (2, 0.5f);   // voice 1 at unity
        p.set (4, 0.0f);   // voice 2 off
        auto left = sine (48000, probeHz, rate), right = left;
        p.run (left, right, {});
        const double expected = probeHz * std::pow (2.0, row.semitones / 12.0);
        EXPECT_NEAR (spectralPeak (left, 8192, row.lo, row.hi, rate) / expected, 1.0, 0.01) << row.semitones;
        EXPECT_NEAR (spectralPeak (right, 8192, row.lo, row.hi, rate) / expected, 1.0, 0.01) << row.semitones;
    }

    // Interval 0 with its mix at unity: the input plus itself delayed by exactly the 30 ms window.
    Pedal p ("Octave");
    p.set (1, choiceValue (24, 49));
    p.set (4, 0.0f);
    auto left = gvn::test::uniformNoise (4000, 5), right = left;
    const auto input = left;
    p.run (left, right, {});
    for (size_t i = 1440; i < input.size(); i += 7)
        ASSERT_NEAR (left[i], input[i] + input[i - 1440], 1e-5f) << i;
}

TEST (PitchPedal, PedalSweepsBetweenLowAndHighFromTheSpectralPeak)
{
    struct Row { float pedal; double ratio; };
    for (const auto& row : { Row { 0.0f, 0.25 }, Row { 0.25f, 0.5 }, Row { 0.75f, 2.0 }, Row { 1.0f, 4.0 }, Row { 0.625f, std::pow (2.0, 0.5) } })
    {
        Pedal p ("PitchPedal");
        p.set (4, row.pedal);
        auto left = sine (48000, probeHz, rate), right = left;
        p.run (left, right, {});
        EXPECT_NEAR (spectralPeak (left, 8192, 60.0, 3000.0, rate) / (probeHz * row.ratio), 1.0, 0.01) << row.pedal;
    }

    EXPECT_FLOAT_EQ (PitchPedal::interval (0, 24, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (PitchPedal::interval (24, 0, 0.8f), 0.0f);   // Low "0", High "0"
    Pedal p ("PitchPedal");
    EXPECT_EQ (p.effect->param (1).textFunction ({ 0.0f, 1 }), "-16.00 dB");
    EXPECT_EQ (p.effect->param (1).textFunction ({ 1.0f, 1 }), "16.00 dB");
}

TEST (Wahwah, PedalSweepsTheResonanceFromItsHeelToItsToe)
{
    // The nominal centre runs from 450 Hz to about 2216 Hz; the 0.996 damping of the feedback
    // moves the heel's peak up (to about 660 Hz), which the measured peak must show too.
    std::vector<double> peaks;
    for (float pedal : { 0.0f, 0.5f, 1.0f })
    {
        Pedal p ("Wahwah");
        p.set (2, pedal);
        p.set (3, 0.0f);   // no LFO
        peaks.push_back (resonancePeak (p, 150.0, 6000.0));
        EXPECT_NEAR (peaks.back() / wahwahPeak (pedal), 1.0, 0.02) << pedal;
    }
    EXPECT_GT (peaks[2] / peaks[0], 3.0);
    EXPECT_NEAR (Wahwah::centreFrequency (0.0f), 450.0, 0.01);
    EXPECT_NEAR (Wahwah::centreFrequency (1.0f), 2216.0, 2.0);

    // Mix 0: the input times the level gain (-6 dB at the default level), at once.
    Pedal dry ("Wahwah");
    dry.set (5, 0.0f);
    auto left = gvn::test::uniformNoise (256, 9), right = left;
    const auto input = left;
    dry.run (left, right, {});
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (left[i], input[i] * std::pow (10.0f, -0.3f), 1e-6f);
}

// The Wahwah renders as recorded (FNV-1a over the bits of both channels): defaults (LFO on),
// the pedal down with a fast deep LFO, and the pedal up with the LFO off, in 16-frame blocks.
TEST (Wahwah, RendersAsRecorded)
{
    struct Row { float pedal, depth, speed; uint64_t recorded; };
    const Row rows[] { { -1.0f, -1.0f, -1.0f, 0xb18a421e1bc59ff9ull }, { 0.0f, 1.0f, 0.9f, 0x068be68dbab4b420ull },
                      { 1.0f, 0.0f, 0.0f, 0x27a992467a252172ull } };
    for (const auto& row : rows)
    {
        Pedal p ("Wahwah");
        if (row.pedal >= 0.0f)
        {
            p.set (2, row.pedal);
            p.set (3, row.depth);
            p.set (4, row.speed);
        }
        auto left = gvn::test::uniformNoise (24000, 5), right = gvn::test::uniformNoise (24000, 6);
        p.run (left, right, {});
        uint64_t h = 14695981039346656037ull;
        for (const auto* channel : { &left, &right })
            for (float v : *channel)
            {
                uint32_t bits;
                std::memcpy (&bits, &v, sizeof bits);
                for (int b = 0; b < 4; ++b)
                    h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
            }
        EXPECT_EQ (h, row.recorded) << std::hex << "pedal " << row.pedal << ": 0x" << h;
    }
}

TEST (WahX, PedalSweepsEachVoicingFromHeelToToe)
{
    for (int type : { 0, 2, 5 })
    {
        const auto& m = WahX::models[(size_t) type];
        struct Row { float pedal, minKnob, maxKnob; double centre; };
        for (const auto& row : { Row { 0.0f, 0.5f, 0.5f, m.heelFrequency }, Row { 1.0f, 0.5f, 0.5f, m.toeFrequency },
                                 Row { 0.0f, 1.0f, 0.5f, m.heelFrequency * std::pow (2.0, 0.25) },
                                 Row { 1.0f, 0.5f, 0.0f, m.toeFrequency * std::pow (2.0, -0.25) } })
        {
            Pedal p ("WahX");
            p.set (1, choiceValue (type, 7));
            p.set (3, 0.0f);   // no envelope
            p.set (6, 0.0f);   // no LFO
            p.set (7, row.minKnob);
            p.set (8, row.maxKnob);
            p.set (10, row.pedal);
            EXPECT_NEAR (resonancePeak (p, 150.0, 6000.0) / row.centre, 1.0, 0.03) << m.name << " pedal " << row.pedal;
        }
    }
}

TEST (WahX, PublishedPedalFollowsTheSourcesAndHoldsOverAnEmptyBlock)
{
    Pedal p ("WahX");
    auto* wah = static_cast<WahX*> (p.effect);
    p.set (3, 0.0f);
    p.set (6, 0.0f);
    p.set (10, 1.0f);
    std::vector<float> left (20000), right (20000);
    p.run (left, right, {});
    EXPECT_NEAR (wah->getWahXPedalModulationValue(), 1.0f, 1e-3f);

    alignas (16) float l[4] {}, r[4] {};
    float* channels[4] { l, r, nullptr, nullptr };
    p.effect->process (channels, 0, p.host.getScratch(), {});
    EXPECT_NEAR (wah->getWahXPedalModulationValue(), 1.0f, 1e-3f);

    // A loud attack after a quiet passage pushes the pedal forward; with Env. Peak at 1 it never does.
    for (float peak : { 0.3f, 1.0f })
    {
        Pedal q ("WahX");
        q.set (2, peak);
        q.set (3, 1.0f);
        q.set (6, 0.0f);
        auto quiet = gvn::test::uniformNoise (70000, 1, 0.01f), quietR = quiet;
        q.run (quiet, quietR, {});
        auto loud = gvn::test::uniformNoise (4800, 2, 0.9f), loudR = loud;
        q.run (loud, loudR, {});
        const float published = static_cast<WahX*> (q.effect)->getWahXPedalModulationValue();
        if (peak < 1.0f)
            EXPECT_GT (published, 0.3f);
        else
            EXPECT_LT (published, 1e-3f);
    }

    // Texts: signed percent and the free / synced speed.
    EXPECT_EQ (p.effect->param (7).textFunction ({ 0.0f, 1 }), "-100%");
    EXPECT_EQ (p.effect->param (8).textFunction ({ 0.5f, 1 }), "0%");
    EXPECT_EQ (p.effect->param (5).textFunction ({ 0.36f, 1 }), "2.00 Hz");
}
