// The block driver: per-block parameters, parameter events, MIDI handling, resets; and the
// function-key stack.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
// Returns the latest recorded call with this name, or null if there is none, so the tests assert
// on the pointer before reading it. The pointer refers into the rig's record and should be read
// before another block adds to it.
const Call* lastOp (const Rig& rig, const char* op)
{
    const Call* found = nullptr;
    for (const auto& c : rig.out.calls)
        if (std::string (c.op) == op)
            found = &c;
    return found;
}
} // namespace

TEST (BlockDriver, ABlockWithoutChannelsDoesNothingAndAnEmptyBlockStillAdvances)
{
    Rig rig;
    const auto clock = rig.engine.getSampleClock();
    const auto renders = rig.out.renders;

    juce::AudioBuffer<float> none (0, 64);
    ScriptEvents events;
    // The transport stop is passed on purpose: even a reset must leave no call behind when there
    // are no channels.
    rig.engine.processBlock (none, events, true);
    EXPECT_EQ (rig.engine.getSampleClock(), clock);
    EXPECT_EQ (rig.out.renders, renders);
    EXPECT_TRUE (rig.out.calls.empty());

    // A block without events still has to move the clock, the string timelines and the processed
    // time, and render once.
    rig.block();
    EXPECT_EQ (rig.engine.getSampleClock(), clock + Rig::blockSize);
    EXPECT_EQ (rig.strings.lastAdvance, clock + Rig::blockSize);
    EXPECT_EQ (rig.out.renders, renders + 1);
    EXPECT_EQ (rig.engine.processedTime, clock + Rig::blockSize);
}

TEST (BlockDriver, ChangingTheChordWaitStopsEverythingAtTheNextBlockStartAndReportsLatency)
{
    Rig rig;
    // The rig has already played one block, so this note falls at sample 64. With the default wait
    // of 441 samples its package closes at 505, well within the ten blocks that follow.
    rig.noteOn (60, 100, 0);
    rig.blocks (10);
    const auto latency = rig.out.latencyUpdates;

    rig.parameters.set (EngineParam::chordDectTime, 0.2f); // 20 ms
    rig.block();

    const auto* stop = lastOp (rig, "stopPitched");
    ASSERT_NE (stop, nullptr);
    // One rig block and ten more of 64 samples put the start of this block at 704.
    EXPECT_EQ (stop->time, 64 * 11) << "at the block start";
    EXPECT_EQ (stop->b, PolyNoteEngine::stopKindAllOff);
    EXPECT_EQ (rig.out.latencyUpdates, latency + 1);
    // 44100 * 20 / 1000 = 882.
    EXPECT_EQ (rig.wait(), 882);

    rig.parameters.set (EngineParam::sampleStart, 0.5f);
    // The wait is the same as in the block before, so only the new sample start may add to the
    // count.
    rig.block();
    EXPECT_EQ (rig.out.latencyUpdates, latency + 2) << "a new sample start is reported too";
}

TEST (BlockDriver, TransportStopEndsEverythingAtBlockEnd)
{
    Rig rig;
    rig.noteOn (10, 100, 0); // a function key
    rig.noteOn (60, 100, 0);
    rig.blocks (10);
    // No key is released before this, so the stops checked below come from the reset alone.
    rig.block (true);

    // After the block the clock stands at its end, which is the time the reset uses.
    const auto end = rig.engine.getSampleClock();
    ASSERT_NE (lastOp (rig, "stopPitched"), nullptr);
    EXPECT_EQ (lastOp (rig, "stopPitched")->time, end);
    ASSERT_NE (lastOp (rig, "stopAllNoises"), nullptr);
    EXPECT_EQ (lastOp (rig, "stopAllNoises")->time, end);
    // The function key is still physically down; the reset empties the stack regardless and takes
    // the displayed technique with it.
    EXPECT_EQ (rig.engine.functionKeys().current(), 0);
    EXPECT_EQ (rig.engine.display().specialTechnique.load(), 0);
}

TEST (BlockDriver, ControllerSixtyFourSetsThePedalFromItsValue)
{
    // 63 and 64 lie on either side of the switching point; 0 and 127 are the ends of the range.
    const struct { int value; float pedal; } cases[] = { { 0, 0.0f }, { 63, 0.0f }, { 64, 1.0f }, { 127, 1.0f } };
    for (const auto& c : cases)
    {
        // A fresh rig for each case keeps the pedal state of one value from hiding a failure in
        // the next.
        Rig rig;
        rig.controller (64, c.value, 0);
        rig.block();
        // The first block writes the parameter, while the package has not been checked yet; the
        // switch is expected there after the second block.
        ASSERT_EQ (rig.parameters.entries[EngineParam::sustainPedal].value, c.pedal) << c.value;
        rig.block(); // the write comes back as an event
        EXPECT_EQ (rig.engine.currentParamPackage()->has (PackageSwitch::sustainPedal), c.pedal == 1.0f) << c.value;
    }
}

TEST (BlockDriver, PickingSelectorFollowsPickingControllerAndDownPicking)
{
    // At 30 the controller wins even with down-picking on. At 29 it no longer counts, and the
    // down-picking switch decides between 0 and 2.
    const struct { int pickingCc; bool down; int selector; } cases[] = {
        { 30, true, 1 }, { 29, true, 0 }, { 29, false, 2 }, { 127, false, 1 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        // Both parameters are set before the note because the engine reads them at the moment of
        // the note-on.
        rig.parameters.setChoice (EngineParam::pickingCc, c.pickingCc);
        rig.parameters.setChoice (EngineParam::downPicking, c.down ? 1 : 0);
        rig.noteOn (60, 100, 0);
        rig.block();
        // The package is still open here: one block of 64 samples is shorter than the chord wait
        // of 441.
        ASSERT_NE (rig.engine.currentPackage(), nullptr);
        EXPECT_EQ (rig.engine.currentPackage()->params->pickingSelector, c.selector) << c.pickingCc << c.down;
    }
}

TEST (BlockDriver, NoteHandlingByKey)
{
    Rig rig;
    rig.noteOn (1, 100, 0);
    rig.noteOff (1, 1);
    rig.block();
    // Key 1 arrives as a parameter write of one third, and neither its note-on nor its note-off
    // changes the held count.
    EXPECT_FLOAT_EQ (rig.parameters.entries[EngineParam::pickup].value, 1.0f / 3.0f);
    EXPECT_EQ (rig.engine.heldCount(), 0) << "pickup keys are no notes";

    rig.noteOn (3, 100, 0);
    rig.noteOn (4, 100, 1);
    rig.block();
    // Key 3 has not been released, but key 4 came later and takes over the display.
    EXPECT_EQ (rig.engine.display().key3Held.load(), 0);
    EXPECT_EQ (rig.engine.display().key4Held.load(), 1);

    rig.noteOn (26, 100, 0);
    rig.block();
    // Key 26 is one of the technique keys 24 to 29; the published value is 1 while at least one of
    // them is down.
    EXPECT_EQ (rig.engine.display().techniqueKeysHeld.load(), 1);
    rig.noteOff (26, 0);
    rig.block();
    EXPECT_EQ (rig.engine.display().techniqueKeysHeld.load(), 0);

    // The velocities sit on both sides of the limits at 110 and 50.
    const struct { int velocity; int cls; } stopKeys[] = { { 110, 2 }, { 109, 1 }, { 50, 1 }, { 49, 3 } };
    for (const auto& s : stopKeys)
    {
        rig.noteOn (32, s.velocity, 0);
        rig.block();
        EXPECT_EQ (rig.engine.currentParamPackage()->velocityClass, s.cls) << s.velocity;
        EXPECT_EQ (rig.engine.display().stopKeyHeld.load(), 1);
        rig.noteOff (32, 0);
        rig.block();
        // Releasing the stop key must restore class 1, which also gives the next velocity the same
        // starting point.
        EXPECT_EQ (rig.engine.currentParamPackage()->velocityClass, 1);
        EXPECT_EQ (rig.engine.display().stopKeyHeld.load(), 0);
    }
}

TEST (BlockDriver, RepeatedNoteOnWithoutNoteOffReleasesFirst)
{
    Rig rig;
    rig.noteOn (60, 100, 0);
    rig.blocks (10);
    rig.noteOn (60, 100, 0); // note-off first: its only key goes up, so a new package starts
    rig.blocks (10);
    // Two note-ons came in but the count is 1, because the second one released the key before
    // pressing it again. Without that release the count would stay at 1 after the final note-off.
    EXPECT_EQ (rig.engine.heldCount(), 1);
    rig.noteOff (60, 0);
    rig.blocks (10);
    EXPECT_EQ (rig.engine.heldCount(), 0);
    EXPECT_EQ (rig.engine.countSounding(), 0) << "both packages ended by their note-offs";
}

TEST (BlockDriver, ControllerOneTwentyThreeReleasesEveryHeldKey)
{
    Rig rig;
    rig.noteOn (48, 100, 0);
    rig.noteOn (60, 100, 0);
    rig.blocks (10);
    // Position 5 sits inside the block so that a stop at the event time can be told from one at
    // the block end.
    rig.controller (123, 0, 5);
    rig.block();
    EXPECT_EQ (rig.engine.heldCount(), 0);
    EXPECT_FALSE (rig.engine.keyDown[48]);
    EXPECT_EQ (rig.engine.countSounding(), 0);
    ASSERT_NE (lastOp (rig, "stopPitched"), nullptr);
    // The block starts at 704, so the stop belongs at 709. The reset at the block end, sample 768,
    // finds nothing left to stop and so adds no later call.
    EXPECT_EQ (lastOp (rig, "stopPitched")->time, 64 * 11 + 5);
}

TEST (BlockDriver, ParameterEventsReachTheCurrentPackage)
{
    using namespace EngineParam;
    struct Case
    {
        int index;
        float value;
        std::function<bool (const ParamPackage&)> holds;
    };
    // Gives the parameter value that selects choice k out of n, so that the cases can be written
    // as indices.
    const auto v = [] (int k, int n) { return ParamConversion::valueOfChoice (k, n); };
    // Inverted and reversed mappings are covered from both sides: auto slide off stores 1, and
    // string control 1 and 7 swap. Slide changes between 21 and 22. For muting, 48/128 gives
    // (0.375 - 0.125) / 0.5 = 0.5, while 127 overshoots the span and 3 falls below the floor, so
    // they clamp to 1 and 0. The switch is 48 / 43 = 1, 127 / 43 = 2 and 3 / 43 = 0.
    const Case cases[] = {
        { doubling, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::doubling); } },
        { fretPosition, v (7, 25), [] (const ParamPackage& p) { return p.preferredFret == 7; } },
        { stringCtrl, v (0, 8), [] (const ParamPackage& p) { return p.stringControl == 0; } },
        { stringCtrl, v (1, 8), [] (const ParamPackage& p) { return p.stringControl == 7; } },
        { stringCtrl, v (7, 8), [] (const ParamPackage& p) { return p.stringControl == 1; } },
        { attackVol, 0.25f, [] (const ParamPackage& p) { return p.attackVolume == 0.25f; } },
        { dropA, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::dropTuning); } },
        { resonance, 0.75f, [] (const ParamPackage& p) { return p.resonance == 0.75f; } },
        { playOctaves, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::playOctaves); } },
        { simpleChord, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::simpleChord); } },
        { oneKeyFifth, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::oneKeyFifth); } },
        { unisonBend, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::unisonBend); } },
        { autoSlide, 0.0f, [] (const ParamPackage& p) { return p.noAutoSlide == 1; } },
        { autoSlide, 1.0f, [] (const ParamPackage& p) { return p.noAutoSlide == 0; } },
        { slideCc, v (22, 128), [] (const ParamPackage& p) { return p.slideFlag == 1; } },
        { slideCc, v (21, 128), [] (const ParamPackage& p) { return p.slideFlag == 0; } },
        { sustainPedal, 1.0f, [] (const ParamPackage& p) { return p.has (PackageSwitch::sustainPedal); } },
        // muting cc between the thresholds 16/128 and 80/128, switch = index / 43
        { mutingCc, v (48, 128), [] (const ParamPackage& p) { return std::abs (p.mutingAmount - 0.5f) < 1e-5f && p.mutingSwitch == 1; } },
        { mutingCc, v (127, 128), [] (const ParamPackage& p) { return p.mutingAmount == 1.0f && p.mutingSwitch == 2; } },
        { mutingCc, v (3, 128), [] (const ParamPackage& p) { return p.mutingAmount == 0.0f && p.mutingSwitch == 0; } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.param (c.index, c.value, 0);
        rig.block();
        EXPECT_TRUE (c.holds (*rig.engine.currentParamPackage())) << "parameter " << c.index << " value " << c.value;
    }
}

TEST (BlockDriver, ParameterEventsReachTheOutputAfterTheChordWait)
{
    using namespace EngineParam;
    // The event comes at sample 64 and the wait is 441, hence 505 throughout. Tune choice 111 lies
    // 12 cents above the centre at 99, which is 2^0.01. Tension belongs to the package alone and
    // must leave the trace empty.
    const struct
    {
        int index;
        float value;
        const char* line;
    } cases[] = {
        { volKnob, 0.5f, "505 setShapedAmount 0.5\n" },
        { pickup, ParamConversion::valueOfChoice (1, 3), "505 setModeFromTable 1\n" },
        { toneKnob, 0.25f, "505 setSmoothingCutoff 0.25\n" },
        { susKnob, 0.7f, "505 setSustainKnob 0.7\n" },
        { modKnob, 0.25f, "505 setAttenuation 0.75\n" },
        { resonance, 0.5f, "505 setResonance 0.5\n" },
        { vibSpeed, 0.3f, "505 setVibratoSpeed 0.3\n" },
        { masterVol, 0.5f, "505 setOutputGain 0.5\n" },
        { masterTune, ParamConversion::valueOfChoice (111, 199), "505 setTuneRatio 1.00696\n" },
        { str1Vol + 3, 0.8f, "505 setMixerLevel 3 0.8\n" },
        { vibDepth, 0.5f, "505 setVibratoDepth 0\n" }, // times the vibrato controller, 0 so far
        { vibCc, 0.5f, "505 setVibratoDepth 0\n" },    // times the depth, 0 so far
        { tension, 0.5f, "" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.param (c.index, c.value, 0);
        rig.block();
        // The whole trace is compared, so an extra call fails the case as well as a wrong one.
        EXPECT_EQ (rig.trace(), c.line) << c.index;
    }

    // The two factors of the vibrato depth arrive one after the other: the first product is 0.5 *
    // 0, the second 0.5 * 0.5 = 0.25. Position 1 moves the second call to 506.
    Rig rig;
    rig.param (vibDepth, 0.5f, 0);
    rig.param (vibCc, 0.5f, 1);
    rig.block();
    EXPECT_EQ (rig.trace(), "505 setVibratoDepth 0\n506 setVibratoDepth 0.25\n");
}

TEST (BlockDriver, MissingConversionsNeverThrow)
{
    using namespace EngineParam;
    Rig rig;

    // An event without a converter counts as converted value 0.
    ParamSnapshot bare { { 1.0f, 2 }, nullptr, nullptr };
    ScriptEvents events;
    // The value 1 in the snapshot would switch these parameters on if it were used directly, so
    // reading 0 shows up in the results.
    for (int index : { (int) autoSlide, (int) masterTune, (int) dropA })
        events.events.push_back ({ 0, 0, index, bare, {} });
    // Turned on beforehand, so that the change to off can be seen.
    rig.engine.currentParamPackage()->setSwitch (PackageSwitch::dropTuning, true);
    rig.engine.processBlock (rig.buffer, events, false);
    // A converted 0 means auto slide off, and the field holds the inverse.
    EXPECT_EQ (rig.engine.currentParamPackage()->noAutoSlide, 1);
    EXPECT_FALSE (rig.engine.currentParamPackage()->has (PackageSwitch::dropTuning));
    ASSERT_NE (lastOp (rig, "setTuneRatio"), nullptr);
    // A converted 0 lies 99 cents below the centre.
    EXPECT_FLOAT_EQ ((float) lastOp (rig, "setTuneRatio")->a, std::pow (2.0f, -99.0f / 1200.0f));

    // An empty conversion function is read as the plain value.
    rig.parameters.entries[chordDectTime].converter = nullptr;
    // For an integer conversion the plain value is the choice index, so choice 9 of 25 must arrive
    // as fret 9.
    rig.parameters.entries[fretPosition].converter = nullptr;
    rig.parameters.set (chordDectTime, 0.5f); // plain 0.5 ms -> 22 samples
    rig.param (fretPosition, ParamConversion::valueOfChoice (9, 25), 0);
    EXPECT_NO_THROW (rig.block());
    // 44100 * 0.5 / 1000 = 22.05, cut to 22.
    EXPECT_EQ (rig.wait(), 22);
    EXPECT_EQ (rig.engine.currentParamPackage()->preferredFret, 9);
}

TEST (BlockDriver, PerBlockParametersAndVibratoSync)
{
    using namespace EngineParam;
    Rig rig;
    // These parameters are polled at the start of a block, so setting them is enough and no event
    // is queued.
    rig.parameters.setChoice (pitch, 10);
    rig.parameters.setChoice (autoFretPosition, 1);
    rig.parameters.setChoice (soferThr, 127);
    rig.parameters.setChoice (velMuting, 1);
    rig.parameters.set (legatoReleaseTime, 0.5f);
    rig.parameters.setChoice (vibSpeedSync, 1);
    rig.parameters.set (vibSpeed, 0.4f);
    rig.block(); // [64, 128)

    const auto& p = *rig.engine.currentParamPackage();
    // Index 10 lies two below the neutral 12.
    EXPECT_EQ (p.transpose, -2);
    EXPECT_EQ (p.autoFretPosition, 1);
    EXPECT_EQ (p.softThreshold, 127);
    EXPECT_TRUE (p.has (PackageSwitch::velocityMuting));
    // 4410 samples are 100 ms at the rig's rate of 44100.
    EXPECT_EQ (p.releaseSamples (Rig::rate), 4410);
    EXPECT_EQ (p.vibSpeedSync, 1);
    EXPECT_EQ (rig.trace(), "505 setVibratoSpeed 0.4\n") << "a changed sync re-sends the speed at the block start + W";

    rig.block();
    // The trace still holds the line from the block before; a repeated send would show up as a
    // second line.
    EXPECT_EQ (rig.trace(), "505 setVibratoSpeed 0.4\n") << "unchanged: nothing";
}

TEST (FunctionKeyStack, NewestHeldSwitchWins)
{
    // Pressing 7 again moves it above 9, yet one release takes it away completely and 9 returns.
    // Releasing 9 after a clear finds nothing and leaves 0.
    const struct
    {
        std::vector<int> steps; // +n press, -n release, 0 clear
        int technique;
    } cases[] = {
        { { +7, +9, -9 }, 7 },
        { { +7, +9, -9, -7 }, 0 },
        { { +7, +9, -7 }, 9 },
        { { +7, +9, +7 }, 7 },
        { { +7, +9, +7, -7 }, 9 },      // pressing a held slot again does not duplicate it
        { { +7, -3 }, 7 },              // releasing a slot not held changes nothing
        { { +7, +9, 0 }, 0 },
        { { +7, +9, 0, -9 }, 0 },
    };

    for (const auto& c : cases)
    {
        ParamPackage::Ptr package (new ParamPackage());
        // Starts at -1, a value that no case expects, so the final comparison also proves that the
        // display was written.
        std::atomic<std::int32_t> display { -1 };
        FunctionKeyStack stack (package, display);
        // The sign of the step chooses the operation and its size names the slot.
        for (int s : c.steps)
            s > 0 ? stack.press (s) : s < 0 ? stack.release (-s) : stack.clear();
        EXPECT_EQ (package->technique, c.technique) << ::testing::PrintToString (c.steps);
        EXPECT_EQ (display.load(), c.technique);
    }
}

TEST (FunctionKeyStack, KeysSelectSlotsAndARenewedPackageReceivesLaterChanges)
{
    Rig rig;
    // Keys 5 to 23 select the slot one below their number.
    rig.noteOn (10, 100, 0); // slot 9
    rig.noteOn (12, 100, 1); // slot 11
    rig.block();
    EXPECT_EQ (rig.engine.currentParamPackage()->technique, 11);
    // The new package starts as a copy with technique 11. The changes after this line must reach
    // it and not the one it replaced.
    rig.engine.renewParamPackage();
    rig.noteOff (12, 0);
    rig.noteOn (31, 100, 1); // slot 1
    rig.block();
    // Releasing key 12 brings slot 9 back, then key 31 puts slot 1 on top.
    EXPECT_EQ (rig.engine.currentParamPackage()->technique, 1);
    rig.noteOff (31, 0);
    rig.noteOff (10, 1);
    // Keys 31 and 10 are up by now, so the stack is empty and slot 2 stands alone.
    rig.noteOn (30, 100, 2); // slot 2
    rig.block();
    EXPECT_EQ (rig.engine.currentParamPackage()->technique, 2);
    // The display must agree with the renewed package, since both are updated by the same stack.
    EXPECT_EQ (rig.engine.display().specialTechnique.load(), 2);
}
