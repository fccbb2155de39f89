#pragma once

#include "AudioPlugin.h"
#include "DisplayState.h"
#include "LoopCollectionModel.h"
#include "LoopPlayer.h"
#include "LoopPreview.h"
#include "RackEffectSystem.h"
#include "ReportScheduling.h"
#include "ServerConnection.h"
#include "SettingWrites.h"
#include "TSVSerializer.h"

// The effects-only build (VorlakFX) compiles this class with GORVANTH_EFFECTS_ONLY=1: no sample
// patch, no sampler object, no loader thread; the host's input runs through the rack instead.
#ifndef GORVANTH_EFFECTS_ONLY
 #define GORVANTH_EFFECTS_ONLY 0
#endif

#if GORVANTH_EFFECTS_ONLY
 #include "HSampler.h"
 #include "../../performance/engine/EngineOutput.h"
#else
 #include "SamplePatchUser.h"
 #include "SamplerKernel.h"
#endif

#include "../../performance/chords/BarChordDetector.h"
#include "../../performance/engine/AudioPluginParameters.h"
#include "../../performance/engine/VorlakScriptEngine.h"
#include "../../performance/strings/GuitarStrings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

/** The instrument: one object per plug-in instance (VST3, LV2, the standalone application, the
    offline renderer). It joins the plug-in base (parameters, state, MIDI learn, named methods),
    the performance engine with its string side and chord detector, the sampler object on the
    process-wide sample patch and the effect rack with its 102 effect instances.

    Threads. Construction, destruction, prepareToPlay and every named method run off the audio
    thread; processBlock runs on the host's audio thread and neither allocates (after the first
    blocks have grown the pools), locks, waits nor touches a file. The editor polls the display
    and keyboard state (atomics) through the named methods. The end of each block tells the host
    of a changed latency and of the rack's switch announcements (from the thread that runs the
    block, as JUCE's wrappers need); a message-thread timer releases the buffers of effects that
    left the chain and makes the settings writes.

    Output: three stereo buses, "gvn master" (the guitar through the rack), "gvn left" (left of
    the master on its first channel) and "gvn right" (right of the master on its second).

    The effects-only build (GORVANTH_EFFECTS_ONLY, the deliverable VorlakFX) is the same class
    without the sample patch, the sampler object and the loader thread: the sampler engine stays
    as the 16-frame stage that carries the host's input (mono or stereo) through the rack, 16
    frames late; the performance engine is built but never runs. See docs/fx-plugin.md. */
class VorlakPlugin : public AudioPlugin,
#if ! GORVANTH_EFFECTS_ONLY
                     private gvn::params::GVNSamplePatchUser,
#endif
                     public HDisplayManager,
                     public VorlakKeyboardState,
                     private juce::Timer
{
public:
    /** Builds the whole instrument (see the construction steps in VorlakPlugin.cpp). Throws
        std::bad_alloc when memory runs out; nothing is left behind then. */
    VorlakPlugin();
    ~VorlakPlugin() override;

    /** The number of effect instances, host-visible and all parameters. */
    static constexpr int numEffectInstances = 102;
    static constexpr int numParameters = 1049;
    static constexpr int numHostParameters = 796;
    static constexpr int reportedLatencyAtStart = 16;
    static constexpr bool effectsOnly = GORVANTH_EFFECTS_ONLY != 0;

#if ! GORVANTH_EFFECTS_ONLY
    /** The silent lead-in of a library's samples (ms) that the "sample start" skip cuts into:
        34 ms minus 30 ms x "sample start" of it is still heard as latency. */
    static constexpr double libraryLeadInMs = 34.0;

    /** Frames of that lead-in still heard at a rate after the skip of a "sample start" value
        (0..1; not finite counts as 0): trunc(rate x max(0, 34 - 30 x value) / 1000). */
    static long long leadInFrames (double rate, float sampleStart) noexcept;

    /** The latency in samples at a rate: the lead-in left after the skip, the chord-detection
        wait and the sampler's 16-frame block. */
    int computeLatency (double rate) const noexcept;
#endif

    //==============================================================================
    // juce::AudioProcessor

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

#if GORVANTH_EFFECTS_ONLY
    /** The host's bypass: the block runs as any other, with the chain crossfading to the dry
        input (the "bypass all effects" crossfade), so the output keeps the 16-frame delay the
        host compensates and fades rather than jumps. processBlock ends it with the same fade. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
#endif
    juce::String getStandaloneSettingsFilePath() const override;

    /** The name of output channel `index` of the six: "gvn master" (0, 1), "gvn left" (2, 3),
        "gvn right" (4, 5); empty otherwise. */
    static juce::String outputChannelName (int index);

    //==============================================================================
    // Parts the tests, the renderer and the editor reach.

    EffectRack::RackEffectSystem& getRack() noexcept { return *rack; }
    VorlakScriptEngine& getEngine() noexcept { return *engine; }
    GuitarStrings& getStrings() noexcept { return *strings; }

    /** The user's loop library (message thread only). */
    LoopCollectionModel& getLoopLibrary() noexcept { return loopLibrary; }

    /** The loop preview: the record the loop player plays, and its hand-over. */
    LoopPreviewController& getLoopPreview() noexcept { return loopPreview; }
    LoopPreviewState& getLoopPlayer() noexcept { return loopPreview.getState(); }

#if GORVANTH_EFFECTS_ONLY
    /** The sampler engine as the input stage (16-frame blocks, the rack hook, the meter). */
    qrm::HSampler& getStage() noexcept;
#else
    SamplerKernel& getKernel() noexcept;

    /** The shared sample patch of the process (valid while this object lives). */
    static GVNSamplePatch* samplePatch() noexcept { return gvn::params::GVNSamplePatchUser::get(); }
#endif

    /** The host tempo of the last block (120 until a host tells one). */
    float getHostTempo() const noexcept { return hostTempo.load(); }

    /** The latency the end of the next block reports (the audio thread's latest value). */
    int getPendingLatency() const noexcept { return pendingLatency.load(); }

    /** Runs what the message-thread timer runs: the release of effects that left the chain and
        the pending settings writes. */
    void deliverMessageThreadWork();

    /** The current effect-chain preset folder and preset names (display text). */
    juce::String getCurrentPatchName() const;
    juce::String getCurrentPresetName() const;

    /** The rack state of the current effect-chain preset as the rack loaded it, which the preset
        column compares the rack with before a load replaces it ("effect::getLoadedPresetState");
        empty when there is none. It outlives the editor: the column sets it after every load and
        save of a preset ("effect::setLoadedPresetState"), and a load of a whole state sets it to
        the preset that state names as the rack would load it (followLoadedPresetState). */
    TSVSerializer getLoadedPresetState() const;

    /** Sets that state and the patch and preset it belongs to (an empty state: none). */
    void setLoadedPresetState (const TSVSerializer& state, const juce::String& patch, const juce::String& preset);

#if ! GORVANTH_EFFECTS_ONLY
    /** Offline rendering (the renderer): voices wait for late disk data instead of dropping it. */
    void setOfflineWait (const std::atomic<bool>* flag) noexcept;

    /** The longest an offline block waits for the library in the plug-in's life (ms): a host's
        export started while the library still loads waits for it instead of rendering silence. */
    static constexpr int libraryWaitLimitMs = 60000;
#endif

    /** The longest name "currPatch" and "currPreset" keep. */
    static constexpr int maxPresetNameLength = 256;

    /** The folder of the effect-chain presets, and the file of one preset by its folder (patch,
        may be empty) and name; an invalid File when either name is not a plain file name. */
    static juce::File effectPresetFolder();
    static juce::File effectPresetFile (const juce::String& patch, const juce::String& name);

protected:
    /** The instrument's editor window (VorlakEditor); the host owns and deletes it. */
    juce::AudioProcessorEditor* createPluginEditor() override;
    void prepare (int samplesPerBlock, double sampleRate) override;
    void preprocessMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue) override;
    void handleMidiMessage (const juce::MidiMessage& message) override;
    void beginStateLoad (int section) override;
    void endStateLoad (int section) override;
    void saveExtraState (int section, TSVSerializer& store) override;
    void saveResetExtraState (int section, TSVSerializer& store) override;
    bool canLoadExtraState (int section, const TSVSerializer& store) override;
    void loadExtraState (int section, const TSVSerializer& store) override;

private:
    static BusesProperties instrumentBuses();

    /** The sampler side: the instrument's sampler object, or the effects-only input stage. */
    class Kernel;
    friend class Kernel;

    // Construction steps.
    void buildEffectsAndParameters (int ampOversampling);
    void installSettingsAndTexts();
    void registerNamedMethods();
    void loadDefaultState();
    void applyOneValueOverrides();

    // Audio thread.
    bool readHostPosition() noexcept;
    static void layOutOutputChannels (juce::AudioBuffer<float>& buffer) noexcept;
    void measureOutputLevel (const float* const* channels, int frames) noexcept;
    void updateLatency() noexcept;
    void announceToHost() noexcept;
#if ! GORVANTH_EFFECTS_ONLY
    void waitForLibraryOffline() noexcept;
#endif
    void keyboardToMidi (juce::MidiBuffer& midi) noexcept;
    void updateKeyDisplay (const juce::MidiBuffer& midi) noexcept;

    // Effect-chain preset files (message thread).
    bool saveEffectChainPreset (const juce::File& file);
    bool openEffectChainPreset (const juce::File& file);
    bool saveDefaultPreset (bool showFailure);
    void bumpRackCounter() noexcept;
    void setPresetName (bool patch, const juce::String& name);
    void followLoadedPresetState();
    bool presetStateAsLoaded (const juce::String& patch, const juce::String& preset, TSVSerializer& out);

    void timerCallback() override { deliverMessageThreadWork(); }
    void stopMessageThreadTimers();

    gvn::params::SettingWrites settingWrites;
    std::unique_ptr<GuitarStrings> strings;
    std::unique_ptr<Kernel> kernel;
    std::unique_ptr<AudioPluginParameters> engineParams;
    std::unique_ptr<BarChordDetector> chords;
    std::unique_ptr<VorlakScriptEngine> engine;
#if ! GORVANTH_EFFECTS_ONLY
    SamplePatch::User::Ptr patchUser;
#endif

    // The online services of the process: the HTTPS client and the diagnostics reports.
    SimpleServerConnection::User serverConnectionUser;
    UserInfoCollector::User reportCollectorUser;

    LoopCollectionModel loopLibrary;
    LoopPreviewController loopPreview;
    LoopPreviewProgress loopProgress;

    mutable std::mutex nameLock;
    juce::String currentPatch, currentPreset;
    TSVSerializer loadedPresetState;                     ///< under nameLock
    juce::String loadedPresetPatch, loadedPresetName;    ///< under nameLock: what it belongs to

    juce::ReferenceCountedObjectPtr<EffectRack::RackEffectSystem> rack;

    juce::AudioPlayHead::CurrentPositionInfo transport;
    std::atomic<double> hostTempoDouble { 120.0 };   ///< what the synced value texts read
    std::atomic<float> hostTempo { 120.0f };
    double lastValidTempo = 120.0;
    bool wasPlaying = false;
    std::atomic<int> pendingLatency { reportedLatencyAtStart };
    std::atomic<bool> offlineWait { false };
#if GORVANTH_EFFECTS_ONLY
    bool hostBypassed = false;   ///< audio thread: the host bypasses this block
#else
    int libraryWaitLeftMs = libraryWaitLimitMs;   ///< audio thread: what offline blocks may still wait
#endif

public:
    /** Blocks whose output held a NaN or infinity (made silent; the chain was reset). */
    std::atomic<int> nonFiniteBlocks { 0 };

private:

    bool counted = false;

    JUCE_DECLARE_NON_COPYABLE (VorlakPlugin)
};
