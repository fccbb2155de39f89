// Every effect at parameter corners, random settings, sample rates from 22.05 to 384 kHz and odd
// transports (tempo 0, NaN, 999 BPM, a zero or odd meter): the output stays finite and bounded,
// process allocates nothing, and reset clears the state where the effect's reset does.

#include "EffectTables.h"

using namespace EffectRack;
using namespace EffectRack::testing;

namespace
{
// Stress tests that run the rack's effects from one table under extreme conditions. Five of the
// six tests walk the table, build a fresh instance per row and either hand it to a shared check or
// render it here; the sixth picks the two delays itself and drives them with the transports from
// oddTransports. The bound is the output limit for the corner test, and resetClears decides
// whether the reset check applies. A new row thus joins those five tests at once, and its name
// must equal the effect's own name and its display name exactly.
struct Entry
{
    const char* name;
    const checks::EffectUnderTest* effect;
    float bound;
    bool resetClears;   // Compressor keeps its memories on reset; Utility lets its gains jump;
                        // the reverb keeps its gain glide (its tail is checked with the reverb)
};

// Rows hold the addresses of the factories and not copies, so the table does not depend on the
// order in which globals are initialised.
const Entry entries[] {
    { "Booster", &boostFx, 200.0f, true },
    { "Compressor", &compressorFx, 10.0f, false },
    { "EQ12", &eq12Fx, 100.0f, true },
    { "PEQ", &peqFx, 2000.0f, true },
    { "Utility", &utilityFx, 40.0f, false },
    { "Ping Pong Delay", &pingpongFx, 200.0f, true },
    { "Tap Delay", &tapDelayFx, 200.0f, true },
    { "Reverb", &reverbFx, 20.0f, false },
};

std::vector<PlayPosition> oddTransports()
{
    std::vector<PlayPosition> out;
    for (double bpm : { 0.0, std::numeric_limits<double>::quiet_NaN(), 999.0, -30.0, 1.0e-6, std::numeric_limits<double>::infinity() })
    {
        PlayPosition p;
        p.bpm = bpm;
        p.isPlaying = true;
        p.ppqPosition = 3.5;
        p.timeSigNumerator = 7;
        // The zero denominator is paired with 999 BPM alone; NaN compares unequal to everything,
        // so it gets 7/16 like the rest.
        p.timeSigDenominator = bpm == 999.0 ? 0 : 16;
        out.push_back (p);
    }
    return out;
}
} // namespace

TEST (EffectRobustness, FiniteAndBoundedAtCornersRatesAndTransports)
{
    for (const auto& e : entries)
        EXPECT_TRUE (checks::staysFiniteAndBounded (*e.effect, e.bound, { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })) << e.name;
}

TEST (EffectRobustness, SyncedDelaysSurviveOddTempiAtEveryRate)
{
    for (const auto* e : { &pingpongFx, &tapDelayFx })
        for (double rate : { 22050.0, 192000.0, 384000.0 })
            for (const auto& position : oddTransports())
                for (float time : { 0.0f, 1.0f })
                {
                    Settings s { { 1, 1.0f } };
                    // Parameter 0 stays as the rig left it. Indices 2, 3, 10 and 17 take the
                    // varying value, 0 or 1, and the others sit at their maximum. One list serves
                    // both effects, since the loop ends at the effect's own row count.
                    for (int k = 2; k < (int) rowsOf (*e).rows.size(); ++k)
                        s.push_back ({ k, k == 2 || k == 3 || k == 10 || k == 17 ? time : 1.0f });
                    Rig rig (*e, s, rate);
                    auto l = gvn::test::uniformNoise (3000, 8, 0.9f), r = gvn::test::uniformNoise (3000, 9, 0.9f);
                    rig.run (l, r, position);
                    // The limit of 200 is the one both delays have in the table. A failed ASSERT
                    // ends the whole test, so the message names effect, rate, tempo and sample.
                    for (size_t i = 0; i < l.size(); ++i)
                        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]) && std::abs (l[i]) < 200.0f)
                            << rowsOf (*e).prefix << " at " << rate << " Hz, bpm " << position.bpm << ", sample " << i;
                    EXPECT_FALSE (rig.effect->param (3).textFunction ({ 0.5f, 1 }).isEmpty());
                }
}

TEST (EffectRobustness, ProcessAllocatesNothingAndResetClears)
{
    for (const auto& e : entries)
    {
        EXPECT_TRUE (checks::processAllocatesNothing (*e.effect)) << e.name;
        if (e.resetClears)
        {
            // Skipped for the Compressor, Utility and reverb, whose reset keeps or jumps part of
            // the state by design.
            EXPECT_TRUE (checks::resetClearsTheState (*e.effect)) << e.name;
        }
    }
}

TEST (EffectRobustness, LeavingAndRejoiningTheChainLeavesNoTraceInTheSound)
{
    // Covers every row, including those whose reset keeps state: leaving the chain is a different
    // path from reset.
    for (const auto& e : entries)
        EXPECT_TRUE (checks::releaseAndPrepareLeaveNoTrace (*e.effect)) << e.name;
}

TEST (EffectRobustness, ZeroLengthBlocksAndSilenceStayQuiet)
{
    for (const auto& e : entries)
    {
        Rig rig (*e.effect, {});
        std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
        float* channels[2] { l.data(), r.data() };
        // The empty block comes before any sound, when the effect has been prepared but has not
        // yet rendered.
        rig.effect->process (channels, 0, rig.host.getScratch(), {});
        rig.run (l, r);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << e.name << " sample " << i;
    }
}

TEST (EffectRobustness, EveryEffectRunsThroughTheChain)
{
    for (const auto& e : entries)
    {
        // Here the effect runs inside a host with 512-sample blocks instead of being rendered
        // alone. It is added before the host is prepared and put into the chain after that.
        RackTestHost host;
        auto* fx = host.addEffect (e.effect->make(), 1);
        host.prepareHost (44100.0, 512);
        host.getChain().insertEffect (fx->getTypeID(), 0);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            // The sample index runs on across blocks, so the sine has no jumps at block borders.
            // Twenty blocks make 10240 samples, about 0.23 s.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (i + 512 * block)));
            host.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << e.name;
        }
        const auto* row = findRackEffectType (fx->getTypeID());
        // Must stop the test on null, because row is dereferenced just below.
        ASSERT_NE (row, nullptr) << e.name;
        EXPECT_STREQ (fx->getName(), e.name);
        EXPECT_STREQ (row->displayName, e.name);
        EXPECT_EQ (fx->getNumParams(), (int) rowsOf (*e.effect).rows.size());
    }
}
