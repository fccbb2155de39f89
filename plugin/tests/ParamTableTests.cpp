// The instrument's declarations against the golden list, the host's view of them, what a saved
// state holds, the controllers they answer to and the reset that may run twice.

#include "Golden.h"
#include "EngineParameters.h"
#include "InstrumentParams.h"
#include "InstrumentTestPlugin.h"
#include "ParamDecl.h"
#include "TSVSerializer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using gvn::params::test::InstrumentTestPlugin;
namespace P = gvn::params::InstrumentParam;

// The performance engine names the parameters it reads by its own constants: they must agree.
constexpr std::pair<int, int> engineConstants[] {
    { EngineParam::doubling, P::doubling },
    { EngineParam::volKnob, P::volKnob },
    { EngineParam::pickup, P::pickup },
    { EngineParam::toneKnob, P::toneKnob },
    { EngineParam::susKnob, P::susKnob },
    { EngineParam::modKnob, P::modKnob },
    { EngineParam::fretPosition, P::fretPosition },
    { EngineParam::downPicking, P::downPicking },
    { EngineParam::stringCtrl, P::stringCtrl },
    { EngineParam::attackVol, P::attackVol },
    { EngineParam::pmMix, P::pmMix },
    { EngineParam::dropA, P::dropA },
    { EngineParam::tension, P::tension },
    { EngineParam::resonance, P::resonance },
    { EngineParam::strummingSpeed, P::strummingSpeed },
    { EngineParam::vibSpeed, P::vibSpeed },
    { EngineParam::vibDepth, P::vibDepth },
    { EngineParam::playOctaves, P::playOctaves },
    { EngineParam::simpleChord, P::simpleChord },
    { EngineParam::oneKeyFifth, P::oneKeyFifth },
    { EngineParam::legatoMode, P::legatoMode },
    { EngineParam::unisonBend, P::unisonBend },
    { EngineParam::autoSlide, P::autoSlide },
    { EngineParam::masterVol, P::masterVol },
    { EngineParam::masterTune, P::masterTune },
    { EngineParam::str1Vol, P::str1Vol },
    { EngineParam::str7Vol, P::str7Vol },
    { EngineParam::bendUpRange, P::bendUpRange },
    { EngineParam::bendDnRange, P::bendDownRange },
    { EngineParam::vibSpeedSync, P::vibSpeedSync },
    { EngineParam::sustainPedal, P::sustainPedal },
    { EngineParam::velMuting, P::velMuting },
    { EngineParam::pickingNoiseThreshold, P::pickingNoiseThreshold },
    { EngineParam::mutingThreshold, P::mutingThreshold },
    { EngineParam::soferThr, P::softerThreshold },
    { EngineParam::tappingThr, P::tappingThreshold },
    { EngineParam::chordDectTime, P::chordDetectTime },
    { EngineParam::slideCc, P::slideCc },
    { EngineParam::vibCc, P::vibCc },
    { EngineParam::mutingCc, P::mutingCc },
    { EngineParam::pickingCc, P::pickingCc },
    { EngineParam::sampleStart, P::sampleStart },
    { EngineParam::pitch, P::pitch },
    { EngineParam::autoFretPosition, P::autoFretPosition },
    { EngineParam::pmPressure, P::pmPressure },
    { EngineParam::pmPressureBySpeed, P::speedModPmPressure },
    { EngineParam::pmPressureByVelocity, P::velModPmPressure },
    { EngineParam::pmPressureByMutingCc, P::ccModPmPressure },
    { EngineParam::legatoDetectionTime, P::legatoDetectionTime },
    { EngineParam::legatoReleaseTime, P::legatoReleaseTime },
};
// Being constexpr, the loop runs inside the static_assert below, so a constant that differs
// between the two headers stops the build instead of failing a test. Only pairs listed in the
// table are compared, so a new engine constant needs its own row.
constexpr bool engineConstantsAgree()
{
    for (const auto& [engine, table] : engineConstants)
        if (engine != table)
            return false;
    return true;
}
static_assert (engineConstantsAgree());

namespace
{
// Joins the descriptions of the two instrument ranges and leaves out the effect parameters between
// them. The last argument is a count, not an end index, hence the subtraction for the range that
// starts at pitch.
juce::String describeInstrument (const AudioPlugin& plugin)
{
    return gvn::params::describeParameters (plugin, 0, P::firstGroupEnd)
         + gvn::params::describeParameters (plugin, P::pitch, P::middleGroupEnd - P::pitch);
}

// Sends the events through one silent stereo block of 256 samples, the size the caller gave to
// prepareToPlay. The audio is dropped, since the tests look only at the parameters afterwards.
void runBlock (AudioPlugin& plugin, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    plugin.processBlock (buffer, midi);
}

/** Everything a reset can touch: values, user defaults, controllers and the controller map. */
struct ResetState
{
    std::vector<float> values, defaults;
    std::vector<int> controllers, map;
    // Compares the four vectors element by element, floats exactly, so a reset that lands even
    // slightly off a value counts as a difference.
    bool operator== (const ResetState&) const = default;
};

// Takes a snapshot in index order: an element's position is the parameter index in the first three
// vectors and the controller slot in the map. The reset test edits its expected state by those
// positions.
ResetState resetStateOf (const AudioPlugin& plugin)
{
    ResetState s;
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        const auto& p = plugin.parameter (i);
        s.values.push_back (p.value.load());
        s.defaults.push_back (p.defaultValue.load());
        s.controllers.push_back (p.controller.load());
    }
    for (int slot = 0; slot < MIDI::numSlots; ++slot)
        s.map.push_back (plugin.getParamIndexByController (slot));
    return s;
}
} // namespace

TEST (InstrumentDeclarations, MatchTheGoldenList)
{
    InstrumentTestPlugin plugin;
    const auto actual = describeInstrument (plugin);
    const juce::File golden (GORVANTH_PARAMS_GOLDEN);

    // In update mode the golden file is rewritten first and then read back below, so the line
    // comparison passes by construction. The explicit "\n" replaces JUCE's default of CR LF and
    // keeps the file the same on every platform.
    if (gvn::test::updateGoldenRequested())
    {
        ASSERT_TRUE (golden.replaceWithText (actual, false, false, "\n"));
    }

    // Both texts lose their trailing line break before the split, otherwise it would add an empty
    // last line to the count.
    const auto expected = juce::StringArray::fromLines (golden.loadFileAsString().trimEnd());
    const auto lines = juce::StringArray::fromLines (actual.trimEnd());
    // 50 first parameters plus 15 from 752 to 766 give 65 lines. The fixed number still catches a
    // lost declaration when the golden file has just been regenerated from the same output.
    ASSERT_EQ (lines.size(), 65);
    ASSERT_EQ (expected.size(), lines.size()) << "golden file: " << golden.getFullPathName();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]) << "line " << i + 1;
}

TEST (InstrumentDeclarations, HostSeesThirtyFourFirstAndSixOfTheMiddleGroup)
{
    InstrumentTestPlugin plugin;
    ASSERT_EQ (plugin.getNumParams(), 1049);
    // The host list runs in four stretches: 34 first parameters, 474 of the first effect group
    // (host 34 to 507), 6 of the middle group (508 to 513) and 282 of the last effect group (514
    // to 795), together 796.
    ASSERT_EQ (plugin.getNumHostParameters(), 796);

    // Through the adapters a host enumerates.
    const auto& hostList = plugin.getParameters();
    const std::pair<int, const char*> named[] {
        { 0, "doubling" }, { 31, "str.7 vol" }, { 32, "vel. muting" }, { 33, "bypass all effects" },
        { 508, "pitch" }, { 509, "auto fret position" }, { 510, "P.M. pressure" },
        { 511, "playing speed mod. P.M. pressure" }, { 512, "vel. mod. P.M. pressure" },
        { 513, "muting cc mod. P.M. pressure" },
    };
    for (const auto& [hostIndex, name] : named)
        EXPECT_EQ (hostList[hostIndex]->getName (100), juce::String (name)) << hostIndex;

    // Host index 34 and 514 are the first effect parameters of each group, not instrument ones.
    EXPECT_EQ (plugin.hostParameter (34)->index, 50);
    // The middle group ends at 766, and its hidden parameters use up no host index, so host 514
    // follows 513 directly although the parameter index jumps to 767.
    EXPECT_EQ (plugin.hostParameter (514)->index, 767);

    // A host index of -1 marks a parameter the host doesn't see. In this range only velMuting is
    // visible, and it comes straight after "str.7 vol" at 31.
    for (int i = P::bendUpRange; i <= P::sampleStart; ++i)
        EXPECT_EQ (plugin.parameter (i).hostIndex, i == P::velMuting ? 32 : -1) << plugin.parameter (i).name;
    for (int i = P::legatoDetectionTime; i < P::middleGroupEnd; ++i)
        EXPECT_EQ (plugin.parameter (i).hostIndex, -1) << plugin.parameter (i).name;

    // The host reads the installed texts.
    EXPECT_EQ (hostList[23]->getText (0.5f, 100), "+0.00 dB");
    // Unlike the line above, this formats the value the parameter holds now, so it also depends on
    // the default of a fresh instance.
    EXPECT_EQ (hostList[2]->getCurrentValueAsText(), "bridge");
}

TEST (InstrumentDeclarations, FreshStateHoldsTheKeysOfEachStoreModeAndNoSettings)
{
    InstrumentTestPlugin plugin;
    TSVSerializer store;
    plugin.saveParametersTo (store, -1);

    // A parameter can write up to three keys: its name for the value, "_def" for the user default
    // and "_cc" for the controller. "doubling" writes all three.
    EXPECT_TRUE (store.contains ("doubling"));
    EXPECT_TRUE (store.contains ("doubling_def"));
    // The fallback of -1 is no valid slot, so an absent key fails here instead of passing for a
    // stored controller.
    EXPECT_EQ (store.getInt ("doubling_cc", -1), 20);

    // For this parameter only the controller assignment is saved; its value and user default stay
    // out of the state.
    EXPECT_FALSE (store.contains ("slide cc"));
    EXPECT_FALSE (store.contains ("slide cc_def"));
    EXPECT_EQ (store.getInt ("slide cc_cc", -1), 5);
    // 128 lies just past the MIDI controller numbers 0 to 127. The MIDI test below moves this
    // parameter with channel pressure and key pressure.
    EXPECT_EQ (store.getInt ("vib. cc_cc", -1), 128);

    for (int i = P::pitch; i < P::legatoDetectionTime; ++i)
        for (auto suffix : { "", "_def", "_cc" })
            EXPECT_TRUE (store.contains (plugin.parameter (i).name + suffix)) << plugin.parameter (i).name << suffix;

    // Section -5 and store mode 0 are never written.
    for (int i : { (int) P::chordDetectTime, (int) P::sampleLoadTime, (int) P::sampleStart })
        for (auto suffix : { "", "_def", "_cc" })
            EXPECT_FALSE (store.contains (plugin.parameter (i).name + suffix)) << plugin.parameter (i).name << suffix;
    for (int i = P::legatoDetectionTime; i < P::middleGroupEnd; ++i)
        for (auto suffix : { "", "_def", "_cc" })
            EXPECT_FALSE (store.contains (plugin.parameter (i).name + suffix)) << plugin.parameter (i).name << suffix;

    // Loading a state leaves the settings as they are.
    plugin.setParameterValue (P::legatoReleaseTime, false, false, 0.9f);
    ASSERT_TRUE (plugin.loadParametersFrom (store, -1));
    // The value was changed after the save and the store has no key for it, so the load must leave
    // it alone. A load that put absent parameters back to their defaults would fail here.
    EXPECT_EQ (plugin.parameter (P::legatoReleaseTime).value.load(), 0.9f);
}

TEST (InstrumentDeclarations, MidiControllersMoveTheirParameters)
{
    InstrumentTestPlugin plugin;
    // The block size given here has to cover the 256 samples that runBlock processes.
    plugin.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);       // sustain off
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 0), 10);      // volume knob down
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 127), 20);  // vibrato controller
    runBlock (plugin, midi);
    EXPECT_LT (plugin.parameter (P::sustainPedal).value.load(), 0.5f);
    EXPECT_EQ (plugin.parameter (P::volKnob).value.load(), 0.0f);
    // choiceIndex turns the 0..1 value back into one of 128 steps, so full pressure of 127 must
    // come back as step 127.
    EXPECT_EQ (ParamConversion::choiceIndex (plugin.parameter (P::vibCc).value.load(), 128), 127);

    midi.clear();
    // Pressure 0 follows the 127 left by the previous block; if key pressure were ignored, the
    // parameter would still read 127.
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 0), 0);  // key pressure reaches it too
    runBlock (plugin, midi);
    EXPECT_EQ (ParamConversion::choiceIndex (plugin.parameter (P::vibCc).value.load(), 128), 0);
}

TEST (InstrumentDeclarations, SustainPedalHoldsControllerSixtyFourOnlyAsADefault)
{
    InstrumentTestPlugin plugin;
    EXPECT_EQ (plugin.getParamIndexByController (64), P::sustainPedal);
    // The slot counts as free for learning although the pedal holds it, whereas slot 11, held by
    // the volume knob, does not.
    EXPECT_TRUE (plugin.isControllerUseable (64));

    // Learnt by another parameter, then given up: the pedal takes it back.
    EXPECT_EQ (plugin.trySetNewMidiController (P::toneKnob, 64), P::toneKnob);
    // A slot has one holder at a time, so learning 64 for the tone knob leaves the pedal without a
    // controller.
    EXPECT_EQ (plugin.parameter (P::sustainPedal).controller.load(), MIDI::none);
    plugin.assignController (MIDI::none, P::toneKnob, true);
    EXPECT_EQ (plugin.getParamIndexByController (64), P::sustainPedal);

    // Other factory holders are not free for learning.
    EXPECT_FALSE (plugin.isControllerUseable (11));
}

TEST (InstrumentDeclarations, ResetAfterTheFirstFiftyChangesNothingAndMayRunAgain)
{
    // Right after the first fifty declarations and their reset: exactly the table.
    InstrumentTestPlugin first (false);
    // Only the first fifty are declared at this point, so the checks below see the effect of the
    // first reset alone.
    ASSERT_EQ (first.getNumParams(), 50);
    const auto rows = gvn::params::instrumentParamsFirst();
    for (int i = 0; i < 50; ++i)
    {
        const auto& p = first.parameter (i);
        EXPECT_EQ (p.value.load(), p.factoryValue) << p.name;
        EXPECT_EQ (p.controller.load(), MIDI::isSlot (rows[(size_t) i].controller) ? rows[(size_t) i].controller : MIDI::none) << p.name;
        EXPECT_EQ (p.changeCount.load(), 2) << p.name;  // one bump by the reset
    }

    // The second reset, after every declaration, leaves the same state; so does a third.
    first.finishConstruction();
    // finishConstruction already includes the reset after all declarations, so this snapshot is
    // the state after the second one and the call below is the third.
    const auto once = resetStateOf (first);
    first.factoryReset();
    EXPECT_EQ (resetStateOf (first), once);

    // Values moved by the user come back; the four controller values are kept on reset, with
    // their controllers (a learnt slot stays theirs, their table slot is left free).
    first.setParameterValue (P::pickup, false, false, 0.0f);
    first.setParameterValue (P::mutingCc, false, false, 0.5f);
    first.assignController (12, P::mutingCc, true);
    // This changes the user default rather than the value. The expected state below keeps the old
    // default, so the reset has to restore it too.
    first.parameter (P::doubling).defaultValue.store (1.0f);
    first.factoryReset();
    // Starts from the state before the user's changes and edits only what must survive. Pickup's
    // value and doubling's default are left untouched here, so both must have come back.
    auto expected = once;
    expected.values[P::mutingCc] = 0.5f;
    if (const auto tableSlot = once.controllers[P::mutingCc]; MIDI::isSlot (tableSlot))
        expected.map[(size_t) tableSlot] = -1;
    // If another parameter held slot 12, it lost it to the muting controller and stays without one
    // after the reset. The holder is looked up in the earlier snapshot, and the two assignments
    // below come last so that slot 12 ends with its new owner whatever was cleared before.
    if (const auto holder = once.map[12]; holder >= 0)
        expected.controllers[(size_t) holder] = MIDI::none;
    expected.controllers[P::mutingCc] = 12;
    expected.map[12] = P::mutingCc;
    EXPECT_EQ (resetStateOf (first), expected);
    // Runs the reset again on the edited state, to show that the kept values and the learnt slot
    // survive more than one.
    first.factoryReset();
    EXPECT_EQ (resetStateOf (first), expected);

    // Resets during construction write no settings file.
    first.settings.flush();
    // Writes are deferred until a flush, so without the one above an empty list would prove
    // nothing. The writer was never armed here, and posts made while disarmed are dropped.
    EXPECT_TRUE (first.writes.empty());
}
