#include "ModTestSupport.h"

#include "shared/TempoSyncedLfo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace EffectRack;
using namespace EffectRack::modtest;

namespace
{
constexpr double rate = 48000.0;

/** Renders `seconds` of the step's sine in 16-frame blocks (aligning at every block while the
    position plays, the position advanced per block) and returns the frequency measured from the
    interpolated upward crossings of 0.5. */
double measuredRate (pedals::TempoSyncedLfo& lfo, float freeRate, bool sync, PlayPosition position, double seconds)
{
    const int total = (int) (seconds * rate);
    alignas (16) float block[16];
    double first = -1, last = -1;
    int crossings = 0;
    float previous = 0.5f;
    for (int start = 0; start < total; start += 16)
    {
        const float r = lfo.beginBlock (freeRate, sync, position);
        lfo.render (block, 16, 0, r, rate);
        for (int i = 0; i < 16; ++i)
        {
            if (start + i > 0 && previous < 0.5f && block[i] >= 0.5f)
            {
                const double t = start + i - 1 + (0.5 - previous) / (block[i] - previous);
                if (first < 0)
                    first = t;
                last = t;
                ++crossings;
            }
            previous = block[i];
        }
        if (position.isPlaying)
        {
            position.timeInSeconds += 16 / rate;
            position.ppqPosition += 16 / rate * position.bpm / 60.0;
        }
    }
    return crossings > 1 ? (crossings - 1) / ((last - first) / rate) : 0.0;
}
} // namespace

TEST (TempoSyncedLfo, MeasuredRatesAndSyncedNoteValuesAtSeveralTempos)
{
    struct Row { double bpm; float freeRate; bool sync; float beats; const char* label; };
    const Row rows[] {
        { 120.0, 2.0f, false, 0.0f, "2.00 Hz" },      // free: the rate itself
        { 120.0, 1.7f, true, 4.0f / 3.0f, "1/2 T" },  // 1.18 beats: 4/3 is nearer than 1
        { 140.0, 1.7f, true, 4.0f / 3.0f, "1/2 T" },  // 1.37 beats
        { 90.0, 3.0f, true, 0.5f, "1/8" },
        { 174.0, 5.0f, true, 0.5f, "1/8" },           // 0.58 beats: "1/8" (0.5) is nearer than "1/4 T" (0.667)
    };
    for (const auto& row : rows)
    {
        pedals::TempoSyncedLfo lfo;
        PlayPosition stopped;
        stopped.bpm = row.bpm;
        const double expected = row.sync ? row.bpm / 60.0 / row.beats : row.freeRate;
        EXPECT_NEAR (measuredRate (lfo, row.freeRate, row.sync, stopped, 12.0), expected, expected * 2e-3) << row.bpm << " " << row.freeRate;
        EXPECT_EQ (lfo.speedText (row.freeRate, row.sync), row.label);
        if (row.sync)
        {
            EXPECT_FLOAT_EQ (lfo.getLastTempo(), (float) row.bpm);
        }
    }
}

TEST (TempoSyncedLfo, SpeedZeroHoldsFreeAndTakesTheLongestNoteWhenSynced)
{
    pedals::TempoSyncedLfo lfo;
    EXPECT_EQ (lfo.speedText (0.0f, false), "0.00 Hz");
    EXPECT_EQ (lfo.speedText (0.0f, true), "8/1");        // 120 bpm before any synced block
    EXPECT_EQ (lfo.speedText (0.0423f, false), "0.04 Hz");

    lfo.setPhase (0.3f);
    alignas (16) float block[16];
    lfo.render (block, 16, 0, lfo.beginBlock (0.0f, false, {}), rate);
    EXPECT_FLOAT_EQ (lfo.getPhase(), 0.3f);

    PlayPosition stopped;
    stopped.bpm = 96.0;
    EXPECT_NEAR (lfo.beginBlock (0.0f, true, stopped), 96.0 / (60.0 * 32.0), 1e-6);
    for (float bad : { -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ (lfo.beginBlock (bad, false, {}), 0.0f);
}

TEST (TempoSyncedLfo, PhaseFollowsTheSongPositionWhilePlaying)
{
    struct Row { double ppq; int num, den; double cycleBeats; double phase; };
    const Row rows[] {
        { 17.25, 4, 4, 1.0, 0.25 },
        { 17.25, 4, 4, 8.0, 0.15625 },   // 17.25 / 8 = 2.156
        { 7.5, 6, 8, 2.0, 0.75 },        // bar of 3 beats: 2 whole bars + 1.5
        { 10.0, 7, 8, 4.0, 0.75 },       // 7/8 counts 3-beat bars: 2 whole bars from the time, 1 beat in
        { 0.0, 4, 4, 1.0, 0.0 },
    };
    for (const auto& row : rows)
    {
        auto position = playingAt (row.ppq, 120.0, row.num, row.den);
        if (row.num == 7)
        {
            position.ppqPositionOfLastBarStart = 9.0;
            position.timeInSeconds = 10.0 * 0.5;
        }
        const auto phase = pedals::hostLockedPhase (position, row.cycleBeats);
        ASSERT_TRUE (phase.has_value()) << row.ppq;
        EXPECT_NEAR (*phase, row.phase, 1e-5) << row.ppq << " " << row.num << "/" << row.den;
    }

    // Two blocks that start at the same song position start with the same phase.
    pedals::TempoSyncedLfo a, b;
    a.setPhase (0.9f);
    b.setPhase (0.1f);
    const auto at = playingAt (33.0 + 1.0 / 3.0, 133.0);
    a.beginBlock (2.0f, true, at);
    b.beginBlock (2.0f, true, at);
    EXPECT_EQ (a.getPhase(), b.getPhase());

    // Stopped: the synced rate, but the phase runs on from where it was.
    auto stopped = at;
    stopped.isPlaying = false;
    a.setPhase (0.42f);
    a.beginBlock (2.0f, true, stopped);
    EXPECT_EQ (a.getPhase(), 0.42f);
}

TEST (TempoSyncedLfo, PositionsThatCannotPlaceThePhaseLeaveIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row { const char* what; PlayPosition p; };
    std::vector<Row> rows;
    auto base = playingAt (5.5, 120.0);
    auto p = base; p.ppqPosition = nan; rows.push_back ({ "ppq NaN", p });
    p = base; p.bpm = 0.0; rows.push_back ({ "bpm 0", p });
    p = base; p.bpm = -30.0; rows.push_back ({ "bpm negative", p });
    p = base; p.bpm = inf; rows.push_back ({ "bpm infinite", p });
    p = base; p.timeSigDenominator = 0; rows.push_back ({ "denominator 0", p });
    p = base; p.timeSigNumerator = 3; p.timeSigDenominator = 16; rows.push_back ({ "bar under a quarter", p });
    p = base; p.timeInSeconds = nan; rows.push_back ({ "time NaN", p });

    for (const auto& row : rows)
    {
        EXPECT_FALSE (pedals::hostLockedPhase (row.p, 1.0).has_value()) << row.what;
        pedals::TempoSyncedLfo lfo;
        lfo.setPhase (0.625f);
        const float r = lfo.beginBlock (2.0f, true, row.p);
        EXPECT_EQ (lfo.getPhase(), 0.625f) << row.what;
        EXPECT_TRUE (std::isfinite (r) && r > 0.0f) << row.what;
    }

    // A far song position wraps the bar arithmetically (no loop) and stays in [0, 1).
    const auto far = pedals::hostLockedPhase (playingAt (4.0e15 + 3.0), 0.75);
    ASSERT_TRUE (far.has_value());
    EXPECT_GE (*far, 0.0f);
    EXPECT_LT (*far, 1.0f);
    // Before the song start (pre-roll) the phase still lies in [0, 1).
    const auto before = pedals::hostLockedPhase (playingAt (-1.25), 1.0);
    ASSERT_TRUE (before.has_value());
    EXPECT_NEAR (*before, 0.75f, 1e-5);
}

// The plug-in hands an effect the whole host block; the instrument hands it 16-frame blocks with
// the advanced position. Aligning at every call must give the same sound either way.
TEST (TempoSyncedLfo, SyncedPedalOverOneLongHostBlockMatchesSixteenFrameBlocks)
{
    for (const char* name : { "Chorus", "Tremolo" })
    {
        Pedal longBlocks (name), shortBlocks (name);
        for (auto* p : { &longBlocks, &shortBlocks })
        {
            p->set (1, 1.0f);   // Sync on
            p->set (3, 0.8f);   // a fast rate
        }
        const auto start = playingAt (13.37, 128.0);
        // A smooth input: the chorus delay swings over two thousand samples, so the rounding of a
        // phase summed over 512 samples against one set every 16 moves the tap by a fraction of a
        // sample. A repeated or jumping segment would differ by the signal's whole size.
        auto l1 = sine (512 * 8, 150.0, 48000.0), r1 = sine (512 * 8, 110.0, 48000.0);
        auto l2 = l1, r2 = r1;
        longBlocks.run (l1, r1, start, 512);
        shortBlocks.run (l2, r2, start, 16);
        double worst = 0;
        for (size_t i = 0; i < l1.size(); ++i)
            worst = std::max ({ worst, (double) std::abs (l1[i] - l2[i]), (double) std::abs (r1[i] - r2[i]) });
        EXPECT_LT (worst, 2e-3) << name;
    }
}
