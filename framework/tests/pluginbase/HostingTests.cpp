// The test instrument built as VST3 and LV2 and loaded through JUCE's own hosting: what a host
// sees of the parameters (count, names, texts, steps, defaults), automation by index, and the
// host's state save and restore. lv2info checks the LV2 bundle's parameter list.

#include "FrameworkTrace.h"
#include "FrameworkTraceLines.h"
#include "ScopedEnvironmentVariable.h"
#include "StderrCapture.h"
#include "TestPlugin.h"
#include "Lv2TestHost.h"
#include "PluginHosting.h"
#include "TempDir.h"
#include "TSVSerializer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace
{
const juce::String lv2Uri ("http://gorvanth.invalid/plugins/pluginbase-test");

/** The host-visible rows of the test plug-in's table, in host index order. */
std::vector<TestPlugin::ParamSpec> hostRows()
{
    std::vector<TestPlugin::ParamSpec> rows;
    for (const auto& r : TestPlugin::table())
        if (r.hostVisible)
            rows.push_back (r);
    return rows;
}

float factoryValueOf (const TestPlugin::ParamSpec& r)
{
    if (r.numChoices == 1)
        return r.factory;
    if (r.numChoices == 2 && r.storeMode == 1)
        return r.factory > 0.5f ? 1.0f : 0.0f;
    return ParamConversion::valueOfChoice ((int) r.factory, r.numChoices);
}

/** The factory choice of a choice or switch row. */
int factoryChoiceOf (const TestPlugin::ParamSpec& r)
{
    if (r.numChoices == 2 && r.storeMode == 1)
        return r.factory > 0.5f ? 1 : 0;
    return (int) r.factory;
}

/** What an LV2 host holds for a row's factory value: choice k of n at the scale point k / (n - 1). */
float lv2HostValueOf (const TestPlugin::ParamSpec& r)
{
    if (r.numChoices < 2)
        return r.factory;
    return (float) factoryChoiceOf (r) / (float) (r.numChoices - 1);
}

/** The plug-in's own state text inside an LV2 host's state (JUCE's wrapper stores it as one
    base64 string, "size.chars"); empty when none is found. */
juce::String pluginStateInside (const juce::MemoryBlock& hostState)
{
    const auto text = hostState.toString();
    for (int start = text.indexOfChar ('"'); start >= 0; start = text.indexOfChar (start + 1, '"'))
    {
        const auto end = text.indexOfChar (start + 1, '"');
        if (end < 0)
            break;
        const auto literal = text.substring (start + 1, end);
        juce::MemoryBlock decoded;
        if (literal.containsChar ('.') && literal.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")
            && decoded.fromBase64Encoding (literal) && decoded.getSize() > 0)
            return decoded.toString();
        start = end;
    }
    return {};
}

/** JUCE's LV2 hosting with the test bundle as its only plug-in. */
struct Lv2Host
{
    gvn::test::Lv2TestHost host { GORVANTH_TESTPLUGIN_LV2_DIR, lv2Uri };

    /** The test plug-in, or null when the hosting found none in the bundle. */
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = host.load (48000.0, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return plugin;
    }
};

/** Checks the start-up layer's lines of a hosted plug-in's life: the message manager belongs to
    JUCE's wrapper, so the layer neither announces nor deletes it, and the last instance's
    going shuts the layer down. */
void expectStartUpLinesOfAHostedPlugin (const std::vector<std::string>& lines)
{
    const auto count = [&] (const char* text) { return std::count (lines.begin(), lines.end(), std::string (text)); };
    EXPECT_GE (count ("shutdown GUI begin"), 1);
    EXPECT_EQ (count ("shutdown GUI begin"), count ("shutdown GUI end"));
    EXPECT_EQ (count ("message thread create good"), 0);
    EXPECT_EQ (count ("message thread delete good"), 0);
    const auto begin = std::find (lines.begin(), lines.end(), std::string ("shutdown GUI begin"));
    ASSERT_NE (begin, lines.end());
    EXPECT_EQ (std::find (begin, lines.end(), std::string ("shutdown GUI end")) - begin, 1);
}

class HostedPlugin : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = gvn::test::loadVst3 (format, juce::File (GORVANTH_TESTPLUGIN_VST3), 48000.0, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (48000.0, 256);
        }
        return instance;
    }

    static float renderLevel (juce::AudioPluginInstance& p)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), 256);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer.getSample (0, 255);
    }

    /** What the VST3 plug-in writes to standard error in one life: loaded, one block, deleted. */
    std::vector<std::string> vst3LifeLines()
    {
        gvn::test::StderrCapture capture;
        auto plugin = load();
        EXPECT_NE (plugin, nullptr);
        if (plugin != nullptr)
        {
            renderLevel (*plugin);
            plugin.reset();
        }
        capture.stop();
        return capture.lines();
    }

    /** The same for the LV2 plug-in; nothing when JUCE's LV2 hosting found no plug-in in the bundle. */
    std::optional<std::vector<std::string>> lv2LifeLines()
    {
        Lv2Host host;
        gvn::test::StderrCapture capture;
        auto plugin = host.load();
        if (plugin == nullptr)
            return std::nullopt;
        plugin->enableAllBuses();
        plugin->prepareToPlay (48000.0, 256);
        renderLevel (*plugin);
        plugin->releaseResources();
        plugin.reset();
        capture.stop();
        return capture.lines();
    }
};

/** The lines as one text, for a failure's message. */
std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

TEST_F (HostedPlugin, Vst3ShowsEveryHostParameterWithNameStepsDefaultAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto rows = hostRows();
    const auto& params = plugin->getParameters();

    // Ours come first, at their host indices; the wrapper's own (bypass, MIDI controllers) follow.
    ASSERT_GE (params.size(), (int) rows.size());

    for (int h = 0; h < (int) rows.size(); ++h)
    {
        const auto& r = rows[(size_t) h];
        auto* p = params[h];
        SCOPED_TRACE (r.name);
        EXPECT_EQ (p->getName (100), juce::String (r.name));
        EXPECT_NEAR (p->getDefaultValue(), factoryValueOf (r), 1.0e-6);
        EXPECT_NEAR (p->getValue(), factoryValueOf (r), 1.0e-6);
        EXPECT_EQ (p->getNumSteps(), r.numChoices == 1 ? juce::AudioProcessor::getDefaultNumParameterSteps() : r.numChoices);

        const auto choices = TestPlugin::choicesFor (r);
        if (r.numChoices == 1)
        {
            EXPECT_EQ (p->getText (0.25f, 100), "0.25 dB");
        }
        else
        {
            for (int k = 0; k < r.numChoices; ++k)
            {
                const auto v = ParamConversion::valueOfChoice (k, r.numChoices);
                EXPECT_EQ (p->getText (v, 100), choices[k]) << "choice " << k;
                EXPECT_NEAR (p->getValueForText (choices[k]), v, 1.0e-6) << "choice " << k;
            }
        }
    }
}

TEST_F (HostedPlugin, Vst3AutomationByIndexReachesTheProcessing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_NEAR (renderLevel (*plugin), 0.5f, 1.0e-6);  // "gain" at its factory value

    plugin->getParameters()[0]->setValue (0.3f);
    EXPECT_NEAR (renderLevel (*plugin), 0.3f, 1.0e-6);
    EXPECT_NEAR (plugin->getParameters()[0]->getValue(), 0.3f, 1.0e-6);

    plugin->getParameters()[3]->setValue (ParamConversion::valueOfChoice (13, 22));
    renderLevel (*plugin);
    EXPECT_EQ (plugin->getParameters()[3]->getCurrentValueAsText(), "scale 13");
}

TEST_F (HostedPlugin, Vst3StateSaveAndRestoreCarryEveryValue)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto& params = first->getParameters();
    params[0]->setValue (0.125f);
    params[2]->setValue (ParamConversion::valueOfChoice (2, 3));
    params[4]->setValue (ParamConversion::valueOfChoice (7, 41));
    params[1]->setValue (1.0f);
    renderLevel (*first);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (renderLevel (*second), 0.125f, 1.0e-6);

    for (int h = 0; h < (int) hostRows().size(); ++h)
        EXPECT_NEAR (second->getParameters()[h]->getValue(), first->getParameters()[h]->getValue(), 1.0e-6) << h;
    EXPECT_EQ (second->getParameters()[4]->getCurrentValueAsText(), "preset slot 7");

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST_F (HostedPlugin, Lv2BundleLoadsThroughJuceHosting)
{
    Lv2Host host;
    auto plugin = host.load();
    if (plugin == nullptr)
        GTEST_SKIP() << "JUCE's LV2 hosting found no plug-in in the bundle";

    // LV2 hosts list parameters by their IDs, not by index: find ours by name.
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin->getParameters())
        byName[p->getName (100)] = p;
    for (const auto& r : hostRows())
    {
        ASSERT_TRUE (byName.count (r.name) == 1) << r.name;
        EXPECT_NEAR (byName[r.name]->getValue(), lv2HostValueOf (r), 1.0e-5) << r.name;
    }
    EXPECT_EQ (byName.count ("gui page"), 0u);

    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 256);
    byName["gain"]->setValue (0.75f);
    EXPECT_NEAR (renderLevel (*plugin), 0.75f, 1.0e-6);
    plugin->releaseResources();
}

TEST_F (HostedPlugin, Lv2HostsShowTheChoiceThePluginPlays)
{
    Lv2Host host;
    auto plugin = host.load();
    if (plugin == nullptr)
        GTEST_SKIP() << "JUCE's LV2 hosting found no plug-in in the bundle";
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 256);

    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin->getParameters())
        byName[p->getName (100)] = p;

    // JUCE's LV2 hosting shows the label of the nearest scale point, as LV2 hosts do. Every
    // choice parameter shows its factory choice ("scale" choice 13 of 22 once showed "scale 12").
    for (const auto& r : hostRows())
    {
        if (r.numChoices < 2)
            continue;
        SCOPED_TRACE (r.name);
        const auto choices = TestPlugin::choicesFor (r);
        EXPECT_EQ (byName[r.name]->getCurrentValueAsText(), choices[factoryChoiceOf (r)]);
        EXPECT_EQ (byName[r.name]->getNumSteps(), r.numChoices);
    }

    // A choice the host sets is the choice the plug-in then holds, for every choice.
    const auto rows = hostRows();
    for (const char* name : { "scale", "preset slot", "mode", "mute" })
    {
        const auto& r = *std::find_if (rows.begin(), rows.end(), [&] (const auto& row) { return juce::String (row.name) == name; });
        const auto choices = TestPlugin::choicesFor (r);
        for (int k = 0; k < r.numChoices; ++k)
        {
            SCOPED_TRACE (choices[k]);
            auto* p = byName[name];
            p->setValue (p->getValueForText (choices[k]));
            renderLevel (*plugin);  // the host hands the value over in a block
            EXPECT_EQ (p->getCurrentValueAsText(), choices[k]);

            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            TSVSerializer store;
            const auto text = pluginStateInside (state);
            ASSERT_TRUE (text.isNotEmpty()) << state.toString();
            store.parseText (text.toRawUTF8(), text.getNumBytesAsUTF8());
            const auto bits = store.getInt (name, -1);
            float stored;
            std::memcpy (&stored, &bits, sizeof stored);
            EXPECT_EQ (ParamConversion::choiceIndex (stored, r.numChoices), k);
        }
    }
    plugin->releaseResources();
}

TEST_F (HostedPlugin, Vst3AndLv2PluginsRunTheStartUpLayerOnTheWrappersMessageManager)
{
    // The lines are written only when asked for.
    const gvn::test::ScopedEnvironmentVariable verbose (pellum::FrameworkTrace::environmentVariable, "1");
    {
        const auto lines = vst3LifeLines();
        SCOPED_TRACE ("VST3:\n" + joined (lines));
        expectStartUpLinesOfAHostedPlugin (lines);
    }
    {
        const auto lines = lv2LifeLines();
        if (! lines)
            GTEST_SKIP() << "JUCE's LV2 hosting found no plug-in in the bundle";
        SCOPED_TRACE ("LV2:\n" + joined (*lines));
        expectStartUpLinesOfAHostedPlugin (*lines);
    }
}

// JUCE writes the maintainer's homepage and e-mail as "<>" when a plug-in names none, which hosts
// resolve to the TTL file itself and show as the author's addresses. The build takes them out.
TEST (Lv2Bundle, NamesItsAuthorWithoutAddressesThatPointAtItsOwnFiles)
{
    const auto bundleParent = juce::File (GORVANTH_TESTPLUGIN_LV2_DIR).getParentDirectory().getFullPathName();
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "env", "LV2_PATH=" + bundleParent, "lv2info", lv2Uri },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = lv2info.readAllProcessOutput();
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));
    ASSERT_EQ (lv2info.getExitCode(), 0u) << output;

    juce::StringArray lines;
    lines.addLines (output);
    bool author = false;
    for (const auto& line : lines)
    {
        if (line.trim().startsWith ("Author"))
        {
            author = author || line.contains ("Quenmark");
            EXPECT_FALSE (line.contains (".ttl") || line.contains ("file:")) << line;
        }
    }
    EXPECT_TRUE (author) << output;
}

TEST (Lv2Bundle, Lv2infoListsOneWritableParameterPerHostParameter)
{
    gvn::test::TempDir dir;
    const auto ttl = dir.file ("plugin.ttl");
    const auto bundleParent = juce::File (GORVANTH_TESTPLUGIN_LV2_DIR).getParentDirectory().getFullPathName();

    juce::ChildProcess lv2info;
    juce::StringArray args { "env", "LV2_PATH=" + bundleParent, "lv2info", "-p", juce::String (ttl), lv2Uri };
    ASSERT_TRUE (lv2info.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = lv2info.readAllProcessOutput();
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));
    ASSERT_EQ (lv2info.getExitCode(), 0u) << output;

    // lv2info writes the plug-in's description: one writable parameter per host parameter.
    const auto description = juce::File (ttl).loadFileAsString();
    const auto writable = description.fromFirstOccurrenceOf ("patch#writable>", false, false).upToFirstOccurrenceOf (";", false, false);
    std::set<juce::String> ids;
    const auto prefix = "<" + lv2Uri + ":";
    for (auto rest = writable; rest.contains (prefix);)
    {
        rest = rest.fromFirstOccurrenceOf (prefix, false, false);
        ids.insert (rest.upToFirstOccurrenceOf (">", false, false));
    }

    std::set<juce::String> expected;
    for (int h = 0; h < (int) hostRows().size(); ++h)
        expected.insert ("p" + juce::String (h));
    EXPECT_EQ (ids, expected) << description;

    // The bundle's own description gives each of them its name.
    const auto dsp = juce::File (GORVANTH_TESTPLUGIN_LV2_DIR).getChildFile ("dsp.ttl").loadFileAsString();
    const auto rows = hostRows();
    for (int h = 0; h < (int) rows.size(); ++h)
    {
        const auto block = dsp.fromFirstOccurrenceOf ("plug:p" + juce::String (h) + "\n", false, false)
                              .upToFirstOccurrenceOf ("\n\n", false, false);
        EXPECT_TRUE (block.contains ("rdfs:label \"" + juce::String (rows[(size_t) h].name) + "\"")) << h << block;
    }
}

TEST_F (HostedPlugin, Vst3AndLv2PluginsWriteNoTraceLinesUnlessAsked)
{
    const gvn::test::ScopedEnvironmentVariable verbose (pellum::FrameworkTrace::environmentVariable, gvn::test::traceNotAskedFor());
    const auto expectNoTraceLines = [] (const std::vector<std::string>& lines)
    {
        for (const auto& line : lines)
            EXPECT_FALSE (gvn::test::isFrameworkTraceLine (line)) << line;
    };
    {
        SCOPED_TRACE ("VST3");
        expectNoTraceLines (vst3LifeLines());
    }
    {
        const auto lines = lv2LifeLines();
        if (! lines)
            GTEST_SKIP() << "JUCE's LV2 hosting found no plug-in in the bundle";
        SCOPED_TRACE ("LV2");
        expectNoTraceLines (*lines);
    }
}
