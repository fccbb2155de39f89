// The articulation a pluck gets when it falls due, and the release handed to the pluck before it.
#include "StringsRig.h"

#include <gtest/gtest.h>

namespace
{
// What the latest onStopPluck call passed on. Each call overwrites the one before, and a time of
// -1 means that none has come yet.
struct Handover
{
    HPerf release;
    HPerf following;
    EngineTime time = -1;
};

// Calls the string side's due and stop entry points directly, with hand-made plucks and times in
// samples, so no engine or MIDI is involved. The plucks share one package, and a test changes its
// fields between plucks to choose the next articulation.
class ArticulationTest : public ::testing::Test
{
protected:
    ArticulationTest()
    {
        out.onPlayPluck = [] (StrPluck*, StrPluck& p) { return stringstest::playedPerfOf (p); };
        out.onStopPluck = [this] (StrPluck&, HPerf r, HPerf f, EngineTime t, StrPluck*) { handover = { r, f, t }; };
        // At 48000 Hz one millisecond is 48 samples, which the start times in the speed test rely
        // on.
        strings.prepare (48000.0);
        pp->mutingSwitch = 2;
        pp->pluckMode = 1;
        pp->technique = 0;
        pp->softThreshold = 98;
    }

    /** A pluck on `string` at `fret`, due at `start`, as a strum would make it. */
    StrPluck* pluck (int string, int fret, EngineTime start, int velocity = 100)
    {
        auto* p = new StrPluck (0, start, string, fret, pp.get());
        p->velocity = (std::int8_t) velocity;
        // Only a starting value: onPluckDue sets it again from the velocity, as the speed test
        // shows with 0 for velocity 99 and 1 for 50.
        p->solo = 1;
        p->guitarFlag = 1;
        p->firstShift = 0;
        // The fixture owns the pluck until the test ends, so a pluck can safely be passed as the
        // previous one of a later pluck.
        owned.emplace_back (p);
        return p;
    }

    /** The articulation of `p` after `q`; returns its name. */
    std::string due (StrPluck* q, StrPluck& p)
    {
        strings.onPluckDue (strings.timeline (0), q, p);
        return HPerfNames::nameOf (HPerf (p.playedSet));
    }

    // Declared before strings, which is constructed with a reference to it and must be destroyed
    // first.
    enginetest::RecordingOutput out;
    GuitarStrings strings { out };
    ParamPackage::Ptr pp { new ParamPackage() };
    std::vector<std::unique_ptr<StrPluck>> owned;
    Handover handover;
};
} // namespace

TEST_F (ArticulationTest, TransitionCodes)
{
    struct Case
    {
        const char* name;
        int muting, pluckMode, slide, velocity;
        int fromFret, toFret;   // on string 3; fromFret -1: no previous pluck
        int technique, motion;
    };
    // Neighbouring rows differ in little, to pin down one choice each. The same slide from fret 5
    // to 8 gives motion 9 at velocity 100 and 27 at 120; with muting switch 0, velocities 127, 120
    // and 100 give techniques 6, 5 and 4.
    const Case cases[] = {
        { "repeated note", 2, 1, 0, 100, 5, 5, 3, 30 },
        { "first pluck, no previous position", 2, 1, 0, 100, -1, 5, 3, 1 },
        { "slide up 3", 2, 1, 1, 100, 5, 8, 3, 9 },
        { "loud slide up 3", 2, 1, 1, 120, 5, 8, 3, 27 },
        { "slide down 7+", 2, 1, 1, 100, 12, 2, 3, 6 },
        { "hammer-on 1", 2, 2, 0, 100, 5, 6, 3, 12 },
        { "hammer-on 3", 2, 2, 0, 100, 5, 8, 3, 13 },
        { "pull-off 1", 2, 2, 0, 100, 6, 5, 3, 18 },
        { "pull-off 3", 2, 2, 0, 100, 8, 5, 3, 19 },
        { "palm mute, loudest", 0, 1, 0, 127, -1, 5, 6, 1 },
        { "palm mute, loud", 0, 1, 0, 120, -1, 5, 5, 1 },
        { "palm mute, soft", 0, 1, 0, 100, -1, 5, 4, 1 },
        { "half mute, fresh", 1, 1, 0, 100, -1, 5, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pp->mutingSwitch = (std::uint8_t) c.muting;
        pp->pluckMode = c.pluckMode;
        pp->slideFlag = c.slide;
        // Stays null for a fromFret of -1, which is how onPluckDue is told that nothing was played
        // before.
        StrPluck* q = nullptr;
        if (c.fromFret >= 0)
        {
            q = pluck (3, c.fromFret, 1000);
            // The previous pluck gets its own articulation first, since the one after it is judged
            // against a pluck already played.
            due (nullptr, *q);
        }
        auto* p = pluck (3, c.toFret, 5000, c.velocity);
        due (q, *p);
        EXPECT_EQ (p->technique, c.technique);
        EXPECT_EQ (p->motion, c.motion);
    }
}

TEST_F (ArticulationTest, LegatoHandoverCarriesTheReleaseOfThePreviousPluck)
{
    auto* q = pluck (2, 5, 1000);
    due (nullptr, *q);
    // Set after q's own articulation was chosen, so that the expected release must carry this flag
    // in bit 10.
    q->slow = 1;
    auto* p = pluck (2, 5, 2000);
    due (q, *p);
    // Stops the test here if the repeated note was not recognised, because the release values
    // below depend on it.
    ASSERT_EQ (p->motion, 30);
    // Both attacks are 3 (neither picked hard): release technique 3, motion 34 (same note).
    EXPECT_EQ (q->releaseTechnique, 3);
    EXPECT_EQ (q->releaseMotion, 34);
    // The set is packed as slow in bit 10, motion from bit 4, solo in bit 3 and technique in the
    // low three bits. With q at velocity 100 solo is 0, giving 1024 + 544 + 3 = 1571.
    EXPECT_EQ (handover.release.value, (1 << 10) | (34 << 4) | (q->solo << 3) | 3);
    EXPECT_EQ (handover.following.value, p->playedSet);
    EXPECT_EQ (handover.time, 2000);

    // A palm-muted accent replaces without a legato release.
    pp->mutingSwitch = 0;
    // Here p takes the role of the previous pluck: its release motion is 33 and the release handed
    // over is empty.
    auto* r = pluck (2, 7, 3000, 127);
    due (p, *r);
    EXPECT_EQ (p->releaseMotion, 33);
    EXPECT_TRUE (handover.release.isEmpty());
}

TEST_F (ArticulationTest, SpeedAndSoftFlag)
{
    pp->speedMs = 1000.0f;
    pp->isFast = 0;
    auto* q = pluck (4, 0, 48000);
    due (nullptr, *q);
    auto* p = pluck (4, 2, 48000 + 480, 99);   // 10 ms later, under the 20 ms gap
    due (q, *p);
    EXPECT_FLOAT_EQ (p->FastSpeedManager::HPerfPrompt::speedMs, 10.0f);
    EXPECT_EQ (p->slow, 1);   // under the gap: prompt value 0
    EXPECT_EQ (p->solo, 0);   // velocity 99 is at or above "sofer thr." 98
    EXPECT_EQ (p->downFlag, 0);

    // Starts 47520 samples, or 990 ms, after p, so it is well over the gap; velocity 50 is under
    // the threshold of 98 and turns solo on.
    auto* r = pluck (4, 2, 48000 + 48000, 50);
    due (p, *r);
    EXPECT_EQ (r->slow, 0);
    EXPECT_EQ (r->solo, 1);
}

TEST_F (ArticulationTest, StopDueChoosesTheReleaseSet)
{
    auto* p = pluck (1, 0, 100);
    due (nullptr, *p);
    // Replaces the set chosen by onPluckDue, so the stop has to pick its release from the set
    // recorded as played.
    p->playedSet = HPerfNames::special ("pinchharm").value;
    strings.onStopDue (strings.timeline (0), *p, 900, 2);
    EXPECT_EQ (handover.release.value, 1603);
    // A stop has no pluck after it, so the following set is empty.
    EXPECT_TRUE (handover.following.isEmpty());
    EXPECT_EQ (handover.time, 900);
}
