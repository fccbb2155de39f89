#include "AudioPluginEditor.h"

#include "AudioPlugin.h"

AudioPluginEditor::AudioPluginEditor (AudioPlugin& p)
    : juce::AudioProcessorEditor (p),
      plugin (p)
{
    Object::linkToParent (this, &plugin);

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
    stopTimer();
    Object::unlinkFromParent (this, &plugin);
}

void AudioPluginEditor::callOnBroadcast (const juce::Identifier& name, void* slot0)
{
    int scratch = 0;
    helper::DynamicMethodParamStack params;
    params.slots[0] = slot0;
    params.setResult (&scratch);
    broadcastObject.callDynamicMethod (name, params);
}

void AudioPluginEditor::refreshParameterValues (bool force)
{
    for (int i = 0; i < (int) seenValues.size(); ++i)
    {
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
    auto& pending = plugin.editorNotifications;

    if (pending.values.exchange (false, std::memory_order_acquire))
        refreshParameterValues (false);

    if (pending.midiMaps.exchange (false, std::memory_order_acquire))
        refreshMidiMaps (false);

    if (pending.learn.exchange (false, std::memory_order_acquire))
    {
        int captured = plugin.learnState.exchange (AudioPlugin::learnIdle);
        if (captured == AudioPlugin::learnIdle || captured == AudioPlugin::learnWaiting)
            return;
        static const juce::Identifier learned ("midiLearnHasLearnedSomething");
        callOnBroadcast (learned, &captured);
    }
}
