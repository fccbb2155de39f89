// The plug-in holder on the tests' offline audio device: the device setup read at start and
// written at exit, the fall-backs for damaged or stale settings and for a machine without an
// audio device, the standalone kind of the plug-in, and MIDI notes in, guitar out, also after
// the plug-in was rebuilt by a reset.
#include "StandaloneTestSupport.h"

#include "DeviceSettingsFile.h"
#include "StandaloneFilterWindow.h"
#include "VorlakPlugin.h"

#include <StderrCapture.h>
#include <TempDir.h>

#include <gtest/gtest.h>

using namespace gvn::standalonetest;

namespace
{
juce::File settingsFile()
{
    VorlakPlugin probe;
    return juce::File (probe.getStandaloneSettingsFilePath());
}

struct PluginHolder : ::testing::Test
{
    OfflineOutput output;
    juce::File file;

    void SetUp() override
    {
        file = settingsFile();
        file.deleteFile();
    }
};
} // namespace

TEST_F (PluginHolder, FirstRunOpensTheDefaultDeviceAndAnExplicitChoiceSurvivesTheNextStart)
{
    {
        StandalonePluginHolder holder (offlineOptions (output, { "Offline output", "Second output" }));
        ASSERT_TRUE (holder.hasOpenDevice()) << holder.getDeviceError();
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getName(), "Offline output");
        EXPECT_EQ (holder.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_TRUE (waitUntil ([&] { return output.blocks.load() > 4; }));
        EXPECT_EQ (holder.settingsFile(), file);
    }
    // Never chosen explicitly: the file is there and empty.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    {
        StandalonePluginHolder holder (offlineOptions (output, { "Offline output", "Second output" }));
        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "Second output";
        setup.bufferSize = 64;
        ASSERT_EQ (holder.deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    }
    const auto saved = DeviceSettingsFile::read (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Second output");

    StandalonePluginHolder holder (offlineOptions (output, { "Offline output", "Second output" }));
    ASSERT_TRUE (holder.hasOpenDevice());
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getName(), "Second output");
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);

    // A plug-in made later on this thread is no longer marked as the standalone's.
    VorlakPlugin other;
    EXPECT_EQ (other.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}

TEST_F (PluginHolder, DamagedOrStaleSettingsFallBackToTheDefaultDevice)
{
    // Names a device that is not there: the default opens, the setup goes back unchanged.
    const auto stale = juce::parseXML (R"(<DEVICESETUP deviceType="Offline" audioOutputDeviceName="Unplugged card" audioDeviceBufferSize="512"/>)");
    ASSERT_TRUE (DeviceSettingsFile::write (file, stale.get()));
    {
        StandalonePluginHolder holder (offlineOptions (output));
        ASSERT_TRUE (holder.hasOpenDevice());
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getName(), "Offline output");
    }
    const auto back = DeviceSettingsFile::read (file);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (stale.get(), false)) << back->toString();

    // Not a setup at all: said on standard error, the default opens.
    for (const char* damaged : { "garbage \x01\x02", "<OTHER/>", "<DEVICESETUP><?x y?>z</DEVICESETUP>" })
    {
        file.replaceWithText (damaged);
        gvn::test::StderrCapture err;
        StandalonePluginHolder holder (offlineOptions (output));
        err.stop();
        EXPECT_TRUE (holder.hasOpenDevice()) << damaged;
        EXPECT_NE (err.text().find ("device settings in"), std::string::npos) << damaged << ": " << err.text();
    }
}

TEST_F (PluginHolder, WithoutAnyAudioDeviceThePluginIsStillThere)
{
    StandalonePluginHolder holder (offlineOptions (output, {}));
    EXPECT_FALSE (holder.hasOpenDevice());
    EXPECT_TRUE (holder.getDeviceError().isNotEmpty());
    ASSERT_NE (holder.processor, nullptr);

    // The plug-in's state still works and the holder goes down cleanly.
    juce::MemoryBlock state;
    holder.processor->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}

TEST_F (PluginHolder, MidiInputPlaysTheGuitarAlsoAfterThePluginWasRebuilt)
{
    demoLibrary();
    StandalonePluginHolder holder (offlineOptions (output));
    ASSERT_TRUE (holder.hasOpenDevice());
    ASSERT_TRUE (waitForLibrary());
    ASSERT_TRUE (waitUntil ([&] { return output.blocks.load() > 8; }));
    EXPECT_EQ (output.peak.load(), 0.0f);   // silence until a note comes

    const auto playNote = [&] {
        output.peak = 0.0f;
        // What the MIDI input thread does with a message from an enabled input.
        holder.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
        const bool sounded = waitUntil ([&] { return output.peak.load() > 0.01f; });
        holder.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, 52).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
        return sounded;
    };
    EXPECT_TRUE (playNote()) << "peak " << output.peak.load();

    // "Reset to default state": stopped, deleted, built again, playing again.
    holder.stopPlaying();
    holder.deletePlugin();
    EXPECT_EQ (holder.processor, nullptr);
    holder.createPlugin();
    holder.startPlaying();
    // The shared sample patch went with the last plug-in and loads again for the new one.
    ASSERT_TRUE (waitForLibrary());
    EXPECT_TRUE (playNote()) << "after the rebuild, peak " << output.peak.load();
}

TEST (GorvanthApp, WithoutADisplaySaysSoAndExitsNonZero)
{
    // The program itself, with an environment whose display does not exist. (With DISPLAY unset
    // JUCE tries ":0.0", which another test's Xvfb may be holding at that moment.)
    gvn::test::TempDir home ("standalone-home");
    juce::ChildProcess app;
    const auto command = juce::String ("env -i DISPLAY=:65000 HOME=") + home.path().string()
                         + " GORVANTH_USER_DATA_DIR=" + home.path().string() + " " + GORVANTH_APP;
    ASSERT_TRUE (app.start (command, juce::ChildProcess::wantStdErr));
    const auto err = app.readAllProcessOutput();
    ASSERT_TRUE (app.waitForProcessToFinish (30000));
    EXPECT_EQ (app.getExitCode(), 1u);
    EXPECT_TRUE (err.contains ("no X display could be opened")) << err;
    EXPECT_TRUE (err.contains ("Application init not good, will return\nshutdown GUI begin")) << err;
    EXPECT_FALSE (err.contains ("Application dispatch loop started good")) << err;
}

TEST (StateChooser, OpensOnTheDocumentsFolderOnlyWhereThereIsOne)
{
    gvn::test::TempDir home ("standalone-chooser-home");
    const juce::File homeFolder (home.path().string());
    const auto documents = homeFolder.getChildFile ("Documents");
    EXPECT_EQ (StandaloneFilterWindow::chooserStartFolder (documents, homeFolder), homeFolder) << "no Documents folder";
    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (StandaloneFilterWindow::chooserStartFolder (documents, homeFolder), documents);
}
