#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "Object.h"

class AudioPlugin;

/** The base class of the product's editor window.

    Downward: its own Object (this) is linked under the plug-in's Object, so a named call made
    by any of its components reaches the plug-in's named methods.
    Upward: it listens to the plug-in's value, MIDI-map and learn broadcasters and turns each
    delivery into named calls on its broadcast object, one per changed parameter:
    "paramValueChanged<index>", "paramMidiMapChanged<index>", and "midiLearnHasLearnedSomething"
    (slot 0: the captured controller slot, an int) when MIDI learn caught a controller.
    Registers "fetchAllParameters" on its own Object (forces every notification once).

    Message thread only. The plug-in outlives every editor. */
class AudioPluginEditor : public juce::AudioProcessorEditor,
                          public juce::ChangeListener,
                          public Object
{
public:
    /** Links under the plug-in, registers "fetchAllParameters" and listens to the broadcasters. */
    explicit AudioPluginEditor (AudioPlugin& plugin);

    /** Stops listening (under the plug-in's listener lock). */
    ~AudioPluginEditor() override;

    /** The object on which the notifications are called; widgets register their handlers on
        their own broadcast objects, which are linked under this one. */
    Object& getBroadcastObject() noexcept { return broadcastObject; }

    /** Calls "paramValueChanged<i>" for every parameter whose change counter moved since its
        last notification (every parameter when force). */
    void refreshParameterValues (bool force);

    /** The same for controller changes ("paramMidiMapChanged<i>"). */
    void refreshMidiMaps (bool force);

    /** Dispatches a delivery of one of the plug-in's broadcasters. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

protected:
    /** The processor the editor belongs to. */
    AudioPlugin& plugin;

private:
    Object broadcastObject;
    juce::ChangeBroadcaster* valueSource;
    juce::ChangeBroadcaster* mapSource;
    juce::ChangeBroadcaster* learnSource;
    std::vector<int32_t> seenValues;
    std::vector<int32_t> seenMaps;
    juce::Array<juce::Identifier> valueNames;
    juce::Array<juce::Identifier> mapNames;

    void callOnBroadcast (const juce::Identifier& name, void* slot0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginEditor)
};
