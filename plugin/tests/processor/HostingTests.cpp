// GorvanthPlugin as a host sees it, through JUCE's VST3 and LV2 hosting: the 796 host parameters
// with the golden names at their host indices, MIDI in and guitar out at the reported latency,
// the state round trip and a refused state, and the buses. The bundles are the ones the normal build makes.
#include "ProcessorTestSupport.h"

#include "FrameworkTrace.h"

#include <FrameworkTraceLines.h>
#include <Lv2TestHost.h>
#include <PluginHosting.h>
#include <ScopedEnvironmentVariable.h>
#include <StderrCapture.h>
#include <TempDir.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

using namespace gvn::plugintest;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // JUCE's own, in juce_events
}

namespace
{
constexpr double rate = 48000.0;

std::vector<juce::String> goldenHostNames()
{
    return gvn::test::goldenHostNames (juce::File (GORVANTH_PARAMS_GOLDEN));
}

/** JUCE's LV2 hosting with the instrument's bundle as its only plug-in. */
struct Lv2Host
{
    gvn::test::Lv2TestHost host { GORVANTH_PLUGIN_LV2_DIR, GORVANTH_PLUGIN_LV2URI };

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = host.load (rate, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return plugin;
    }
};

class HostedInstrument : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;

    void SetUp() override { demoLibrary(); }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3()
    {
        juce::String error;
        juce::PluginDescription type;
        auto instance = gvn::test::loadVst3 (format, juce::File (GORVANTH_PLUGIN_VST3), rate, 256, error, &type);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
        {
            EXPECT_TRUE (type.isInstrument);
            EXPECT_EQ (type.category, "Instrument");
            EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);   // the side pairs start off
            EXPECT_TRUE (instance->enableAllBuses());
            // Offline, the plug-in waits for its disk thread, so a loaded machine cannot starve the
            // voices of the notes the tests listen for.
            instance->setNonRealtime (true);
            instance->prepareToPlay (rate, 256);
        }
        return instance;
    }

    /** Delivers what is waiting on the message thread (this test's thread). */
    static void pumpMessages()
    {
        for (int i = 0; i < 100; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    break;
            }
    }

    /** Plays blocks until the instance's library has loaded and a test note sounds (60 s at most). */
    static bool waitUntilItSounds (juce::AudioPluginInstance& p)
    {
        // The latency reaches a host from the message thread.
        pumpMessages();
        const auto until = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            const auto audio = render (p, notesAt ({ { 52, 100, 0.0, 0.05 } }, rate), 0.3, rate, 256, p.getTotalNumOutputChannels());
            for (float x : audio[0])
                if (std::fabs (x) > 1.0e-3f)
                {
                    render (p, {}, 2.0, rate, 256, p.getTotalNumOutputChannels());   // let it ring out
                    return true;
                }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    /** Plays silence until a block is quiet (a note's release tail can ring for seconds when
        every sample read completes). */
    static void ringOut (juce::AudioPluginInstance& p)
    {
        for (int k = 0; k < 40; ++k)
        {
            const auto audio = render (p, {}, 0.25, rate, 256, p.getTotalNumOutputChannels());
            float peak = 0.0f;
            for (float x : audio[0])
                peak = std::max (peak, std::fabs (x));
            if (peak < 1.0e-4f)
                return;
        }
        ADD_FAILURE() << "the instrument did not fall silent";
    }

    static void expectNotesOnPitchAtTheLatency (juce::AudioPluginInstance& p)
    {
        // The plug-in tells the host its latency from a message-thread timer: let it run.
        render (p, {}, 0.1, rate, 256, p.getTotalNumOutputChannels());
        for (int i = 0; i < 500 && p.getLatencySamples() <= 16; ++i)
        {
            pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        const int latency = p.getLatencySamples();
        EXPECT_GT (latency, 16);
        // Each note after silence, so that no earlier tail hides its onset.
        for (const int key : { 45, 59 })
        {
            SCOPED_TRACE (key);
            ringOut (p);
            const Note n { key, 100, 0.2, 0.8 };
            const auto audio = render (p, notesAt ({ n }, rate), 1.2, rate, 256, p.getTotalNumOutputChannels());
            const auto from = (std::int64_t) std::llround (n.start * rate);
            const auto onset = onsetAfter (audio[0], from, 1.0e-3f);
            ASSERT_GE (onset, 0);
            EXPECT_NEAR ((double) (onset - from - latency) / rate * 1000.0, 0.0, 8.0);
            const double expected = 440.0 * std::pow (2.0, (n.key - 69) / 12.0);
            const double f = fundamentalNear (audio[0], onset + (std::int64_t) (0.2 * rate), 4800, expected, rate);
            ASSERT_GT (f, 0.0);
            EXPECT_NEAR (1200.0 * std::log2 (f / expected), 0.0, pitchToleranceCents);
        }
    }
};
} // namespace

TEST_F (HostedInstrument, Vst3ShowsTheHostParametersAtTheirIndices)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    const auto golden = goldenHostNames();
    ASSERT_EQ ((int) golden.size(), VorlakPlugin::numHostParameters);
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), VorlakPlugin::numHostParameters);
    for (int h = 0; h < VorlakPlugin::numHostParameters; ++h)
        EXPECT_EQ (params[h]->getName (100), golden[(size_t) h]) << h;

    // Buses: the master pair on, two side pairs the host may enable, no input.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getBusCount (false), 3);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 6);
    EXPECT_EQ (plugin->getBus (false, 1)->getName(), "gvn left");
}

TEST_F (HostedInstrument, Vst3WritesNoFrameworkTraceLinesUnlessAsked)
{
    const gvn::test::ScopedEnvironmentVariable verbose (pellum::FrameworkTrace::environmentVariable, gvn::test::traceNotAskedFor());
    gvn::test::StderrCapture capture;
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    render (*plugin, {}, 0.05, rate, 256, plugin->getTotalNumOutputChannels());
    plugin->releaseResources();
    plugin.reset();
    capture.stop();
    for (const auto& line : capture.lines())
        EXPECT_FALSE (gvn::test::isFrameworkTraceLine (line)) << line;
}

TEST_F (HostedInstrument, Vst3OfflineRenderStartedAtOnceWaitsForTheLibrary)
{
    // A host's export started right after the instrument was made: the library is still loading
    // (the loader waits a second before it starts), and the first notes must sound all the same.
    juce::String error;
    auto plugin = gvn::test::loadVst3 (format, juce::File (GORVANTH_PLUGIN_VST3), rate, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, 256);
    const auto audio = render (*plugin, notesAt ({ { 52, 100, 0.05, 0.3 } }, rate), 0.6, rate, 256,
                               plugin->getTotalNumOutputChannels());
    float peak = 0.0f;
    for (float x : audio[0])
        peak = std::max (peak, std::fabs (x));
    EXPECT_GT (peak, 1.0e-2f) << "the first note of an offline render is silent";
    plugin->releaseResources();
}

TEST_F (HostedInstrument, Vst3PlaysMidiAndKeepsItsState)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (waitUntilItSounds (*plugin));
    expectNotesOnPitchAtTheLatency (*plugin);

    // State round trip through the host: byte-identical, and a fresh instance takes it.
    auto& params = plugin->getParameters();
    std::mt19937 rng (4);
    for (int k = 0; k < 200; ++k)
        params[(int) (rng() % (unsigned) VorlakPlugin::numHostParameters)]->setValue ((float) (rng() % 1000) / 999.0f);
    render (*plugin, {}, 0.05, rate, 256, 6);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, saved);
    for (int h = 0; h < VorlakPlugin::numHostParameters; ++h)
        EXPECT_EQ (second->getParameters()[h]->getValue(), params[h]->getValue()) << h;

    // A damaged state changes nothing.
    const char junk[] = "rack_effects_chain_ids\t{\"array\": [1, 1]}\n";
    second->setStateInformation (junk, (int) sizeof junk - 1);
    second->getStateInformation (again);
    EXPECT_EQ (again, saved);

}

TEST_F (HostedInstrument, Lv2PlaysMidiAndShowsTheParameters)
{
    Lv2Host host;
    auto plugin = host.load();
    ASSERT_NE (plugin, nullptr) << "JUCE's LV2 hosting found no plug-in in the bundle";
    EXPECT_EQ (plugin->getNumPrograms(), 0) << "the bundle offers presets nobody can pick";

    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin->getParameters())
        byName[p->getName (100)] = p;
    for (const auto& name : goldenHostNames())
        EXPECT_EQ (byName.count (name), 1u) << name;

    plugin->enableAllBuses();
    plugin->setNonRealtime (true);   // as in loadVst3(): the disk thread keeps up under load
    plugin->prepareToPlay (rate, 256);
    ASSERT_TRUE (waitUntilItSounds (*plugin));
    expectNotesOnPitchAtTheLatency (*plugin);
    plugin->releaseResources();
}

// An LV2 host knows the plug-in's parameter values only from what it set itself and from what
// the plug-in announces: JUCE's LV2 wrapper sends every value the plug-in's state load set as a
// patch:Set on its output port in the next block, and JUCE's LV2 hosting takes them from there.
TEST_F (HostedInstrument, Lv2AnnouncesTheParameterValuesOfALoadedStateToTheHost)
{
    Lv2Host host;
    auto first = host.load();
    ASSERT_NE (first, nullptr);
    first->enableAllBuses();
    first->prepareToPlay (rate, 256);

    // Continuous parameters (a choice shows the host its scale points: the host's own value is
    // not what the plug-in keeps), set by the host.
    auto& params = first->getParameters();
    std::vector<int> continuous;
    for (int h = 0; h < params.size(); ++h)
        if (! params[h]->isDiscrete() && params[h]->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps())
            continuous.push_back (h);
    ASSERT_GT (continuous.size(), 200u);
    std::mt19937 rng (7);
    std::map<int, float> set;
    for (int k = 0; k < 200; ++k)
    {
        const int h = continuous[rng() % continuous.size()];
        set[h] = (float) (rng() % 1000) / 999.0f;
        params[h]->setValue (set[h]);
    }
    render (*first, {}, 0.05, rate, 256, first->getTotalNumOutputChannels());
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = host.load();
    ASSERT_NE (second, nullptr);
    second->enableAllBuses();
    second->prepareToPlay (rate, 256);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto differing = [&]
    {
        int n = 0;
        for (const auto& [h, value] : set)
            n += std::abs (second->getParameters()[h]->getValue() - value) > 1.0e-5f ? 1 : 0;
        return n;
    };
    EXPECT_GT (differing(), 150) << "before a block the host shows its own defaults";

    render (*second, {}, 0.02, rate, 256, second->getTotalNumOutputChannels());
    for (const auto& [h, value] : set)
        EXPECT_NEAR (second->getParameters()[h]->getValue(), value, 1.0e-5f) << params[h]->getName (100);
    EXPECT_EQ (differing(), 0);
    second->releaseResources();
    first->releaseResources();
}
