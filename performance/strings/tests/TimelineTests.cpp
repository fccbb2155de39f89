// The pluck timeline on its own: due order, predecessors, stop records, overtaking strums,
// stopping a strum and the legato memory, with a manager that records what falls due.
#include "../StrPluckTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Due
{
    std::string what;   // "pluck" or "stop"
    std::int64_t serial;
    std::int64_t previous;   // serial of the previous pluck, -1 none
    EngineTime time;
    int kind;
};

class RecordingManager final : public StrPluckTimeline::Manager
{
public:
    void onPluckDue (StrPluckTimeline&, StrPluck* previous, StrPluck& p) noexcept override
    {
        seen.push_back ({ "pluck", p.serial, previous != nullptr ? previous->serial : -1, p.startTime, 0 });
        p.voiceId = sounding ? 7 : -1;
    }
    void onStopDue (StrPluckTimeline&, StrPluck& p, EngineTime t, int kind) noexcept override
    {
        seen.push_back ({ "stop", p.serial, -1, t, kind });
    }

    std::vector<Due> seen;
    bool sounding = true;
};

/** A strum whose plucks are placed by the test. */
class FixedStrum final : public StrPluckTimeline::StrPluckStrumming
{
public:
    explicit FixedStrum (ParamPackage* pp) : package (pp) {}

    StrPluck& add (int string, int fret, EngineTime start)
    {
        auto* p = new StrPluck (0, start, string, fret, package.get());
        p->strumItemFlag = plucks.empty() ? 1 : 0;
        plucks.push_back (p);
        return *p;
    }

    bool run() noexcept override
    {
        for (auto* p : plucks)
            strumList.append (*p);
        return true;
    }

    ParamPackage::Ptr package;
    std::vector<StrPluck*> plucks;
};

class TimelineTest : public ::testing::Test
{
protected:
    TimelineTest() { timeline.reset (rate); }

    StrPluckTimeline::Serials schedule (std::initializer_list<std::tuple<int, int, EngineTime>> notes, ParamPackage* pp = nullptr)
    {
        FixedStrum strum (pp != nullptr ? pp : package.get());
        for (auto [s, f, t] : notes)
            strum.add (s, f, t);
        StrPluckTimeline::Serials serials {};
        timeline.schedule (strum, serials);
        return serials;
    }

    /** String s's records as "start:serial" (stop records "stop@start:serial"). */
    std::string listOf (int s)
    {
        std::string text;
        for (auto& r : const_cast<StrPluck::Node0&> (timeline.stringList (s)))
            text += (r.isStop() ? "stop@" : "") + std::to_string (r.startTime) + ":" + std::to_string (r.serial) + " ";
        return text;
    }

    static constexpr double rate = 48000.0;
    ParamPackage::Ptr package { new ParamPackage() };
    RecordingManager manager;
    StrPluckTimeline timeline { manager };
};
} // namespace

TEST_F (TimelineTest, HandsOverBeforeTheBlockEndAndPassesThePredecessor)
{
    const auto a = schedule ({ { 3, 2, 100 } });
    const auto b = schedule ({ { 3, 4, 200 } });

    timeline.advance (100); // due exactly at t: not yet
    EXPECT_TRUE (manager.seen.empty());

    timeline.advance (201);
    ASSERT_EQ (manager.seen.size(), 2u);
    EXPECT_EQ (manager.seen[0].previous, -1);
    EXPECT_EQ (manager.seen[1].serial, b[3]);
    EXPECT_EQ (manager.seen[1].previous, a[3]);
    // The first was deleted after the second's call; the second stays as the next one's predecessor.
    EXPECT_EQ (timeline.stringList (3).countNodes(), 1);
    EXPECT_EQ (timeline.processedTime(), 201);

    timeline.advance (500); // handed over once only
    EXPECT_EQ (manager.seen.size(), 2u);
}

TEST_F (TimelineTest, OneLongBlockHandsOverInTheOrderOfManyShortOnes)
{
    // Two strums, a stop and a later pluck spread over four strings, with equal times across
    // strings. Whatever the block size, the manager must see the same sequence: by time, the
    // lower string first on equal times, a string's own records in list order.
    auto play = [this] (std::vector<EngineTime> blockEnds) {
        timeline.reset (rate);
        manager.seen.clear();
        const auto first = schedule ({ { 6, 0, 300 }, { 5, 2, 310 }, { 4, 2, 320 }, { 3, 1, 330 } });
        const auto second = schedule ({ { 6, 3, 700 }, { 2, 0, 700 }, { 5, 5, 690 } });
        schedule ({ { 1, 0, 710 } });
        timeline.stop (second, 900, 2);
        std::vector<std::string> order;
        for (auto end : blockEnds)
        {
            timeline.advance (end);
            for (; order.size() < manager.seen.size();)
            {
                const auto& d = manager.seen[order.size()];
                order.push_back (d.what + "@" + std::to_string (d.time) + ":" + std::to_string (d.serial - first[6]));
            }
        }
        return order;
    };

    std::vector<EngineTime> everySample;
    for (EngineTime t = 1; t <= 1000; ++t)
        everySample.push_back (t);
    const auto reference = play (everySample);
    ASSERT_EQ (reference.size(), 11u);
    EXPECT_EQ (reference.front().rfind ("pluck@300:", 0), 0u);
    EXPECT_EQ (reference.back().rfind ("stop@900:", 0), 0u);
    EXPECT_EQ (play ({ 1000 }), reference);
    EXPECT_EQ (play ({ 315, 1000 }), reference);
    EXPECT_EQ (play ({ 64, 128, 692, 701, 1000 }), reference);
}

TEST (TimelinePair, TwoGuitarsAreInterleavedByTime)
{
    RecordingManager manager;
    StrPluckTimeline first { manager }, second { manager };
    ParamPackage::Ptr package { new ParamPackage() };
    auto place = [&] (StrPluckTimeline& t, int string, EngineTime start) {
        FixedStrum strum (package.get());
        strum.add (string, 0, start);
        StrPluckTimeline::Serials serials {};
        t.schedule (strum, serials);
        return serials[(size_t) string];
    };
    const auto a = place (first, 6, 100);
    const auto b = place (second, 6, 50);
    const auto c = place (second, 2, 100);
    const auto d = place (first, 1, 120);

    StrPluckTimeline::advance (first, second, 1000);
    std::vector<std::int64_t> serials;
    for (const auto& due : manager.seen)
        serials.push_back (due.serial);
    // By time; on equal times the first guitar goes first.
    EXPECT_EQ (serials, (std::vector<std::int64_t> { b, a, c, d }));
    EXPECT_EQ (first.processedTime(), 1000);
    EXPECT_EQ (second.processedTime(), 1000);
}

TEST_F (TimelineTest, PredecessorWhoseVoiceEndedIsDroppedFirst)
{
    schedule ({ { 2, 0, 10 } });
    timeline.advance (20);
    timeline.latestOn (2)->onVoiceStop();
    schedule ({ { 2, 3, 30 } });
    timeline.advance (40);
    ASSERT_EQ (manager.seen.size(), 2u);
    EXPECT_EQ (manager.seen[1].previous, -1);
    EXPECT_EQ (timeline.stringList (2).countNodes(), 1);
}

TEST_F (TimelineTest, StopRecordEndsItsPluckAndLeavesTheNextWithoutPredecessor)
{
    const auto a = schedule ({ { 5, 3, 100 } });
    timeline.stop (a, 300, 4);
    EXPECT_EQ (listOf (5), "100:" + std::to_string (a[5]) + " stop@300:" + std::to_string (a[5]) + " ");

    timeline.advance (400);
    ASSERT_EQ (manager.seen.size(), 2u);
    EXPECT_EQ (manager.seen[1].what, "stop");
    EXPECT_EQ (manager.seen[1].time, 300);
    EXPECT_EQ (manager.seen[1].kind, 1); // kind 4 is stored as 1 with the variant flag
    EXPECT_EQ (timeline.stringList (5).countNodes(), 1);
    EXPECT_EQ (timeline.latestOn (5)->stoppedStart, 100);
    EXPECT_EQ (timeline.latestOn (5)->voiceId, -2);

    schedule ({ { 5, 5, 500 } });
    timeline.advance (600);
    EXPECT_EQ (manager.seen.back().previous, -1);
}

TEST_F (TimelineTest, StopRecordWithoutPredecessorEndsNothing)
{
    // A stop whose pluck went away with a cancelled strum has nobody to end.
    auto* lone = new StrPluck (50, 999, 1);
    StrPluck::Node0::insertBefore (const_cast<StrPluck::Node0*> (&timeline.stringList (4)), lone);
    timeline.advance (100);
    EXPECT_TRUE (manager.seen.empty());
    EXPECT_EQ (lone->due, 1);
    EXPECT_EQ (lone->voiceId, -2);
}

TEST_F (TimelineTest, NewStrumCancelsWhatItOvertakes)
{
    // An older strum on strings 6, 5, 4 at 100, 200, 300 and a string-3 pluck at 500.
    const auto old = schedule ({ { 6, 0, 100 }, { 5, 0, 200 }, { 4, 0, 300 }, { 3, 0, 500 } });
    timeline.advance (150);   // string 6 sounds

    // The new strum's latest pluck starts at 250: everything after 250 goes; the old string-5 pluck
    // at 200 stays; string 4 had only the cancelled pluck, so no stop; string 6 is replaced at 160.
    const auto fresh = schedule ({ { 6, 2, 160 }, { 3, 2, 250 } });

    EXPECT_EQ (listOf (4), "");
    EXPECT_EQ (listOf (5), "200:" + std::to_string (old[5]) + " ");
    EXPECT_EQ (listOf (6), "100:" + std::to_string (old[6]) + " 160:" + std::to_string (fresh[6]) + " ");
    EXPECT_EQ (listOf (3), "250:" + std::to_string (fresh[3]) + " ");

    // A pluck of an older strum at exactly z goes too. The new strum's own pluck on that string
    // starts earlier and takes the string over from the pluck before it, so no stop is left
    // behind to end the new pluck.
    timeline.advance (1000);
    const auto a = schedule ({ { 1, 0, 1100 } });
    timeline.advance (1200);
    const auto old2 = schedule ({ { 1, 3, 1300 }, { 2, 0, 1290 } });
    const auto b = schedule ({ { 2, 5, 1300 }, { 1, 7, 1250 } });   // latest at 1300
    (void) old2;
    EXPECT_EQ (listOf (1), "1100:" + std::to_string (a[1]) + " 1250:" + std::to_string (b[1]) + " ");
    timeline.advance (2000);
    EXPECT_EQ (manager.seen.back().serial, b[2]);
    EXPECT_EQ (manager.seen.back().previous, old2[2]);
}

TEST_F (TimelineTest, StoppingAStrum)
{
    // All started: one stop record per string.
    const auto a = schedule ({ { 7, 0, 100 }, { 6, 2, 150 } });
    timeline.advance (200);
    timeline.stop (a, 300, 2);
    EXPECT_NE (listOf (7).find ("stop@300"), std::string::npos);
    EXPECT_NE (listOf (6).find ("stop@300"), std::string::npos);

    // A pluck that has not started when the stop comes is cancelled instead; the one before it
    // on the string is ended at the stop time, and plucks of the strum that start before the stop
    // keep sounding until their own stop.
    timeline.advance (1000);
    const auto b = schedule ({ { 7, 3, 1100 }, { 6, 5, 1200 }, { 5, 5, 1400 } });
    timeline.stop (b, 1300, 1);
    EXPECT_EQ (listOf (5), "");
    EXPECT_NE (listOf (6).find ("1200:" + std::to_string (b[6]) + " stop@1300"), std::string::npos) << listOf (6);
    EXPECT_NE (listOf (7).find ("1100:" + std::to_string (b[7]) + " stop@1300"), std::string::npos) << listOf (7);

    // A stop for serials that are no longer the latest does nothing.
    const auto before = listOf (7);
    timeline.stop (a, 1500, 1);
    EXPECT_EQ (listOf (7), before);
}

TEST_F (TimelineTest, ResetDeletesEverythingPending)
{
    schedule ({ { 1, 0, 100 }, { 2, 0, 200 } });
    timeline.reset (rate);
    EXPECT_EQ (timeline.countRecords(), 0);
    timeline.advance (1000);
    EXPECT_TRUE (manager.seen.empty());
}

TEST_F (TimelineTest, LegatoMemoryAndBreaks)
{
    struct Case
    {
        bool legato;
        double gapMs;
        int expectedBreak;
    };
    const Case cases[] = {
        { true, 400.0, 0 },    // strums close together keep the string memories moving
        { true, 600.0, 1 },    // a legato break
        { false, 999.0, 0 },
        { false, 1000.0, 1 },  // a string left alone for a second starts afresh
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        timeline.reset (rate);
        ParamPackage::Ptr pp (new ParamPackage());
        pp->setSwitch (PackageSwitch::legatoMode, c.legato);
        const auto first = (EngineTime) (rate * 2.0);
        schedule ({ { 4, 2, first } }, pp.get());
        const auto second = first + (EngineTime) (c.gapMs * rate / 1000.0);
        const auto memoryBefore = timeline.stringMemory (4);
        schedule ({ { 4, 5, second } }, pp.get());
        auto* p = timeline.latestOn (4);
        EXPECT_EQ (p->breakFlag, c.expectedBreak);
        EXPECT_EQ (timeline.stringMemory (4), c.expectedBreak == 0 ? StringFret (4, 5) : memoryBefore);
        EXPECT_EQ (p->previousPosition.string, 4);   // first pluck of its strum: the previous strum's position
    }
}
