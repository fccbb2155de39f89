#include "ModTestSupport.h"

#include "Chorus.h"
#include "Phaser.h"
#include "Stepper.h"
#include "Tremolo.h"

#include <gtest/gtest.h>

#include <complex>

using namespace EffectRack;
using namespace EffectRack::modtest;

TEST (Tremolo, DepthSetsTheSwingOfTheGain)
{
    // DC in, Stereo off, the slowest rate (0.2 Hz): the gain swings between 1 - depth and 1.
    for (float depth : { 0.0f, 0.3f, 0.65f, 1.0f })
    {
        Pedal p ("Tremolo");
        p.set (2, 0.0f);
        p.set (3, 0.0f);
        p.set (4, depth);
        const int n = 48000 * 6;
        std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f);
        p.run (left, right, {});
        const auto [lo, hi] = std::minmax_element (left.begin() + 48000, left.end());
        EXPECT_NEAR (*hi, 1.0f, 0.01f) << depth;
        EXPECT_NEAR (*lo, 1.0f - depth, 0.01f) << depth;
        EXPECT_EQ (left, right) << depth;
    }

    // Stereo on at depth 1: the two gains add up to one (the channels alternate).
    Pedal p ("Tremolo");
    p.set (4, 1.0f);
    std::vector<float> left (48000, 1.0f), right (48000, 1.0f);
    p.run (left, right, {});
    for (size_t i = 100; i < left.size(); i += 97)
        ASSERT_NEAR (left[i] + right[i], 1.0f, 1e-5f) << i;
}

TEST (Tremolo, ShapeFlattensTheWaveTowardsASquare)
{
    EXPECT_NEAR (Tremolo::shape (0.75f, 1.0f), 0.75f, 2e-3f);
    EXPECT_NEAR (Tremolo::shape (0.5f, 1.0f / 7.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (Tremolo::shape (0.75f, 1.0f / 7.0f), 0.5f + 0.5f * std::pow (0.5f, 1.0f / 7.0f), 3e-3f);
    EXPECT_NEAR (Tremolo::shape (0.25f, 1.0f / 7.0f), 0.5f - 0.5f * std::pow (0.5f, 1.0f / 7.0f), 3e-3f);
    EXPECT_NEAR (Tremolo::shape (1.0f, 0.5f), 1.0f, 1e-3f);
    EXPECT_NEAR (Tremolo::shape (0.0f, 0.5f), 0.0f, 1e-3f);
}

TEST (Chorus, MixStereoAndLevel)
{
    // Delay 0 and Depth 0 after settling: the tap is the sample just written, so out = in (1 + mix) gain.
    Pedal p ("Chorus");
    p.set (4, 0.0f);
    p.set (5, 0.0f);
    p.set (6, 1.0f);
    p.set (7, 1.0f);   // +6 dB
    std::vector<float> left (20000, 0.25f), right (20000, -0.25f);
    p.run (left, right, {});
    EXPECT_NEAR (left.back(), 0.25f * 2.0f * std::pow (10.0f, 0.3f), 1e-3f);
    EXPECT_NEAR (right.back(), -0.25f * 2.0f * std::pow (10.0f, 0.3f), 1e-3f);

    // Mix 0: the input times the level gain, at once.
    Pedal dry ("Chorus");
    dry.set (6, 0.0f);
    dry.set (7, 0.0f);
    auto l = gvn::test::uniformNoise (512, 3), r = gvn::test::uniformNoise (512, 4);
    const auto inL = l;
    dry.run (l, r, {});
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], inL[i] * std::pow (10.0f, -0.3f), 1e-6f);

    Pedal texts ("Chorus");
    EXPECT_EQ (texts.effect->param (7).textFunction ({ 0.0f, 1 }), "-6.00 dB");
    EXPECT_EQ (texts.effect->param (3).textFunction ({ texts.effect->param (3).factoryValue, 1 }), "0.04 Hz");
    texts.set (1, 1.0f);
    EXPECT_EQ (texts.effect->param (3).textFunction ({ 1.0f, 1 }), "1/4 T");   // 3 Hz at 120 bpm: 0.667 beats
    EXPECT_EQ (static_cast<Chorus*> (texts.effect)->getColour(), 0xff373042u);
}

// The swept frequency of the Phaser sits still with Speed 0 (the triangle holds its value at
// phase 0, 0.5): the measured response must have its notches where the four documented
// all-pass stages put them, and stay near unity between them.
TEST (Phaser, NotchesSitWhereTheAllPassChainPutsThem)
{
    Pedal p ("Phaser");
    p.set (3, 0.0f);   // Speed 0
    p.set (5, 0.0f);   // no feedback
    const double rate = 48000.0;
    const float lowHz = 200.0f * 0.14375f, highHz = (0.9f + 0.1f) * 600.0f + lowHz;
    const double swept = (lowHz + 0.5 * (highHz - lowHz));
    const double r = std::exp (-juce::MathConstants<double>::pi * (800.0 * 0.831251 + 200.0) / rate);

    const auto response = [&] (double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        std::complex<double> h = 1.0;
        for (int j = 1; j <= 4; ++j)
        {
            const double c = std::cos (2.0 * juce::MathConstants<double>::pi * Phaser::stageFrequency (j, (float) swept) / rate);
            h *= (r * r - 2.0 * r * c * z1 + z1 * z1) / (1.0 - 2.0 * r * c * z1 + r * r * z1 * z1);
        }
        return std::abs (0.5 * h + 0.5);
    };

    std::vector<double> notches;
    double previous = response (20.0), beforePrevious = 2.0;
    for (double f = 21.0; f < 15000.0; f += 1.0)
    {
        const double m = response (f);
        if (previous < beforePrevious && previous < m && previous < 0.05)
            notches.push_back (f - 1.0);
        beforePrevious = previous;
        previous = m;
    }
    ASSERT_GE (notches.size(), 2u);
    for (double f : notches)
    {
        EXPECT_LT (gainAt (p, f), 0.06) << "notch at " << f;
        EXPECT_GT (gainAt (p, f * 1.6), gainAt (p, f) * 4.0) << "beside " << f;
    }
    EXPECT_NEAR (gainAt (p, 15.0), 1.0, 0.05);
}

TEST (Stepper, ClockTextsAndDividers)
{
    Pedal p ("Stepper");
    struct Row { float v; int divider; const char* text; };
    for (const auto& row : { Row { 0.24f, 1, "1/4" }, Row { 0.25f, 2, "1/8" }, Row { 0.5f, 4, "1/16" }, Row { 0.75f, 8, "1/32" },
                             Row { 0.69375f, 4, "1/16" } })
    {
        EXPECT_EQ (Stepper::divider (row.v), row.divider);
        EXPECT_EQ (p.effect->param (2).textFunction ({ row.v, 1 }), row.text);
    }
}

// While the host plays, the pattern sits on the song position: the published step is the one the
// position reaches at the block's end, across host blocks of any length and across a jump.
TEST (Stepper, LockedToTheSongPositionAcrossHostBlocksAndAJump)
{
    const double rate = 48000.0, bpm = 120.0;
    auto stepAt = [] (double ppq, int divider) { return (int) std::floor (std::fmod (ppq * divider, 16.0)); };

    for (int hostBlock : { 16, 100, 512 })
    {
        Pedal p ("Stepper");
        auto& step = static_cast<Stepper*> (p.effect)->getCurrentStep();
        double ppq = 2.1;   // 1/16 steps: 4 per beat
        for (int b = 0; b < 40; ++b)
        {
            if (b == 20)
                ppq = 61.3;   // the transport jumps
            auto left = gvn::test::uniformNoise ((size_t) hostBlock, (unsigned) b), right = left;
            p.run (left, right, playingAt (ppq, bpm), hostBlock);
            ppq += hostBlock / rate * bpm / 60.0;
            const double inStep = std::fmod (ppq * 4.0, 1.0);
            if (inStep > 0.01 && inStep < 0.99)
            {
                ASSERT_EQ (step.get(), stepAt (ppq, 4)) << "block " << b << " of " << hostBlock;
            }
        }
    }

    // One long host block equals the same run in 16-frame blocks.
    Pedal a ("Stepper"), b ("Stepper");
    std::vector<float> l1 (4096, 0.5f), r1 (4096, -0.25f);
    auto l2 = l1, r2 = r1;
    a.run (l1, r1, playingAt (7.9, bpm), 512);
    b.run (l2, r2, playingAt (7.9, bpm), 16);
    for (size_t i = 0; i < l1.size(); ++i)
        ASSERT_NEAR (l1[i], l2[i], 5e-3f) << i;   // a step edge may land a sample apart; a slipped step moves the level by ~0.25
}

TEST (Stepper, StoppedHostRunsOnAtTheTempoAndTempoZeroHolds)
{
    Pedal p ("Stepper");
    auto& step = static_cast<Stepper*> (p.effect)->getCurrentStep();
    PlayPosition stopped;
    stopped.bpm = 120.0;   // 1/16 at 120 bpm: a step lasts 0.125 s
    std::vector<float> left (7000), right (7000);
    p.run (left, right, stopped);
    EXPECT_EQ (step.get(), 1);
    stopped.bpm = 0.0;
    p.run (left, right, stopped);
    EXPECT_EQ (step.get(), 1);
}

TEST (Stepper, FilterQZeroAndLowRatesStayFinite)
{
    for (double rate : { 22050.0, 32000.0 })
    {
        Pedal p ("Stepper", rate);
        p.set (4, 0.0f);
        for (int k = 39; k <= 54; ++k)
            p.set (k, 1.0f);   // every filter step asks for 20 kHz
        auto left = gvn::test::uniformNoise (20000, 1), right = gvn::test::uniformNoise (20000, 2);
        p.run (left, right, playingAt (0.0));
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::abs (left[i]) < 4.0f && std::isfinite (right[i])) << i << " at " << rate;
    }
}

TEST (Talker, MixZeroIsTheDrySignalTimesTheGlidingLevel)
{
    Pedal p ("Talker");
    p.set (5, 0.0f);
    auto left = gvn::test::uniformNoise (4000, 21), right = gvn::test::uniformNoise (4000, 22);
    const auto inL = left, inR = right;
    p.run (left, right, {});
    float level = 0.0f;
    const float target = std::pow (10.0f, -0.3f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        level = 0.999f * level + 0.001f * target;
        ASSERT_NEAR (left[i], inL[i] * level, 1e-5f) << i;
        ASSERT_NEAR (right[i], inR[i] * level, 1e-5f) << i;
    }
}

TEST (Talker, PedalMovesTheFormantsApart)
{
    // Pedal 1: formant 1 near 1250 Hz, formant 2 near 740 Hz; Pedal 0: about 1870 Hz and 365 Hz.
    Pedal toe ("Talker"), heel ("Talker");
    for (auto* p : { &toe, &heel })
        p->set (3, 0.0f);   // no LFO
    toe.set (2, 1.0f);
    heel.set (2, 0.0f);
    EXPECT_GT (gainAt (toe, 1250.0), 2.0 * gainAt (heel, 1250.0));
    EXPECT_GT (gainAt (heel, 1870.0), 2.0 * gainAt (toe, 1870.0));
    EXPECT_GT (gainAt (heel, 365.0), 2.0 * gainAt (toe, 365.0));
}

TEST (Flanger, MixZeroTendsToHalfTheDrySignal)
{
    Pedal p ("Flanger");
    p.set (7, 0.0f);
    p.set (8, 0.5f);   // 0 dB
    std::vector<float> left (48000, 0.4f), right (48000, -0.4f);
    p.run (left, right, {});
    EXPECT_NEAR (left.back(), 0.2f, 1e-3f);
    EXPECT_NEAR (right.back(), -0.2f, 1e-3f);
}

// The instrument's way: all ten pedals registered with one chain and in it in a row, the host
// playing, audio through the chain's crossfades in 16-frame blocks inside host blocks. A synced
// chain must sound the same whatever the host block length.
TEST (ModulationPedals, AllTenRunInOneChainLockedOverAnyHostBlock)
{
    const auto runChain = [] (int hostBlock)
    {
        RackTestHost host;
        std::vector<RackEffect*> effects;
        for (const auto& type : modulationPedalTypes())
            effects.push_back (host.addEffect (type.make(), 1));
        host.prepareHost (48000.0, 512);
        int position = 0;
        for (const auto& type : modulationPedalTypes())
            EXPECT_TRUE (host.getChain().insertEffect (type.typeID, position++)) << type.name;
        for (auto* effect : effects)
        {
            const juce::String name (effect->getName());
            if (name == "WahX")
                host.setEffectParam (*effect, 4, 1.0f);   // LFO SYNC on
            else if (name != "Stepper" && name != "Octave" && name != "PitchPedal")
                host.setEffectParam (*effect, 1, 1.0f);   // Sync on
        }

        const int total = 512 * 24;
        const auto input = gvn::test::uniformNoise ((size_t) total, 41, 0.3f);
        std::vector<float> out;
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += hostBlock)
        {
            host.setPosition (playingAt (3.5 + start / 48000.0 * 2.0, 120.0));
            juce::AudioBuffer<float> buffer (2, hostBlock);
            for (int i = 0; i < hostBlock; ++i)
                buffer.setSample (0, i, input[(size_t) (start + i)]), buffer.setSample (1, i, input[(size_t) (start + i)]);
            host.processBlock (buffer, midi);
            for (int i = 0; i < hostBlock; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    };
    const auto longBlocks = runChain (512), shortBlocks = runChain (64);
    double energy = 0.0;
    for (size_t i = 0; i < longBlocks.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (longBlocks[i])) << i;
        ASSERT_NEAR (longBlocks[i], shortBlocks[i], 1e-3f) << i;
        energy += longBlocks[i] * longBlocks[i];
    }
    EXPECT_GT (energy, 1e-3);
}

TEST (Flanger, FirstEchoComesAtTheSweptDelay)
{
    // Speed 0 holds the sine at 0.5: the read delay is 0.18 ms + depthMs x 0.5 once settled.
    struct Row { float depth; double delayMs; };
    for (const auto& row : { Row { 0.0f, 0.18 + 0.1 * 0.5 }, Row { 1.0f, 0.18 + 6.1 * 0.5 } })
    {
        Pedal p ("Flanger");
        p.set (3, 0.0f);
        p.set (4, row.depth);
        p.set (6, 0.0f);   // least feedback
        std::vector<float> left (48000 + 400), right (left.size());
        left[48000] = right[48000] = 1.0f;
        p.run (left, right, {});
        for (const auto* out : { &left, &right })
        {
            const auto echo = std::min_element (out->begin() + 48001, out->end()) - (out->begin() + 48000);
            EXPECT_EQ ((double) echo, std::floor (row.delayMs * 48.0)) << row.depth;
        }
    }
}
