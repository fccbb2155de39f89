#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "BlockLock.h"
#include "FrameworkRuntime.h"
#include "MidiController.h"
#include "Object.h"
#include "ParamRecord.h"

class APlugEventQueue;
class AudioPluginEditor;
class TSVSerializer;

/** The base class of every deliverable's processor: between JUCE's audio processor and the
    product's plug-in processor.

    It keeps the parameter table (values, defaults, MIDI controllers, texts, sections), answers
    the host through one juce::AudioProcessorParameter adapter per host-visible parameter (host
    indices are stable: the n-th host-visible parameter added is host parameter n), turns every
    block's parameter changes and MIDI into one time-ordered APlugEventQueue, runs MIDI learn and
    the controller map, saves and loads its state as a TSVSerializer store and registers the
    named methods through which the editor reaches the parameters.

    Threads: processBlock on the host's audio thread; prepareToPlay wherever the host calls it;
    both under the block lock. Parameter values, controllers and the learn state are atomics.

    Destruction: the derived class must call stopProcessing() first thing in its destructor, so
    that no block runs while its members are being destroyed (the base destructor calls it again,
    which is harmless, but by then the derived members are gone). */
class AudioPlugin : public Object,
                    public juce::AudioProcessor
{
    /** The framework's GUI layer: started with the module's first plug-in, shut down with its
        last ("shutdown GUI begin" / "shutdown GUI end"). The message manager that JUCE's wrapper
        made is adopted, never deleted here. Declared first, so it outlives every other member. */
    FrameworkRuntime::GuiUser guiUser;

public:
    /** Construction with the product's bus layout. Registers the named methods. */
    explicit AudioPlugin (const BusesProperties& buses);

    /** Stops processing (waits for a running block), then deletes the parameter records. */
    ~AudioPlugin() override;

    //==============================================================================
    // Parameters (adders run while the plug-in is constructed, before the first prepareToPlay).

    /** Appends a parameter: its choices decide continuous (1), switch (2) or choice list (other);
        storeMode 1 saves value, default and controller, 2 only the controller, other nothing. */
    void addParameter (const juce::String& name, const juce::StringArray& choices, int storeMode,
                       bool hostVisible, float factoryValue, int factoryController, int section);

    /** addParameter with the value of choice factoryChoice of choices.size(). */
    void addChoiceParameter (const juce::String& name, const juce::StringArray& choices, int storeMode,
                             bool hostVisible, int factoryChoice, int factoryController, int section);

    /** addParameter with storeMode 1 and the factory value 1 (on) or 0 (off). */
    void addSwitchParameter (const juce::String& name, const juce::StringArray& choices, bool hostVisible,
                             bool factoryOn, int factoryController, int section);

    /** The one write path of a value: onChange, store, section counter, host notification
        (notifyHost), change counter, editor message (notifyEditor). Not clamped. Any thread. */
    void setParameterValue (int index, bool notifyHost, bool notifyEditor, float value);

    /** The record of a parameter by its index (not host index); the index must be valid. */
    ParamRecord& parameter (int index) noexcept { return *params[(size_t) index]; }
    const ParamRecord& parameter (int index) const noexcept { return *params[(size_t) index]; }

    /** Number of parameters. */
    int getNumParams() const noexcept { return (int) params.size(); }

    /** Number of host-visible parameters. */
    int getNumHostParameters() const noexcept { return (int) hostParams.size(); }

    /** The record of a host-visible parameter by host index, or null outside the host list. */
    ParamRecord* hostParameter (int hostIndex) const noexcept;

    /** The index of the parameter with this name, or -1. */
    int findParameter (const juce::String& name) const noexcept;

    /** The change counter of a section (0 and up), or null when the section has none. */
    std::atomic<int32_t>* sectionCounter (int section) const noexcept;

    /** Number of section counters (the highest section added + 1). */
    int getNumSectionCounters() const noexcept { return (int) sectionCounters.size(); }

    /** The parameters with sendsEvents, in index order; built by the first prepareToPlay. */
    const std::vector<ParamRecord*>& getEventParams() const noexcept { return eventParams; }

    //==============================================================================
    // Host texts (also used by the adapters; a derived class may change them).

    /** A normalised value read from a text: a number for continuous parameters, otherwise the
        exact choice text; 0 when nothing matches. */
    virtual double getValueForText (int hostIndex, const juce::String& text);

    /** The text of an arbitrary normalised value (clamped to 0..1), cut to maximumLength characters. */
    virtual juce::String getTextForValue (int hostIndex, double value, int maximumLength);

    //==============================================================================
    // MIDI controllers and MIDI learn.

    /** Gives the slot to parameter p (taking it from any holder), or takes p's controller away
        when slot is MIDI::none; with cascade the reclaim pass follows. */
    void assignController (int slot, int paramIndex, bool cascade);

    /** Gives parameters with reclaimController their factory controller back when it is free. */
    void reclaimControllers();

    /** Re-applies the factory controllers of a section (-1: every parameter, and the whole map is cleared). */
    void resetMidiControllersToFactory (int section);

    /** The parameter a slot drives, -1 when free or outside 0..129. */
    int getParamIndexByController (int slot) const noexcept;

    /** Declares the factory owner of a slot (plug-in construction only). */
    void setControllerOwner (int slot, int paramIndex) noexcept;

    /** The factory owner of a slot, -1 for none or outside 0..129. */
    int getControllerOwner (int slot) const noexcept;

    /** True when the slot is free or held by its factory owner. */
    bool isControllerUseable (int slot) const noexcept;

    /** The user's request to give a slot to p: the parameter that holds the slot afterwards. */
    int trySetNewMidiController (int paramIndex, int slot);

    /** MIDI learn states. */
    enum LearnState : int32_t { learnIdle = -3, learnWaiting = -2 };

    /** -3 idle, -2 waiting, 0..128 the slot a block captured. */
    std::atomic<int32_t> learnState { 0 };

    //==============================================================================
    // State.

    /** Writes the keys of the selected parameters, then the saveExtraState hook. */
    void saveParametersTo (TSVSerializer& store, int section);

    /** Checks a state before loading: values and defaults finite and within 0..1, controllers
        0..129 or 131, then canLoadExtraState. */
    bool canLoadParametersFrom (const TSVSerializer& store, int section);

    /** Loads a state when the check passes; false (and nothing changed) when it does not. */
    bool loadParametersFrom (const TSVSerializer& store, int section);

    /** Saves the selected parameters to a file (atomically; parent folders created).
        Must not run on the audio thread. */
    bool saveToFile (const juce::File& file, int section);

    /** Loads a state file; false when unreadable, malformed or refused. Must not run on the audio thread. */
    bool loadFromFile (const juce::File& file, int section);

    /** Factory values, defaults and controllers for the section (-1 every parameter); then the
        plug-in's own reset state through saveResetExtraState / loadExtraState. Parameters with
        keepOnReset keep their value, default and controller (a factory slot they hold stays theirs). */
    void factoryResetParameters (int section);

    /** Every selected parameter without keepOnReset back to its user default (GUI write: the
        host is told, the editor is not). -1 selects every parameter. */
    void resetParametersToDefault (int section);

    //==============================================================================
    // Processing.

    /** Waits for a running block, then makes every later prepareToPlay and processBlock do
        nothing (processBlock clears its buffers). The derived destructor calls it first. */
    void stopProcessing();

    /** Samples processed since the last prepareToPlay (audio thread). */
    int64_t sampleClock = 0;

    /** The sample rate of the last prepareToPlay. */
    std::atomic<double> sampleRate { 0.0 };

    /** The block lock (construction, prepareToPlay, processBlock, destruction). */
    BlockLock blockLock;

    //==============================================================================
    // Change notifications for the editors.
    //
    // Every change bumps an epoch (an atomic increment: no lock, no message post, no allocation,
    // so the audio thread may do it). Each open editor remembers the epochs it has delivered and
    // compares them on its timer (AudioPluginEditor::deliverPendingNotifications), so several
    // editors of one plug-in each see every change, and an editor opened later starts from the
    // epochs current at its opening.

    /** The change epochs the editors compare. */
    struct EditorEpochs
    {
        std::atomic<uint32_t> values { 0 };    ///< a value was written with notifyEditor
        std::atomic<uint32_t> midiMaps { 0 };  ///< a controller assignment changed
        std::atomic<uint32_t> learn { 0 };     ///< MIDI learn captured a slot while an editor listened
    };
    EditorEpochs editorEpochs;

    /** Number of open editors (each counts itself while it exists). A learn capture made while
        none is open is announced to nobody: it waits in learnState. */
    std::atomic<int32_t> openEditors { 0 };

    //==============================================================================
    // juce::AudioProcessor

    const juce::String getName() const override { return pluginName; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 10.0; }
    juce::AudioProcessorEditor* createEditor() override { return createPluginEditor(); }
    bool hasEditor() const override { return true; }
    /** No programs: the plug-in keeps no factory programs, and a host's preset list (an LV2
        bundle's presets, a VST3 program list) holds only presets a user can pick. */
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "----"; }
    void changeProgramName (int, const juce::String&) override {}
    bool silenceInProducesSilenceOut() const override { return false; }
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The path where a standalone host keeps its device settings; empty here. */
    virtual juce::String getStandaloneSettingsFilePath() const { return {}; }

protected:
    //==============================================================================
    // Hooks of the product's processor.

    /** Builds the product's editor (derived from AudioPluginEditor). */
    virtual juce::AudioProcessorEditor* createPluginEditor() = 0;

    /** Last step of prepareToPlay, with the block lock held. */
    virtual void prepare (int samplesPerBlock, double sampleRate) {}

    /** First step of every block; may add events to the MIDI buffer. */
    virtual void preprocessMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {}

    /** Renders one block, reading the queue with APlugEventQueue::popEvent. */
    virtual void process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue) {}

    /** Called by a state load after validation, before the parameters are set. */
    virtual void beginStateLoad (int section) {}

    /** Last hook of a state load. */
    virtual void endStateLoad (int section) {}

    /** Last step of saving parameters: the plug-in's own keys. */
    virtual void saveExtraState (int section, TSVSerializer& store) {}

    /** By the factory reset: the part of the plug-in's own state that survives it. */
    virtual void saveResetExtraState (int section, TSVSerializer& store) {}

    /** Last step of validating a state; false refuses the load. */
    virtual bool canLoadExtraState (int section, const TSVSerializer& store) { return true; }

    /** By state loading after the parameters, and by the factory reset. */
    virtual void loadExtraState (int section, const TSVSerializer& store) {}

    /** Every MIDI message of the block, in order, before learn and controller mapping. */
    virtual void handleMidiMessage (const juce::MidiMessage& message) {}

    /** "Unknown" unless the product changes it. */
    juce::String pluginName { "Unknown" };

private:
    class HostParameter;
    friend class APlugEventQueue;

    std::vector<ParamRecord*> params;
    std::vector<ParamRecord*> hostParams;
    std::vector<HostParameter*> hostAdapters;
    std::vector<ParamRecord*> eventParams;
    SectionCounters sectionCounters;
    std::array<std::atomic<int32_t>, MIDI::numSlots> controllerMap {};
    std::array<int32_t, MIDI::numSlots> controllerOwner {};
    bool processingStopped = false;

    void registerNamedMethods();
    void resetControllers (int section, bool leaveKeepOnReset);
    void buildBlockQueue (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, APlugEventQueue& queue);
    bool isSelected (const ParamRecord& p, int section) const noexcept;
    void notifyGesture (int index, bool starting);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlugin)
};
