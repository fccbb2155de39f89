// Key packages, delayed events and the note engine's whole-engine operations, driven through the
// real engine with recording doubles.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// Wrapping op in std::string makes this a comparison of text; a bare == on two C strings would
// compare addresses.
int countOps (const Rig& rig, const char* op)
{
    int n = 0;
    for (const auto& c : rig.out.calls)
        n += std::string (c.op) == op ? 1 : 0;
    return n;
}

// Returns the nth matching call, counted from 0 in recording order, or nullptr when there are
// fewer. The && leaves nth alone unless the op matches: with nth 1, the first match brings it to 0
// and the second is returned. The pointer leads into the recorder's own container, so use it
// before further blocks record more calls.
const Call* findOp (const Rig& rig, const char* op, int nth = 0)
{
    for (const auto& c : rig.out.calls)
        if (std::string (c.op) == op && nth-- == 0)
            return &c;
    return nullptr;
}
} // namespace

// Feeds insertKey directly, with no engine and no window. Once seven keys are stored, a new one
// must lie below the highest to get in: with 40 to 45 and 47 stored, 46 pushes out 47, while 47
// offered to 40 to 46 changes nothing. A repeated pitch takes no second place.
TEST (KeyStore, KeepsTheSevenLowestDistinctPitchKeysAscending)
{
    const struct
    {
        std::vector<int> keys;
        std::vector<int> store;
    } cases[] = {
        { { 60 }, { 60 } },
        { { 64, 60, 67, 60 }, { 60, 64, 67 } },
        { { 40, 41, 42, 43, 44, 45, 46, 47 }, { 40, 41, 42, 43, 44, 45, 46 } },     // an eighth above all is ignored
        { { 40, 41, 42, 43, 44, 45, 47, 46 }, { 40, 41, 42, 43, 44, 45, 46 } },     // one below the highest pushes it out
        { { 50, 51, 52, 53, 54, 55, 56, 33 }, { 33, 50, 51, 52, 53, 54, 55 } },
        { { 70, 60, 65, 60, 70 }, { 60, 65, 70 } },
    };

    for (const auto& c : cases)
    {
        MultiKeyPackage p (nullptr, 0);
        for (int k : c.keys)
            p.insertKey (k);
        std::vector<int> store;
        for (int i = 0; i < p.size(); ++i)
            store.push_back (p.keyAt (i));
        EXPECT_EQ (store, c.store) << ::testing::PrintToString (c.keys);
    }
}

TEST (KeyPackages, WindowRunsFromTheLatestKeyAndANewPackageStartsAfterItCloses)
{
    Rig rig; // W = 441 samples (10 ms)
    rig.noteOn (48, 100, 0);  // 64
    rig.noteOn (52, 100, 63); // 127, within the window of 48
    // Had the window run from the first key, the package would have closed at 64 + 441 = 505; the
    // key at 127 moves that to 568. Eight blocks bring the clock to 576, just past it.
    rig.blocks (8);           // closes at 127 + 441 = 568
    ASSERT_EQ (countOps (rig, "playPitched"), 1);
    EXPECT_EQ (findOp (rig, "playPitched")->time, 568);
    // The recorded code writes the keys in ascending order as decimal digits: 48 and 52 give 4852,
    // and a lone 40 stays 40.
    EXPECT_EQ (findOp (rig, "playPitched")->a, 4852);

    rig.noteOn (40, 100, 0); // after the close: a package of its own, 48 and 52 ring on
    rig.blocks (8);
    ASSERT_EQ (countOps (rig, "playPitched"), 2);
    EXPECT_EQ (findOp (rig, "playPitched", 1)->a, 40);
    EXPECT_EQ (countOps (rig, "stopPitched"), 0);
    EXPECT_EQ (rig.engine.countSounding(), 2);
}

TEST (KeyPackages, KeysBelowTheNeckAreDroppedUnlessDropTuningReachesThem)
{
    for (const bool drop : { false, true })
    {
        // In normal tuning 33 and 34 both lie below the neck, so the first pair plays nothing; in
        // the second pair 40 is enough for a sound. With dropA on, both pairs play.
        for (const auto& keys : { std::vector<int> { 33, 34 }, std::vector<int> { 33, 40 } })
        {
            Rig rig;
            if (drop)
            {
                rig.param (EngineParam::dropA, 1.0f, 0);
                // The parameter change gets a block of its own, so that the drop tuning is in
                // force before the first key arrives.
                rig.block();
            }
            for (int k : keys)
                rig.noteOn (k, 100, 0);
            rig.blocks (10);

            const bool plays = drop || keys[1] == 40;
            EXPECT_EQ (countOps (rig, "playPitched"), plays ? 1 : 0) << drop << keys[1];
            EXPECT_EQ (rig.engine.countSounding(), plays ? 1 : 0);
            // Whether the package played or was discarded, the engine must have finished
            // collecting into it.
            EXPECT_EQ (rig.engine.currentPackage(), nullptr);
        }
    }
}

TEST (KeyPackages, TheLastKeyThatJoinedDecidesBetweenNoiseAndPitch)
{
    {
        Rig rig;
        rig.noteOn (48, 100, 0);
        rig.noteOn (100, 95, 1);
        rig.blocks (10);
        EXPECT_EQ (countOps (rig, "playPitched"), 0);
        ASSERT_NE (findOp (rig, "playNoise"), nullptr);
        EXPECT_EQ (findOp (rig, "playNoise")->a, 100);
        EXPECT_EQ (findOp (rig, "playNoise")->b, 100) << "the highest velocity that joined";
        EXPECT_EQ (rig.strings.lastSource, 100) << "the noise's own humanisation processor";
    }
    {
        Rig rig;
        rig.noteOn (100, 100, 0);
        rig.noteOn (50, 100, 1);
        rig.blocks (10);
        EXPECT_EQ (countOps (rig, "playNoise"), 0);
        ASSERT_EQ (countOps (rig, "playPitched"), 1);
        EXPECT_EQ (findOp (rig, "playPitched")->a, 50) << "the non-pitch key never entered the store";
        EXPECT_EQ (findOp (rig, "playPitched")->b, PolyNoteEngine::playCodeNormal);
    }
}

TEST (KeyPackages, ClusterAndNoiseKeysPickTheirNoiseByVelocity)
{
    // Velocity picks one of three neighbouring noises: 1 and 90 give the lowest, 91 and 100 the
    // middle one, 121 and 127 the highest. The row of semitones draws on 60 to 62 and the wider
    // shape on 63 to 65, so the latter at velocity 91 gives 64. Keys 3 and 4 reach the same two
    // sets on their own, while 127 sounds as its own number.
    const struct
    {
        std::vector<int> keys;
        int velocity;
        int noise;
    } cases[] = {
        { { 60, 61, 62, 63 }, 100, 61 }, { { 60, 61, 62, 63 }, 121, 62 }, { { 60, 61, 62, 63 }, 90, 60 },
        { { 60, 62, 64, 65 }, 91, 64 },  { { 60, 62, 64, 65 }, 127, 65 }, { { 60, 62, 64, 65 }, 1, 63 },
        { { 3 }, 100, 61 },              { { 4 }, 121, 65 },              { { 127 }, 10, 127 },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        for (int k : c.keys)
            rig.noteOn (k, c.velocity, 0);
        rig.blocks (10);
        ASSERT_NE (findOp (rig, "playNoise"), nullptr) << c.keys[0] << " " << c.velocity;
        EXPECT_EQ (findOp (rig, "playNoise")->a, c.noise) << c.keys[0] << " " << c.velocity;
        EXPECT_EQ (countOps (rig, "playPitched"), 0);
    }
}

TEST (KeyPackages, NoiseWithDoublingStartsTwoVoicesAndStopsBoth)
{
    for (const bool doubling : { false, true })
    {
        Rig rig;
        rig.param (EngineParam::doubling, doubling ? 1.0f : 0.0f, 0);
        rig.noteOn (90, 100, 0); // 64
        rig.blocks (10);
        ASSERT_EQ (countOps (rig, "playNoise"), doubling ? 2 : 1);
        // The noise starts when its window closes, at 64 + 441.
        EXPECT_EQ (findOp (rig, "playNoise")->time, 505);
        EXPECT_EQ (findOp (rig, "playNoise")->c, 1) << "first guitar";
        if (doubling)
        {
            EXPECT_EQ (findOp (rig, "playNoise", 1)->time, 506) << "the second guitar's humanised time";
            EXPECT_EQ (findOp (rig, "playNoise", 1)->c, 0);
        }

        rig.noteOff (90, 0); // 704, note-off at 1145
        rig.blocks (10);
        // A stop is recorded for both voices even when only one was started; the missing one
        // carries -1 in b. A count of stops is therefore no count of voices.
        ASSERT_EQ (countOps (rig, "stopNoise"), 2);
        EXPECT_EQ (findOp (rig, "stopNoise")->time, 1145);
        EXPECT_EQ (findOp (rig, "stopNoise")->b, 1) << "the first voice";
        EXPECT_EQ (findOp (rig, "stopNoise", 1)->b, doubling ? 2 : -1);
    }
}

TEST (KeyPackages, FiveKeysStepping2221AreTheStopGesture)
{
    Rig rig;
    rig.noteOn (40, 100, 0); // 64
    rig.blocks (10);         // plays at 505
    // The five keys share sample 704 and so fall into one package. The 20 blocks after them run to
    // 1984, beyond the expected stop at 1586.
    for (int k : { 50, 52, 54, 56, 57 })
        rig.noteOn (k, 115, 0); // 704, closes at 1145
    rig.blocks (20);

    EXPECT_EQ (countOps (rig, "playPitched"), 1) << "the gesture plays no note";
    const Call* stop = nullptr;
    // Keeps the last match, and passes over stops recorded with another value in a.
    for (const auto& c : rig.out.calls)
        if (std::string (c.op) == "stopPitched" && c.a == 1)
            stop = &c;
    ASSERT_NE (stop, nullptr) << "the sounding note is stopped";
    EXPECT_EQ (stop->time, 1145 + 441) << "stop of everything at the close + W, no release";
    EXPECT_EQ (stop->b, 2) << "velocity class 2 from velocity 115";
    EXPECT_EQ (rig.engine.countSounding(), 0) << "the gesture's own package goes too";
    // Class 2 belongs to the stop alone; the engine's current parameters stay at class 1.
    EXPECT_EQ (rig.engine.currentParamPackage()->velocityClass, 1);
}

TEST (KeyPackages, LegatoModeStartsANewPackageAndCutsWhatSounds)
{
    Rig rig;
    rig.param (EngineParam::legatoMode, 1.0f, 0);
    rig.noteOn (48, 100, 0); // 64
    rig.noteOn (52, 100, 0);
    rig.blocks (10);
    rig.noteOff (48, 0);
    rig.block();
    rig.noteOn (48, 100, 0); // 768: legato mode: no re-open, a new package that replaces
    rig.blocks (10);

    ASSERT_EQ (countOps (rig, "playPitched"), 2);
    // Key 52 is still held but stays out of the new package, whose code would otherwise be 4852.
    EXPECT_EQ (findOp (rig, "playPitched", 1)->a, 48);
    ASSERT_EQ (countOps (rig, "stopPitched"), 1);
    EXPECT_EQ (findOp (rig, "stopPitched")->b, PolyNoteEngine::stopKindReplaced);
    // The old package is cut when the new one closes, at 1209, and not when the key goes down at
    // 768.
    EXPECT_EQ (findOp (rig, "stopPitched")->time, 768 + 441);
}

TEST (KeyPackages, TechniqueKeyReopensWithADetachedCopyOfTheParameters)
{
    Rig rig;
    rig.noteOn (27, 100, 0); // nothing to re-open: nothing happens
    rig.blocks (2);
    EXPECT_EQ (rig.engine.currentPackage(), nullptr);
    rig.noteOff (27, 0);

    rig.noteOn (60, 100, 0);
    rig.blocks (10);
    rig.noteOff (60, 0); // note-off pending
    rig.block();
    // Key 60 went up at 832, so its note-off is due at 832 + 441 = 1273. Key 27 arrives at 896 and
    // moves the close to 896 + 441 = 1337. The old note-off thus comes due while the package is
    // collecting again, and must not end it.
    rig.noteOn (27, 80, 0); // re-opens the released package before its note-off fires
    rig.block();

    auto* p = rig.engine.currentPackage();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->restrikeCount, 1);
    EXPECT_NE (p->params.get(), rig.engine.currentParamPackage()) << "detached from later parameter changes";
    EXPECT_EQ (p->params->mutingSwitch, 1);
    EXPECT_EQ (p->params->pickingSelector, 1);
    // Changes the engine's current parameters after the re-opening; the copy held by p has to keep
    // its earlier tension.
    rig.param (EngineParam::tension, 0.9f, 0);
    rig.blocks (10);

    EXPECT_NE (p->params->tension, 0.9f);
    EXPECT_EQ (countOps (rig, "playPitched"), 2) << "the stale note-off was ignored and the package played again";
    EXPECT_EQ (rig.engine.countSounding(), 1);
}

TEST (DelayedEvents, LaterScheduledEventFiresFirstAmongEqualDueTimes)
{
    Rig rig;
    auto* a = new DelayedNoteOffEvent (1, 1000, 0, nullptr);
    auto* b = new DelayedNoteOffEvent (2, 900, 0, nullptr);
    auto* c = new DelayedNoteOffEvent (3, 1000, 0, nullptr);
    auto* d = new DelayedNoteOffEvent (4, 2000, 0, nullptr);
    for (auto* e : { a, b, c, d })
        rig.engine.scheduleEvent (*e);

    std::vector<int> order;
    // Deleting an event also takes it out of the engine's list, and the loop depends on that to
    // reach the next event and to end. Events 1 and 3 are both due at 1000, and 3 comes out first
    // because it was scheduled later.
    while (auto* e = rig.engine.firstDelayed())
    {
        // The cast holds because the four note-offs above are what this rig has scheduled.
        order.push_back (static_cast<DelayedNoteOffEvent*> (e)->key);
        delete e;
    }
    EXPECT_EQ (order, (std::vector<int> { 2, 3, 1, 4 }));
}

TEST (DelayedEvents, AnEventDueAtBlockEndFiresInThatBlockOneSampleLaterWaits)
{
    for (const int position : { 7, 8 })
    {
        Rig rig;
        rig.block();                    // [64, 128)
        rig.noteOn (60, 100, position); // 128 + position, due at 576 or 577
        rig.blocks (7);                 // the last block ends at 576
        EXPECT_EQ (countOps (rig, "playPitched"), position == 7 ? 1 : 0);
        // This block runs to 640 and so covers 577. The total of 1 for both positions also shows
        // that the earlier note is not played a second time.
        rig.block();
        EXPECT_EQ (countOps (rig, "playPitched"), 1);
    }
}

TEST (DelayedEvents, NoteOffOfAReplacedPackageDoesNothing)
{
    Rig rig;
    // The detector double has to know this triad, since it is the recognised chord that replaces
    // 40. In the window test above, a new key without a chord leaves the earlier notes ringing.
    rig.chords.chords.push_back ({ { 48, 52, 55 }, "C", {} });
    rig.noteOn (40, 100, 0);
    rig.blocks (10);
    for (int k : { 48, 52, 55 })
        rig.noteOn (k, 100, 0);
    rig.blocks (10); // the chord replaces 40
    rig.noteOff (40, 0);
    rig.blocks (10);

    // The one stop comes from the replacement itself; letting go of 40 afterwards adds no other
    // and leaves nothing scheduled.
    EXPECT_EQ (countOps (rig, "stopPitched"), 1);
    EXPECT_EQ (rig.engine.countDelayed(), 0);
}

TEST (NoteEngine, AllOffStopsTheCollectingAndSoundingPackagesAndDropsPendingEvents)
{
    Rig rig;
    rig.chords.chords.push_back ({ { 48, 52, 55 }, "C", {} });
    for (int k : { 48, 52, 55 })
        rig.noteOn (k, 100, 0);
    rig.blocks (10);
    rig.noteOff (48, 0);
    rig.noteOff (52, 0);
    rig.noteOff (55, 0); // note-off pending
    rig.noteOn (60, 100, 1); // collecting
    rig.block();
    // One event is the note-off for the whole chord, scheduled when its last key went up; the
    // other is the pending close of the package collecting 60.
    ASSERT_EQ (rig.engine.countDelayed(), 2);

    rig.engine.allOff (rig.engine.getSampleClock());

    // Only the chord needs a stop, because the package with 60 has not played yet.
    EXPECT_EQ (countOps (rig, "stopPitched"), 1);
    EXPECT_EQ (findOp (rig, "stopPitched")->b, PolyNoteEngine::stopKindAllOff);
    EXPECT_EQ (rig.engine.countDelayed(), 0);
    EXPECT_EQ (rig.engine.countSounding(), 0);
    EXPECT_EQ (rig.engine.currentPackage(), nullptr);
    EXPECT_EQ (rig.engine.key (60).velocity, 100) << "a held key stays held but in no package";
    EXPECT_EQ (rig.engine.key (60).package.get(), nullptr);
}

TEST (NoteEngine, PrepareDropsEverythingWithoutStopping)
{
    Rig rig;
    rig.noteOn (48, 100, 0);
    rig.blocks (10);
    rig.noteOn (60, 100, 0);
    rig.noteOff (48, 0);
    rig.block();
    // By now one package sounds with its note-off pending and another is still collecting, so
    // prepare has something of each kind to drop.
    const auto stopsBefore = countOps (rig, "stopPitched");

    rig.engine.prepare (48000.0);

    EXPECT_EQ (countOps (rig, "stopPitched"), stopsBefore);
    EXPECT_EQ (rig.engine.countSounding(), 0);
    EXPECT_EQ (rig.engine.countDelayed(), 0);
    EXPECT_EQ (rig.engine.countOrphans(), 0);
    // The sample clock restarts at 0, so a time kept from before would lie in the future.
    EXPECT_EQ (rig.engine.lastCloseTime, 0);
    EXPECT_EQ (rig.engine.processedTime, 0);
    EXPECT_EQ (rig.engine.getSampleClock(), 0);
    EXPECT_EQ (rig.strings.preparedRate, 48000.0);
}

TEST (NoteEngine, AppointedStringNoteAndPlayCodeComeFromTheCurrentPackage)
{
    const struct
    {
        bool drop, unison;
        int note, code;
    } cases[] = { { true, false, 33, 123 }, { false, false, 35, 123 }, { true, true, 33, 345 } };

    for (const auto& c : cases)
    {
        Rig rig;
        // The switches are written straight into the current package, so no block has to run
        // before the play call. Drop tuning lowers the note from 35 to 33; the unison bend changes
        // the code from 123 to 345 and leaves the note alone.
        rig.engine.currentParamPackage()->setSwitch (PackageSwitch::dropTuning, c.drop);
        rig.engine.currentParamPackage()->setSwitch (PackageSwitch::unisonBend, c.unison);
        rig.engine.playOnString (7, 0, 100);
        ASSERT_NE (findOp (rig, "playAppointed"), nullptr);
        EXPECT_EQ (findOp (rig, "playAppointed")->a, 700);
        EXPECT_EQ (findOp (rig, "playAppointed")->b, c.note);
        EXPECT_EQ (findOp (rig, "playAppointed")->c, c.code);
        // A null argument must record no stop.
        rig.engine.stopOnString (nullptr, 200);
        EXPECT_EQ (countOps (rig, "stopAppointed"), 0);
    }
}

TEST (DelayedEvents, ReleasesWaitTheWindowPlusTheReleaseTime)
{
    Rig rig;
    // The setting scales 200 ms: 0.25 * 0.2 s * 44100 = 2205.
    rig.parameters.set (EngineParam::legatoReleaseTime, 0.25f); // 50 ms = 2205 samples
    rig.noteOn (48, 100, 0); // 64
    rig.noteOn (52, 100, 0);
    rig.blocks (10);
    rig.noteOff (48, 0); // 704: 52 still held, nothing scheduled
    rig.block();
    EXPECT_EQ (rig.engine.countDelayed(), 0);
    rig.noteOff (52, 0); // 768: note-off at 768 + 441 + 2205
    rig.block();
    ASSERT_EQ (rig.engine.countDelayed(), 1);
    EXPECT_EQ (rig.engine.firstDelayed()->dueTime(), 768 + 441 + 2205);
    // Runs from 832 to 832 + 60 * 64 = 4672, past the due time of 3414.
    rig.blocks (60);
    ASSERT_NE (findOp (rig, "stopPitched"), nullptr);
    EXPECT_EQ (findOp (rig, "stopPitched")->time, 768 + 441 + 2205);
}
