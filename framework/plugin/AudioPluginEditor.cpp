/*
 * Watches the plug-in's atomic counters from a timer and turns their movement into named calls on
 * the broadcast object. Each tick compares three epochs first, and a moved value or map epoch
 * leads to a scan of the per-parameter counters, so a quiet tick costs three loads. The
 * constructor fills the seen counters and the names before it starts the timer, and the destructor
 * stops the timer before it unlinks.
 */
#include "AudioPluginEditor.h"

#include "AudioPlugin.h"

AudioPluginEditor::AudioPluginEditor (AudioPlugin& p)
    : juce::AudioProcessorEditor (p),
      plugin (p)
{
    Object::linkToParent (this, &plugin);

    // The first delivery shows every value and controller (the seen counters start at 0). A
    // learn capture made before the opening is not this editor's to report: it stays in
    // learnState until learning starts or stops again.
    plugin.openEditors.fetch_add (1, std::memory_order_acq_rel);
    // One behind the current epoch, so the first tick finds a difference. From 0 the unsigned
    // subtraction wraps to 4294967295, which differs too.
    seenValueEpoch = plugin.editorEpochs.values.load (std::memory_order_acquire) - 1;
    seenMapEpoch = plugin.editorEpochs.midiMaps.load (std::memory_order_acquire) - 1;
    seenLearnEpoch = plugin.editorEpochs.learn.load (std::memory_order_acquire);

    const auto n = (size_t) plugin.getNumParams();
    seenValues.assign (n, 0);
    seenMaps.assign (n, 0);

    getRawFunctor (juce::Identifier ("fetchAllParameters")) = [this] (helper::DynamicMethodParamStack&)
    {
        refreshParameterValues (true);
        refreshMidiMaps (true);
    };

    for (int i = 0; i < (int) n; ++i)
    {
        valueNames.add (juce::Identifier ("paramValueChanged" + juce::String (i)));
        mapNames.add (juce::Identifier ("paramMidiMapChanged" + juce::String (i)));
    }

    startTimer (deliveryIntervalMs);
}

AudioPluginEditor::~AudioPluginEditor()
{
    // Stopped first, so that no delivery runs while the links are being taken down.
    stopTimer();
    plugin.openEditors.fetch_sub (1, std::memory_order_acq_rel);
    Object::unlinkFromParent (this, &plugin);
}

// slot0 may point at a local of the caller, as it does for the learned slot, so a handler must
// copy the value and not keep the pointer.
void AudioPluginEditor::callOnBroadcast (const juce::Identifier& name, void* slot0)
{
    int scratch = 0;
    helper::DynamicMethodParamStack params;
    params.slots[0] = slot0;
    params.setResult (&scratch);
    // A notification: nobody may follow this parameter, which is no mistake to report.
    broadcastObject.refreshLinks();
    if (broadcastObject.hasMethod (name))
        broadcastObject.callDynamicMethod (name, params);
}

void AudioPluginEditor::refreshParameterValues (bool force)
{
    for (int i = 0; i < (int) seenValues.size(); ++i)
    {
        // Read before the call: a change made meanwhile, by a handler or another thread, moves the
        // counter past this count, and the next scan reports it.
        const auto count = plugin.parameter (i).changeCount.load();
        if (force || count != seenValues[(size_t) i])
        {
            callOnBroadcast (valueNames.getReference (i), nullptr);
            seenValues[(size_t) i] = count;
        }
    }
}

void AudioPluginEditor::refreshMidiMaps (bool force)
{
    for (int i = 0; i < (int) seenMaps.size(); ++i)
    {
        const auto count = plugin.parameter (i).mapChangeCount.load();
        if (force || count != seenMaps[(size_t) i])
        {
            callOnBroadcast (mapNames.getReference (i), nullptr);
            seenMaps[(size_t) i] = count;
        }
    }
}

void AudioPluginEditor::deliverPendingNotifications()
{
    auto& epochs = plugin.editorEpochs;

    if (const auto values = epochs.values.load (std::memory_order_acquire); values != seenValueEpoch)
    {
        // The epoch remembered is the one loaded before the scan, so a bump during the scan makes
        // the next tick scan again.
        seenValueEpoch = values;
        refreshParameterValues (false);
    }

    if (const auto maps = epochs.midiMaps.load (std::memory_order_acquire); maps != seenMapEpoch)
    {
        seenMapEpoch = maps;
        refreshMidiMaps (false);
    }

    if (const auto learn = epochs.learn.load (std::memory_order_acquire); learn != seenLearnEpoch)
    {
        seenLearnEpoch = learn;
        // The first editor to look takes the captured slot; the others find the state idle.
        int captured = plugin.learnState.exchange (AudioPlugin::learnIdle);
        if (captured == AudioPlugin::learnIdle || captured == AudioPlugin::learnWaiting)
            return;
        static const juce::Identifier learned ("midiLearnHasLearnedSomething");
        callOnBroadcast (learned, &captured);
    }
}
