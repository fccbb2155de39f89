#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "Object.h"

class AudioPlugin;

/** The base class of the product's editor window.

    Downward: its own Object (this) is linked under the plug-in's Object, so a named call made
    by any of its components reaches the plug-in's named methods.
    Upward: a timer on the message thread compares the plug-in's value, MIDI-map and learn
    change epochs (which any thread bumps without locking) with the ones this editor last
    delivered, and turns each change into named calls on its broadcast object, one per changed
    parameter (every open editor does this on its own, so each one sees every change):
    "paramValueChanged<index>", "paramMidiMapChanged<index>", and "midiLearnHasLearnedSomething"
    (slot 0: the captured controller slot, an int) when MIDI learn caught a controller.
    Registers "fetchAllParameters" on its own Object (forces every notification once).

    Message thread only. The plug-in outlives every editor. */
class AudioPluginEditor : public juce::AudioProcessorEditor,
                          private juce::Timer,
                          public Object
{
public:
    /** Links under the plug-in, registers "fetchAllParameters" and starts the delivery timer. */
    explicit AudioPluginEditor (AudioPlugin& plugin);

    /** Stops the timer and unlinks from the plug-in. */
    ~AudioPluginEditor() override;

    /** The object on which the notifications are called; widgets register their handlers on
        their own broadcast objects, which are linked under this one. */
    Object& getBroadcastObject() noexcept { return broadcastObject; }

    /** Calls "paramValueChanged<i>" for every parameter whose change counter moved since its
        last notification (every parameter when force). */
    void refreshParameterValues (bool force);

    /** The same for controller changes ("paramMidiMapChanged<i>"). */
    void refreshMidiMaps (bool force);

    /** Dispatches what changed since this editor's last delivery (what the timer runs). */
    void deliverPendingNotifications();

    /** How often the timer collects notifications. */
    static constexpr int deliveryIntervalMs = 20;

protected:
    /** The processor the editor belongs to. */
    AudioPlugin& plugin;

    /** Starts the delivery timer's period anew from now. A derived editor calls it right after
        starting another timer of the same period (its page's refresh): JUCE's timer thread then
        serves both in one pass, one wake-up instead of two every period. */
    void restartDeliveryTimer() { startTimer (deliveryIntervalMs); }

private:
    Object broadcastObject;
    uint32_t seenValueEpoch = 0, seenMapEpoch = 0, seenLearnEpoch = 0;
    std::vector<int32_t> seenValues;
    std::vector<int32_t> seenMaps;
    juce::Array<juce::Identifier> valueNames;
    juce::Array<juce::Identifier> mapNames;

    void callOnBroadcast (const juce::Identifier& name, void* slot0);
    void timerCallback() override { deliverPendingNotifications(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginEditor)
};
