#pragma once

#include "AudioPlugin.h"
#include "FrameworkRuntime.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/** Owns the standalone application's one plug-in object and connects it to the audio and MIDI
    devices: a device manager, and a player that is the manager's audio callback and MIDI input
    callback (every enabled MIDI input) and forwards both to the plug-in.

    The device setup is read at construction from the settings file the plug-in names
    (getStandaloneSettingsFilePath: "standalone_settings.txt" in the per-user folder) and written
    back at destruction; see DeviceSettingsFile for how the file is checked and replaced. The
    holder keeps no other store.

    Threads: everything here runs on the message thread. The audio thread reaches the plug-in only
    through the player, which swaps its processor under its own lock, so once stopPlaying() has
    returned no block runs on the plug-in any more. MIDI input arrives on the system's MIDI thread
    and waits in the player's collector for the next block. */
class StandalonePluginHolder
{
public:
    /** What a holder is built with. Tests give their own device types; the application uses
        JUCE's (ALSA and JACK here). */
    struct Options
    {
        /** Fills the device manager's list of device types; empty: JUCE's own list. */
        std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> deviceTypes;
    };

    /** Builds the plug-in, opens the devices (the saved setup, else the default devices) and
        starts playing. Throws what the plug-in's construction throws (std::bad_alloc). */
    explicit StandalonePluginHolder (Options options = {});

    /** Saves the device setup, deletes the plug-in, detaches from the devices. */
    virtual ~StandalonePluginHolder();

    /** Builds a new plug-in (any plug-in still held is deleted after the new one exists) and gives
        it the standalone play configuration. Must not be called while playing. */
    virtual void createPlugin();

    /** Stops playing and deletes the plug-in. */
    virtual void deletePlugin();

    /** Hands the plug-in to the player (the device prepares it with its own rate, block size
        and channels when one runs). */
    void startPlaying();

    /** Hands no processor to the player: when this returns, no block runs on the plug-in. */
    void stopPlaying();

    /** Writes the device setup in force to the settings file now (the destructor does it too).
        False when it could not be written; the previous file then stays. */
    bool saveDeviceSetup();

    /** The error text of the last attempt to open an audio device; empty when one is open. */
    const juce::String& getDeviceError() const noexcept { return deviceError; }

    /** True when an audio device is open. */
    bool hasOpenDevice() const { return deviceManager.getCurrentAudioDevice() != nullptr; }

    /** The settings file of the current plug-in (invalid when it names none). */
    juce::File settingsFile() const;

    /** Play configuration given to a new plug-in before any device runs. */
    static constexpr double initialSampleRate = 44100.0;
    static constexpr int initialBlockSize = 512;

private:
    /** The device manager with the device types the options name. */
    class DeviceManager : public juce::AudioDeviceManager
    {
    public:
        explicit DeviceManager (const Options& o) : options (o) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    private:
        const Options& options;
    };

    // The holder needs the message manager for as long as it lives, also while "Reset to
    // default state" has deleted the plug-in (which holds a user of its own).
    FrameworkRuntime::GuiUser guiUser;
    Options options;
    juce::String deviceError;

public:
    /** The owned plug-in; null only between deletePlugin() and the next createPlugin(). */
    std::unique_ptr<AudioPlugin> processor;
    DeviceManager deviceManager { options };
    juce::AudioProcessorPlayer player;

    /** Background colour of the Audio Settings dialog (ARGB); 0 until the application sets it. */
    juce::uint32 settingsDialogColour = 0;

    JUCE_DECLARE_NON_COPYABLE (StandalonePluginHolder)
};
