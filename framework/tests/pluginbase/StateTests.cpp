// State: the keys and their text, round trips, the refusal of bad states, missing keys, sections,
// files, the resets and the named setters.

#include "PluginTestSupport.h"
#include "TSVSerializer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace pbtest;

namespace
{
// Takes the same path as a host saving the plug-in, so comparing this text before and after a call
// shows whether anything that gets saved has changed.
juce::String stateOf (AudioPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toString();
}

// Copies the bytes instead of converting the number, since states hold the bit pattern as a
// decimal integer: 0.5f gives 1056964608.
int bitsOf (float v)
{
    int b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

/** Changes every kind of value of the test plug-in away from the factory state (except the
    parameter a load leaves alone, which has tests of its own). */
void scramble (TestPlugin& p)
{
    // Both formulas stay within 0 to 1 and depend only on the index, so two scrambled plug-ins
    // agree. Index 1 gets the value 37/99 and the default 1/9.
    for (int i = 0; i < p.getNumParams(); ++i)
    {
        if (p.parameter (i).keepOnReset)
            continue;
        p.setParameterValue (i, true, true, (float) ((i * 37) % 100) / 99.0f);
        p.parameter (i).defaultValue = (float) ((i * 11) % 10) / 9.0f;
    }
    // Moves controllers as well as values, so a load that forgets the controller keys cannot pass
    // the round trip.
    p.assignController (20, p.findParameter ("mode"), true);
    p.assignController (64, p.findParameter ("scale"), true);  // takes "sustain"'s slot
    p.extraValue = 42;
}
} // namespace

TEST (State, KeysAreSortedLinesWithTheFloatBitsInDecimal)
{
    TestPlugin p;
    const auto text = stateOf (p);
    const auto lines = juce::StringArray::fromLines (text.trimEnd());

    // Written once through the helper and once as the literal number for the default, so an error
    // in the helper alone cannot hide a changed format.
    EXPECT_TRUE (lines.contains ("gain\t" + juce::String (bitsOf (0.5f))));
    EXPECT_TRUE (lines.contains ("gain_cc\t7"));
    EXPECT_TRUE (lines.contains ("gain_def\t1056964608"));
    EXPECT_TRUE (lines.contains ("mute\t0"));
    // A parameter without a controller still writes its key, with 131 standing for none.
    EXPECT_TRUE (lines.contains ("mute_cc\t131"));
    EXPECT_TRUE (lines.contains ("sustain_cc\t64"));
    EXPECT_FALSE (lines.contains ("sustain\t0"));          // storeMode 2: the controller only
    EXPECT_FALSE (text.contains ("scratch"));               // section -5: never saved
    EXPECT_TRUE (lines.contains ("test_extra\t0"));
    // The strict comparison also rules out a key line that appears twice.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_LT (lines[i - 1].compare (lines[i]), 0) << lines[i];
    EXPECT_TRUE (text.endsWith ("\n"));
}

// The second plug-in starts from factory values, so whatever matches after the load must have come
// through the saved bytes. Scrambling moved slot 64 from "sustain" to "scale", and that change of
// owner has to survive too.
TEST (State, RoundTripThroughAFreshInstanceIsByteIdentical)
{
    TestPlugin first;
    scramble (first);
    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    TestPlugin second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second.getStateInformation (again);
    EXPECT_EQ (again.toString(), saved.toString());
    EXPECT_EQ (second.extraValue, 42);
    EXPECT_EQ (second.getParamIndexByController (64), second.findParameter ("scale"));
    EXPECT_EQ (second.parameter (second.findParameter ("sustain")).controller.load(), (int) MIDI::none);
    // Fixes the order of the hooks: the check comes before the begin hook, and the extra state is
    // read between begin and end.
    EXPECT_EQ (second.hookLog.joinIntoString (","), "check -1,begin -1,load -1,end -1");
}

// Each row damages or replaces one key in an otherwise good state. A refused row must leave the
// target as it was, although its other keys are valid and differ from the target's values, so
// checking has to finish before anything is applied.
TEST (State, BadStatesAreRefusedWholeAndChangeNothing)
{
    struct Row
    {
        const char* what;
        juce::String key;
        juce::String value;
        bool accepted;
    };
    // Two rows target silent wrapping. 5351931904 is 2^32 + 1056964608, which cut to 32 bits would
    // read as a good 0.5, and 4294967303 is 2^32 + 7, which would become controller 7. The
    // "scratch" row is accepted despite its 9.0, because that parameter is in section -5 and its
    // key is not looked at.
    const std::vector<Row> table {
        { "value above 1",            "gain",            juce::String (bitsOf (1.5f)),  false },
        { "negative value",           "tone",            juce::String (bitsOf (-0.25f)), false },
        { "NaN value",                "gain",            juce::String (bitsOf (std::numeric_limits<float>::quiet_NaN())), false },
        { "infinite default",         "mode_def",        juce::String (bitsOf (std::numeric_limits<float>::infinity())), false },
        { "default above 1",          "scale_def",       juce::String (bitsOf (2.0f)), false },
        { "controller 130",           "gain_cc",         "130",  false },
        { "controller -1",            "gain_cc",         "-1",   false },
        { "unreadable controller",    "gain_cc",         "abc",  false },
        { "controller-only 200",      "sustain_cc",      "200",  false },
        { "controller 131 is none",   "gain_cc",         "131",  true },
        { "controller 129",           "tone_cc",         "129",  true },
        { "value exactly 1",          "gain",            juce::String (bitsOf (1.0f)), true },
        // A value or controller that is not a whole decimal integer is damage, never 0.
        { "value not a number",       "drive",           "zero", false },
        { "value nan",                "gain",            "nan",  false },
        { "value inf",                "gain",            "inf",  false },
        { "value empty",              "gain",            "",     false },
        { "value as a float text",    "gain",            "0.5",  false },
        { "value with exponent",      "gain",            "1e9",  false },
        { "value in hex",             "gain",            "0x3f800000", false },
        { "value with junk after",    "gain",            "1056964608abc", false },
        { "value with a blank",       "gain",            " 1056964608", false },
        { "value beyond 32 bits",     "gain",            "5351931904", false },
        { "default not a number",     "gain_def",        "nan",  false },
        { "controller wraps to 7",    "gain_cc",         "4294967303", false },
        { "controller in hex",        "gain_cc",         "0x7",  false },
        { "controller-only junk",     "sustain_cc",      "64x",  false },
        { "value with a plus sign",   "gain",            "+1056964608", true },
        { "hidden section ignored",   "scratch",         juce::String (bitsOf (9.0f)), true },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        TestPlugin source;
        scramble (source);
        TSVSerializer store;
        source.saveParametersTo (store, -1);
        // Differs from the target's 0, so extra state applied by a refused load would show up
        // below.
        store.setInt ("test_extra", 7);
        // Comes after the save so that the row's text takes the place of the good entry for that
        // key.
        store.setString (row.key, row.value);

        TestPlugin target;
        const auto before = stateOf (target);
        EXPECT_EQ (target.loadParametersFrom (store, -1), row.accepted);
        if (! row.accepted)
        {
            EXPECT_EQ (stateOf (target), before);
            EXPECT_EQ (target.extraValue, 0);
            // A refusal must come before the begin hook, so a plug-in never sees a load start that
            // is then abandoned.
            EXPECT_FALSE (target.hookLog.contains ("begin -1"));
        }
    }
}

TEST (State, AHostStateThatFailsToParseIsRefusedWhole)
{
    TestPlugin p;
    const auto before = stateOf (p);

    TestPlugin source;
    scramble (source);
    auto text = stateOf (source);
    // A broken line in the middle: entries before it parse, the state as a whole does not.
    text = text.replace ("mode\t", "mode ");
    // With its tab replaced by a blank, the "mode" line has no separator between key and value any
    // more.
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    EXPECT_EQ (stateOf (p), before);

    // The extra check of the plug-in refuses too, and only that hook ran.
    p.hookLog.clear();
    // From here on the text itself is good, so only the plug-in's own check can be the cause of
    // the refusal.
    p.allowExtraLoad = false;
    const auto good = stateOf (source);
    p.setStateInformation (good.toRawUTF8(), (int) good.getNumBytesAsUTF8());
    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.hookLog.joinIntoString (","), "check -1");
}

// The loading plug-in is scrambled first, so factory values found afterwards must have been put
// there by the load and not simply left over from construction.
TEST (State, MissingKeysGiveFactoryValuesAndControllers)
{
    TestPlugin source;
    scramble (source);
    TSVSerializer full;
    source.saveParametersTo (full, -1);

    TestPlugin p;
    scramble (p);
    const auto gain = p.findParameter ("gain");
    const auto tone = p.findParameter ("tone");
    const auto sustain = p.findParameter ("sustain");

    TSVSerializer store;
    store.copyFrom (full);
    TSVSerializer without;
    // Rebuild the store without: every key of "gain", the controller of "tone", the controller
    // of the controller-only "sustain".
    for (const auto& line : juce::StringArray::fromLines (juce::String (store.toText())))
    {
        // Splits at the first tab only, so the rest of the line is carried over as the value
        // unchanged.
        const auto key = line.upToFirstOccurrenceOf ("\t", false, false);
        // The prefix test drops "gain", "gain_def" and "gain_cc" together, while "tone" and
        // "sustain" lose just their controller keys.
        if (key.isEmpty() || key.startsWith ("gain") || key == "tone_cc" || key == "sustain_cc")
            continue;
        without.setString (key, line.fromFirstOccurrenceOf ("\t", false, false));
    }

    ASSERT_TRUE (p.loadParametersFrom (without, -1));
    EXPECT_EQ (p.parameter (gain).value.load(), 0.5f);
    EXPECT_EQ (p.parameter (gain).defaultValue.load(), 0.5f);
    // With all of its keys gone, "gain" ends with no controller, not with its factory 7. That
    // differs from "tone" below, which has its value and default and lacks only the controller
    // key.
    EXPECT_EQ (p.parameter (gain).controller.load(), (int) MIDI::none);
    // Value and default present, controller missing: the factory controller, never slot 0.
    EXPECT_EQ (p.parameter (tone).controller.load(), 74);
    EXPECT_EQ (p.getParamIndexByController (0), -1);
    EXPECT_EQ (p.parameter (tone).value.load(), source.parameter (tone).value.load());
    // The store also gives slot 64 to "scale", so this looks at the field of "sustain" itself and
    // not at which parameter owns the slot.
    EXPECT_EQ (p.parameter (sustain).controller.load(), 64);
}

// Follows one kept parameter through a load, both resets and a clash over a slot. Its value, user
// default and controller are all moved off their factory settings first, so restoring any of them
// would be noticed.
TEST (State, KeepOnResetParametersKeepTheirValuesAndControllersThroughLoadsAndResets)
{
    TestPlugin p;
    const auto pressure = p.findParameter ("pressure");  // keepOnReset, factory controller: aftertouch
    const auto gain = p.findParameter ("gain");
    const auto tone = p.findParameter ("tone");          // factory controller 74
    p.setParameterValue (pressure, true, true, 0.6f);
    p.parameter (pressure).defaultValue = 0.3f;
    p.assignController (30, pressure, true);             // not its factory slot
    p.setParameterValue (gain, true, true, 0.9f);

    // Checks both directions of the mapping, the parameter's own controller and the owner of the
    // slot, and that the factory aftertouch slot was not handed back.
    const auto expectKept = [&] (int slot, const char* after)
    {
        SCOPED_TRACE (after);
        EXPECT_EQ (p.parameter (pressure).value.load(), 0.6f);
        EXPECT_EQ (p.parameter (pressure).defaultValue.load(), 0.3f);
        EXPECT_EQ (p.parameter (pressure).controller.load(), slot);
        EXPECT_EQ (p.getParamIndexByController (slot), pressure);
        EXPECT_EQ (p.getParamIndexByController (MIDI::aftertouch), -1);
    };

    TestPlugin other;
    // The index found in one instance is valid in the other, because both build their parameters
    // from the same table.
    other.setParameterValue (pressure, true, true, 0.1f);
    other.assignController (20, pressure, true);
    TSVSerializer store;
    other.saveParametersTo (store, -1);
    ASSERT_TRUE (p.loadParametersFrom (store, -1));
    expectKept (30, "a load that contains it");

    // "gain" was moved to 0.9 before the load, and the load brought its default of 0.5, while the
    // kept parameter must ignore its own default of 0.3.
    p.resetParametersToDefault (-1);
    expectKept (30, "the reset to the user defaults");
    EXPECT_EQ (p.parameter (gain).value.load(), 0.5f);  // the loaded default

    p.setParameterValue (gain, true, true, 0.9f);
    p.factoryResetParameters (-1);
    expectKept (30, "the factory reset");
    EXPECT_EQ (p.parameter (gain).value.load(), 0.5f);
    EXPECT_EQ (p.parameter (gain).controller.load(), 7);

    // Holding another parameter's factory slot: the reset leaves it with the kept parameter.
    p.assignController (74, pressure, true);
    // Section -1 covers everything and 2 is the section of both "pressure" and "tone". In either
    // case "tone" finds its factory slot 74 taken and is left without a controller.
    for (const int section : { -1, 2 })
    {
        p.factoryResetParameters (section);
        expectKept (74, section == -1 ? "the factory reset, holding tone's slot" : "the reset of its section");
        EXPECT_EQ (p.parameter (tone).controller.load(), (int) MIDI::none);
    }

    // A load that lacks its keys sets it to factory values after all.
    TSVSerializer empty;
    // An empty store is accepted. Being kept protects a parameter from values in a state, but not
    // from the missing-key rule, so 0.6 falls back to the factory 0.
    ASSERT_TRUE (p.loadParametersFrom (empty, -1));
    EXPECT_EQ (p.parameter (pressure).value.load(), 0.0f);
}

// The text checks work on substrings: no key or value of section 2 contains "gain" or "sustain",
// so one stray key of section 0 is enough to fail. The extra key is expected because the plug-in
// writes it for section 2 as well as for -1.
TEST (State, SectionsSaveAndLoadOnlyTheirParameters)
{
    TestPlugin p;
    scramble (p);
    TSVSerializer store;
    p.saveParametersTo (store, 2);
    const auto text = juce::String (store.toText());
    EXPECT_TRUE (text.contains ("scale\t"));
    EXPECT_TRUE (text.contains ("tone_cc\t"));
    EXPECT_TRUE (text.contains ("test_extra\t42"));
    EXPECT_FALSE (text.contains ("gain"));
    EXPECT_FALSE (text.contains ("sustain"));

    TestPlugin q;
    ASSERT_TRUE (q.loadParametersFrom (store, 2));
    EXPECT_EQ (valueOf (q, "scale"), valueOf (p, "scale"));
    EXPECT_EQ (valueOf (q, "gain"), 0.5f);  // section 0 untouched
}

TEST (State, FilesSaveAtomicallyAndRefuseFolders)
{
    gvn::test::TempDir dir;
    TestPlugin p;
    scramble (p);

    const juce::File folder (dir.file ("a folder"));
    ASSERT_TRUE (folder.getChildFile ("inside.txt").create());
    // Saving to a path that is a folder must fail without removing the folder or what is in it.
    EXPECT_FALSE (p.saveToFile (folder, -1));
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());

    // Parent folders are made; saving over a file replaces it whole.
    const juce::File file (dir.file ("presets/user/one.gvn"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The old content is 12000 bytes, much longer than a state, so a save that wrote over the
    // start without replacing the file would leave a visible tail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old\tcontent\n", 1000)));
    juce::File target (file);
    helper::DynamicMethodParamStack s;
    int section = -1;
    bool ok = false;
    // The stack holds pointers to these locals, so they must outlive the calls. The same stack
    // later serves the load, with the same file and section.
    s.setArg (0, &target).setArg (1, &section).setResult (&ok);
    p.callDynamicMethod ("saveToFile", s);
    EXPECT_TRUE (ok);
    EXPECT_EQ (file.loadFileAsString(), stateOf (p));
    // Exactly one file may remain, so a temporary file left beside the target would fail here.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    TestPlugin q;
    // Cleared so that the true below can come only from the load and not from the earlier save.
    ok = false;
    q.callDynamicMethod ("loadFromFile", s);
    EXPECT_TRUE (ok);
    EXPECT_EQ (stateOf (q), stateOf (p));
    EXPECT_FALSE (q.loadFromFile (juce::File (dir.file ("missing.gvn")), -1));

    // A file that breaks off part-way is refused whole.
    const auto before = stateOf (q);
    // The first two lines are well formed and would change "gain" and "mode"; only the third,
    // which has no tab, makes the file bad.
    const juce::File broken (dir.write ("broken.gvn", "gain\t0\nmode_cc\t5\nno tab here\n"));
    EXPECT_FALSE (q.loadFromFile (broken, -1));
    EXPECT_EQ (stateOf (q), before);
    // None of these parent folders exists yet, so the save has to create the whole chain.
    EXPECT_TRUE (q.saveToFile (juce::File (dir.file ("deep/new/folder/two.gvn")), 2));
}

// Calls the setters and resets by name through one argument stack. Arguments are passed by
// address, so changing a local such as the index or choice changes the next call without setting
// the argument again.
TEST (State, NamedSettersAndResets)
{
    TestPlugin p;
    const auto mode = p.findParameter ("mode");
    const auto mute = p.findParameter ("mute");

    helper::DynamicMethodParamStack s;
    int index = mode, choice = 2, scratch = 0;
    s.setArg (0, &index).setArg (1, &choice).setResult (&scratch);
    p.callDynamicMethod ("setParameterInt", s);
    EXPECT_EQ (ParamConversion::choiceIndex (valueOf (p, "mode"), 3), 2);
    choice = 0;
    // Changes only the user default; the current choice stays 2 until the reset further down.
    p.callDynamicMethod ("setParameterDefaultInt", s);
    EXPECT_EQ (p.parameter (mode).defaultValue.load(), 0.0f);

    bool on = true;
    index = mute;
    // Argument 1 now points to a bool instead of an int, as this setter expects; argument 0 still
    // points to the index.
    s.setArg (1, &on);
    p.callDynamicMethod ("setParameterBool", s);
    EXPECT_EQ (valueOf (p, "mute"), 1.0f);

    ParamSnapshot snap;
    index = mode;
    s.setArg (1, &on).setResult (&snap);
    p.callDynamicMethod ("getParameterValue", s);
    EXPECT_EQ (snap.value.choices, 3);
    EXPECT_EQ ((*snap.textFunction) (snap.value), "mode 2");
    p.callDynamicMethod ("getParameterFactoryValue", s);
    // The factory choice is 1 of 3 and is held as 1/3, so choices are stored as fractions and not
    // as plain indices.
    EXPECT_EQ (snap.value.value, 1.0f / 3.0f);

    int section = -1;
    // Argument 0 changes meaning here from a parameter index to a section, where -1 is the whole
    // plug-in.
    s.setArg (0, &section).setResult (&scratch);
    p.callDynamicMethod ("resetAllParamsToDefault", s);
    // The user default set to choice 0 above wins over the factory choice.
    EXPECT_EQ (valueOf (p, "mode"), 0.0f);
    p.callDynamicMethod ("factoryResetAllParam", s);
    EXPECT_EQ (valueOf (p, "mode"), 1.0f / 3.0f);
    // Unlike the reset to user defaults, the factory reset also puts the default itself back.
    EXPECT_EQ (p.parameter (mode).defaultValue.load(), 1.0f / 3.0f);
    EXPECT_EQ (valueOf (p, "mute"), 0.0f);
    // No state was loaded in this test, so this entry shows that the resets run the extra-state
    // hook too.
    EXPECT_TRUE (p.hookLog.contains ("load -1"));

    juce::String name;
    int count = 0;
    // Row 3 of the parameter table, counted from 0, is "scale"; moving rows in the table breaks
    // this check.
    index = 3;
    s.setArg (0, &index).setResult (&name);
    p.callDynamicMethod ("getParameterName", s);
    EXPECT_EQ (name, "scale");
    s.setResult (&count);
    p.callDynamicMethod ("getParameterNum", s);
    EXPECT_EQ (count, (int) TestPlugin::table().size());
    p.callDynamicMethod ("getParameterNumHostKnown", s);
    EXPECT_EQ (count, p.getNumHostParameters());
}
