/*
 * Checks how BlockTransport moves a host position on by the frames already run, leaves unusable
 * fields alone and fills in missing ones, both on its own and through the chain, where a probe
 * effect records the position it was given. At 48 kHz and 120 bpm a quarter note lasts 24000
 * frames, so one frame is 2 / 48000 quarter notes, the factor used in the expected values.
 */
#include "RackTestEffects.h"

#include <gtest/gtest.h>

using namespace racktest;

namespace
{
// A playing 4/4 position whose bar start stays at 8 whatever `ppq` is: 11.99 lies just before that
// bar's end at 12. The 480000 samples and 10 seconds agree at 48 kHz, the rate the tests use.
PlayPosition playingAt (double ppq, double bpm = 120.0)
{
    PlayPosition p;
    p.bpm = bpm;
    p.ppqPosition = ppq;
    p.ppqPositionOfLastBarStart = 8.0;
    p.timeInSamples = 480000;
    p.timeInSeconds = 10.0;
    p.timeSigNumerator = 4;
    p.timeSigDenominator = 4;
    p.isPlaying = true;
    return p;
}
} // namespace

TEST (BlockTransport, AdvancesTimePpqAndBarStartByTheFramesAlreadyProcessed)
{
    BlockTransport transport;
    transport.beginHostBlock (playingAt (11.99));

    EXPECT_EQ (transport.current (48000.0).ppqPosition, 11.99);
    transport.advance (480);   // 10 ms at 120 bpm = 0.02 quarter notes
    const auto& p = transport.current (48000.0);
    EXPECT_NEAR (p.ppqPosition, 12.01, 1.0e-12);
    EXPECT_EQ (p.timeInSamples, 480480);
    EXPECT_NEAR (p.timeInSeconds, 10.01, 1.0e-12);
    EXPECT_EQ (p.ppqPositionOfLastBarStart, 12.0);   // crossed into the next 4/4 bar

    // A new host block starts from its own position.
    transport.beginHostBlock (playingAt (20.0));
    EXPECT_EQ (transport.current (48000.0).ppqPosition, 20.0);
}

TEST (BlockTransport, StoppedOrUnusablePositionsPassUnchanged)
{
    // Each case spoils one field of an otherwise usable playing position.
    const struct { const char* what; PlayPosition position; } cases[] {
        { "stopped", [] { auto p = playingAt (3.0); p.isPlaying = false; return p; }() },
        { "zero tempo", [] { auto p = playingAt (3.0); p.bpm = 0.0; return p; }() },
        { "NaN ppq", [] { auto p = playingAt (std::numeric_limits<double>::quiet_NaN()); return p; }() },
        { "meter 0", [] { auto p = playingAt (3.0); p.timeSigDenominator = 0; return p; }() },
    };

    for (const auto& c : cases)
    {
        BlockTransport transport;
        transport.beginHostBlock (c.position);
        // 4800 frames are 0.2 quarter notes at 120 bpm, so a position that did move would show it
        // clearly.
        transport.advance (4800);
        const auto& p = transport.current (48000.0);
        if (! c.position.isPlaying)
        {
            EXPECT_EQ (p.timeInSamples, c.position.timeInSamples) << c.what;
        }
        // The zero tempo and NaN cases come here: without a tempo or a finite start there is no
        // new ppq to work out.
        if (c.position.bpm <= 0.0 || ! std::isfinite (c.position.ppqPosition))
        {
            // NaN never compares equal to itself, so the NaN case needs the second test.
            EXPECT_TRUE (p.ppqPosition == c.position.ppqPosition || (std::isnan (p.ppqPosition) && std::isnan (c.position.ppqPosition))) << c.what;
        }
        EXPECT_EQ (p.ppqPositionOfLastBarStart, c.position.ppqPositionOfLastBarStart) << c.what;
    }
}

TEST (BlockTransport, EffectsSeeTheSamePositionsWhateverTheHostBlockSize)
{
    // One host block of 512 frames and 32 host blocks of 16 frames hand the effect the same
    // position at every internal block.
    auto ppqsFor = [] (int hostBlock)
    {
        // Each run builds its own host, so no transport state carries over from one block size to
        // the other.
        RackTestHost host;
        auto* fx = static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (123483), probeTable (*findRackEffectType (123483))));
        host.prepareHost (48000.0, 512);
        host.getChain().insertEffect (123483, 0);

        std::vector<double> seen;
        std::vector<float> l (512), r (512);
        for (int start = 0; start < 512; start += hostBlock)
        {
            auto position = playingAt (1.0 + start * 2.0 / 48000.0);
            position.timeInSamples = start;
            // With 512-frame host blocks this happens once and the other 31 positions come from
            // the transport's own advance; with 16-frame blocks every position comes straight from
            // the host.
            host.getChain().beginHostBlock (position);
            for (int k = start; k < start + hostBlock; k += 16)
            {
                host.getChain().process (l.data() + k, r.data() + k, nullptr, nullptr, 16, host.getScratch(), false, position);
                seen.push_back (fx->lastPpq);
            }
        }
        return seen;
    };

    const auto big = ppqsFor (512);
    const auto small = ppqsFor (16);
    ASSERT_EQ (big.size(), 32u);
    ASSERT_EQ (small.size(), 32u);
    for (size_t i = 0; i < big.size(); ++i)
        EXPECT_NEAR (big[i], small[i], 1.0e-12) << i;
    // The last of the 32 internal blocks starts at frame 31 x 16 = 496.
    EXPECT_NEAR (big[31], 1.0 + 496 * 2.0 / 48000.0, 1.0e-12);
}

TEST (BlockTransport, ChainFollowsANewHostPositionWithoutBeginHostBlock)
{
    RackTestHost host;
    auto* fx = static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (123483), probeTable (*findRackEffectType (123483))));
    host.prepareHost (48000.0, 512);
    host.getChain().insertEffect (123483, 0);

    std::vector<float> l (16), r (16);
    auto position = playingAt (4.0);
    // An unchanged position counts as the same host block going on, so the third call sees the
    // first two calls' 32 frames added.
    for (int k = 0; k < 3; ++k)
        host.getChain().process (l.data(), r.data(), nullptr, nullptr, 16, host.getScratch(), false, position);
    EXPECT_NEAR (fx->lastPpq, 4.0 + 32 * 2.0 / 48000.0, 1.0e-12);

    // A different position starts a new block: the probe must see exactly 8.0, with none of the 48
    // earlier frames added.
    position = playingAt (8.0);
    host.getChain().process (l.data(), r.data(), nullptr, nullptr, 16, host.getScratch(), false, position);
    EXPECT_EQ (fx->lastPpq, 8.0);
}

TEST (BlockTransport, HostAnswersBecomeThePositionCopyWithDefaultsForMissingFields)
{
    // An empty answer, as from a host that gives no position, becomes a stopped transport at 120
    // bpm in 4/4.
    const auto none = BlockTransport::fromHost ({});
    EXPECT_EQ (none.bpm, 120.0);
    EXPECT_EQ (none.timeSigNumerator, 4);
    EXPECT_EQ (none.timeSigDenominator, 4);
    EXPECT_FALSE (none.isPlaying);

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    // Tempo, meter and bar start are left unset, so the defaults must fill them without disturbing
    // the fields that are given.
    info.setPpqPosition (17.5);
    info.setTimeInSamples (96000);
    const auto partial = BlockTransport::fromHost (info);
    EXPECT_EQ (partial.bpm, 120.0);   // no tempo given
    EXPECT_EQ (partial.ppqPosition, 17.5);
    EXPECT_EQ (partial.timeInSamples, 96000);
    EXPECT_EQ (partial.ppqPositionOfLastBarStart, 0.0);
    EXPECT_TRUE (partial.isPlaying);

    info.setBpm (93.0);
    // Both numbers of 7/8 differ from the default 4/4, so a default left in either field would
    // fail the checks.
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    const auto full = BlockTransport::fromHost (info);
    EXPECT_EQ (full.bpm, 93.0);
    EXPECT_EQ (full.timeSigNumerator, 7);
    EXPECT_EQ (full.timeSigDenominator, 8);
}
