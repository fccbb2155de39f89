// Ping Pong Delay, Tap Delay and Reverb alone in 16-frame blocks: echo times, feedback ratios,
// cross-feed, pans, tempo sync, and Mix 0 giving the dry signal.

#include "EffectTables.h"

using namespace EffectRack;
using namespace EffectRack::testing;

namespace
{
/** Energy of `x` in a window of +-half samples around `at`. */
double energyAround (const std::vector<float>& x, int at, int half = 2000)
{
    double e = 0.0;
    for (int i = std::max (0, at - half); i < std::min ((int) x.size(), at + half); ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

/** Index of the largest magnitude in [from, to). */
int peakIndex (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

/** |DFT at 300 Hz| of a window of +-half samples around `at`: an echo's size that a fractional
    delay (linear interpolation) does not change at this low frequency. */
double sizeAround (const std::vector<float>& x, int at, int half = 2000)
{
    std::complex<double> sum = 0.0;
    for (int i = std::max (0, at - half); i < std::min ((int) x.size(), at + half); ++i)
        sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * 300.0 * i / 48000.0);
    return std::abs (sum);
}

constexpr int settle = 40000;   // the per-sample control smoothing has converged by then
} // namespace

TEST (PingpongDelay, EchoTimesFeedbackRatiosAndCrossFeed)
{
    // Time 500 ms, feedback 0.6, no modulation, widest filters, all wet.
    const float f = 0.6f;
    Rig rig (pingpongFx, { { 2, (500.0f - 3.0f) / 997.0f }, { 3, f }, { 4, 0.0f }, { 5, 1.0f }, { 7, 0.0f }, { 8, 1.0f } });
    std::vector<float> left (settle + 160000, 0.0f), right (left.size(), 0.0f);
    left[settle] = 1.0f;
    rig.run (left, right);

    // Left: first echo after t/2, then every t + 1 sample at f; right: the left input after 2t at 5/9 f.
    const int first = settle + 12000, second = first + 24001, cross = settle + 48000;
    EXPECT_NEAR (peakIndex (left, settle + 1000, first + 6000), first, 3);
    EXPECT_NEAR (peakIndex (left, first + 6000, second + 6000), second, 3);
    EXPECT_NEAR (sizeAround (left, second) / sizeAround (left, first), f, 2.0e-3);
    EXPECT_LT (energyAround (right, settle + 24000), 1.0e-9);   // no right input: no right first echo
    EXPECT_NEAR (peakIndex (right, settle + 30000, cross + 6000), cross, 3);
    EXPECT_NEAR (sizeAround (right, cross) / sizeAround (left, first), 0.5555556 * f, 2.0e-3);
}

TEST (PingpongDelay, RateZeroHoldsTheModulationAtTheDepth)
{
    // Rate 0: the sine stays at 0, so m = d = 8 ms and the left echo comes after (t + m) / 2.
    Rig rig (pingpongFx, { { 2, (500.0f - 3.0f) / 997.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f }, { 6, 0.0f }, { 7, 1.0f }, { 8, 1.0f } });
    std::vector<float> left (settle + 20000, 0.0f), right (left.size(), 0.0f);
    left[settle] = 1.0f;
    rig.run (left, right);
    EXPECT_NEAR (peakIndex (left, settle + 1000, settle + 20000), settle + (500 + 8) * 24, 3);
}

TEST (PingpongDelay, RightInputEchoesAfterTheFullTimeAndMixZeroIsDry)
{
    Rig rig (pingpongFx, { { 2, (300.0f - 3.0f) / 997.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f }, { 7, 0.0f }, { 8, 1.0f } });
    std::vector<float> left (settle + 30000, 0.0f), right (left.size(), 0.0f);
    right[settle] = 1.0f;
    rig.run (left, right);
    EXPECT_NEAR (peakIndex (right, settle + 1000, settle + 30000), settle + 14400, 3);
    EXPECT_LT (energyAround (left, settle + 14400, 14000), 1.0e-9);

    Rig dry (pingpongFx, { { 8, 0.0f }, { 3, 0.9f } });
    const auto inL = gvn::test::uniformNoise (30000, 1), inR = gvn::test::uniformNoise (30000, 2);
    auto l = inL, r = inR;
    dry.run (l, r);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

TEST (PingpongDelay, SyncSnapsTheTimeToTheNearestNoteValue)
{
    // 120 BPM, Time 1 (1000 ms): two beats, whose left echo comes after 500 ms.
    Rig rig (pingpongFx, { { 1, 1.0f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f }, { 7, 0.0f }, { 8, 1.0f } });
    PlayPosition position;
    position.bpm = 120.0;
    position.isPlaying = true;
    std::vector<float> left (settle + 40000, 0.0f), right (left.size(), 0.0f);
    left[settle] = 1.0f;
    rig.run (left, right, position);
    EXPECT_NEAR (peakIndex (left, settle + 1000, settle + 40000), settle + 24000, 3);
    EXPECT_FLOAT_EQ (static_cast<PingpongDelay*> (rig.effect)->getStoredTempo(), 120.0f);
    EXPECT_EQ (rig.effect->param (2).textFunction ({ 1.0f, 1 }), TempoSyncTable::labelForTime (120.0f, 1000.0f));

    // A broken tempo neither stores a usable time nor breaks the output.
    position.bpm = std::numeric_limits<double>::quiet_NaN();
    auto l2 = gvn::test::uniformNoise (4096, 3), r2 = l2;
    rig.run (l2, r2, position);
    for (float x : l2)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (TapDelay, EachTapHasItsTimeFeedbackAndPan)
{
    // Tap 1 only (left input, pan left): 250 ms, feedback 0.5, widest filters, all wet.
    const float f = 0.5f;
    Rig rig (tapDelayFx, { { 2, 1.0f }, { 3, (250.0f - 20.0f) / 980.0f }, { 4, f }, { 5, 0.0f }, { 6, 1.0f }, { 7, 0.0f }, { 8, 1.0f },
                           { 15, 0.0f }, { 22, 0.0f }, { 16, 0.0f } });
    std::vector<float> left (settle + 40000, 0.0f), right (left.size(), 0.0f);
    left[settle] = 1.0f;
    rig.run (left, right);
    const int first = settle + 12000, second = first + 12001;
    EXPECT_NEAR (peakIndex (left, settle + 1000, first + 6000), first, 3);
    EXPECT_NEAR (peakIndex (left, first + 6000, second + 6000), second, 3);
    EXPECT_NEAR (sizeAround (left, second) / sizeAround (left, first), f, 2.0e-3);
    EXPECT_LT (energyAround (right, first, 20000), 1.0e-9);

    // Tap 3 (right input) panned right at Level 0.5 (factor 0.125), 100 ms.
    Rig third (tapDelayFx, { { 2, 1.0f }, { 8, 0.0f }, { 15, 0.0f }, { 16, 0.0f }, { 17, 80.0f / 980.0f }, { 18, 0.0f },
                             { 19, 0.0f }, { 20, 1.0f }, { 21, 1.0f }, { 22, 0.5f } });
    std::vector<float> l3 (settle + 20000, 0.0f), r3 (l3.size(), 0.0f);
    r3[settle] = 1.0f;
    third.run (l3, r3);
    EXPECT_NEAR (peakIndex (r3, settle + 100, settle + 20000), settle + 4800, 3);
    EXPECT_NEAR (sizeAround (r3, settle + 4800) / sizeAround (left, first), 0.125, 1.0e-3);
    EXPECT_LT (energyAround (l3, settle + 4800), 1.0e-9);
}

TEST (TapDelay, MixZeroIsDryAndDefaultsPanTheTaps)
{
    Rig dry (tapDelayFx, { { 2, 0.0f } });
    const auto inL = gvn::test::uniformNoise (20000, 4), inR = gvn::test::uniformNoise (20000, 5);
    auto l = inL, r = inR;
    dry.run (l, r);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);

    // Defaults: tap 2 (the sum) sits just left of centre, 0.49375.
    Rig rig (tapDelayFx, { { 2, 1.0f }, { 8, 0.0f }, { 22, 0.0f }, { 16, 0.0f }, { 11, 0.0f }, { 13, 1.0f } });
    std::vector<float> left (settle + 20000, 0.0f), right (left.size(), 0.0f);
    left[settle] = 1.0f;
    rig.run (left, right);
    const int at = settle + (int) std::lround ((980.0 * 0.10625 + 20.0) * 48.0);
    EXPECT_NEAR (sizeAround (left, at) / sizeAround (right, at), (1.0 - 0.49375) / 0.49375, 1.0e-3);
}

TEST (HReverb, MixZeroOrSwitchOffIsDryAndMixGivesATail)
{
    for (const auto& settings : { Settings { { 4, 0.0f } }, Settings { { 4, 1.0f }, { 0, 0.0f } } })
    {
        Rig rig (reverbFx, settings);
        const auto inL = gvn::test::uniformNoise (30000, 6, 0.5f), inR = gvn::test::uniformNoise (30000, 7, 0.5f);
        auto l = inL, r = inR;
        rig.run (l, r);
        for (size_t i = 10000; i < l.size(); ++i)   // after the reverb's own gain glide
        {
            ASSERT_NEAR (l[i], inL[i], 1.0e-6f) << i;
            ASSERT_NEAR (r[i], inR[i], 1.0e-6f) << i;
        }
        EXPECT_FLOAT_EQ (static_cast<HReverb*> (rig.effect)->getReverbParameters().dryLevel, 0.5f);
    }

    Rig wet (reverbFx, { { 4, 1.0f } });
    std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
    l[100] = 1.0f;
    wet.run (l, r);
    EXPECT_GT (energyAround (l, 20000, 10000) + energyAround (r, 20000, 10000), 1.0e-4);
    EXPECT_FLOAT_EQ (static_cast<HReverb*> (wet.effect)->getReverbParameters().wetLevel, 0.5f);

    // reset clears the tail (the reverb's own gain glide is not part of its memory).
    wet.effect->reset();
    std::vector<float> silentL (4096, 0.0f), silentR (4096, 0.0f);
    wet.run (silentL, silentR);
    EXPECT_EQ (energyAround (silentL, 2048, 2048) + energyAround (silentR, 2048, 2048), 0.0);
}

// In the plug-ins only the chain's effects hold their lines: an effect is prepared when it joins
// the chain, follows a new rate while it is chained and gives its lines back after it left. Each
// way of getting into the chain must sound as the effect chained before the host's prepare does,
// with the echo where the current rate puts it.
TEST (PingpongDelay, JoiningTheChainAfterThePrepareRunsAtTheCurrentRate)
{
    enum class Way { before, after, afterARateChange, chainedThroughARateChange, backAfterRelease };
    constexpr int impulseAt = 2000;

    const auto render = [] (Way way, double rate)
    {
        RackTestHost host;
        host.prepareEveryEffect = false;
        auto* fx = host.addEffect (new PingpongDelay(), 1);
        for (auto [k, v] : Settings { { 2, (200.0f - 3.0f) / 997.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f }, { 7, 0.0f }, { 8, 1.0f } })
            host.setEffectParam (*fx, k, v);
        auto& chain = host.getChain();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto silence = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                host.processBlock (buffer, midi);
            }
        };

        switch (way)
        {
            case Way::before: chain.insertEffect (fx->getTypeID(), 0); host.prepareHost (rate, 512); break;
            case Way::after: host.prepareHost (rate, 512); chain.insertEffect (fx->getTypeID(), 0); break;
            case Way::afterARateChange:
                host.prepareHost (rate == 44100.0 ? 96000.0 : 44100.0, 512);
                host.prepareHost (rate, 512);
                chain.insertEffect (fx->getTypeID(), 0);
                break;
            case Way::chainedThroughARateChange:
                host.prepareHost (rate == 44100.0 ? 96000.0 : 44100.0, 512);
                chain.insertEffect (fx->getTypeID(), 0);
                silence (4);
                host.prepareHost (rate, 512);
                break;
            case Way::backAfterRelease:
                host.prepareHost (rate, 512);
                chain.insertEffect (fx->getTypeID(), 0);
                silence (4);
                chain.removeEffect (0);
                silence (1);
                EXPECT_EQ (chain.releaseUnusedEffects(), 1);
                EXPECT_EQ (fx->getPreparedRate(), 0.0);
                chain.insertEffect (fx->getTypeID(), 0);
                host.setEffectParam (*fx, 8, 1.0f);   // removal put the parameters back to their defaults
                for (auto [k, v] : Settings { { 2, (200.0f - 3.0f) / 997.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f }, { 7, 0.0f } })
                    host.setEffectParam (*fx, k, v);
                host.prepareHost (rate, 512);   // the same start as the others: fades from 0
                break;
        }
        EXPECT_EQ (fx->getPreparedRate(), rate);

        std::vector<float> left;
        for (int b = 0; b < (int) (0.5 * rate) / 512; ++b)
        {
            buffer.clear();
            if (b == impulseAt / 512)
                buffer.setSample (0, impulseAt % 512, 1.0f);
            host.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return left;
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        const auto reference = render (Way::before, rate);
        // Left: the first echo after half the time (100 ms, within the filters' 0.3 ms of delay).
        EXPECT_NEAR (peakIndex (reference, impulseAt + 100, (int) reference.size()), impulseAt + (int) (0.1 * rate), 0.0003 * rate) << rate;
        for (auto way : { Way::after, Way::afterARateChange, Way::chainedThroughARateChange, Way::backAfterRelease })
            EXPECT_EQ (render (way, rate), reference) << "way " << (int) way << " at " << rate << " Hz";
    }
}
