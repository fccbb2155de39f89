#pragma once

#include "AudioPlugin.h"

/** What the host sees of one host-visible parameter: value, texts, steps, default and gestures,
    all answered from the plug-in's ParamRecord. Its position in the audio processor's parameter
    list is the record's hostIndex, which never changes. VST3 hosts address it by that index;
    LV2 hosts by its ID, "p" followed by the host index. */
class AudioPlugin::HostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (AudioPlugin& owner, ParamRecord& record)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (idFor (record.hostIndex), 1), record.name),
          plugin (owner), rec (&record) {}

    /** The stable ID of the host parameter at this host index. */
    static juce::String idFor (int hostIndex) { return "p" + juce::String (hostIndex); }

    /** Called by the plug-in before its records go; the adapter answers neutrally afterwards. */
    void detach() noexcept { rec = nullptr; }

    float getValue() const override { return rec != nullptr ? rec->value.load() : 0.0f; }

    /** The host's write: the parameter changes, the editor is told, the host is not. */
    void setValue (float newValue) override
    {
        if (rec != nullptr)
            plugin.setParameterValue (rec->index, false, true, newValue);
    }

    /** The user default (not the factory value). */
    float getDefaultValue() const override { return rec != nullptr ? rec->defaultValue.load() : 0.0f; }

    juce::String getName (int maximumStringLength) const override
    {
        return rec != nullptr ? rec->name.substring (0, juce::jmax (0, maximumStringLength)) : juce::String();
    }

    /** Units live in the texts. */
    juce::String getLabel() const override { return {}; }

    /** The number of choices; JUCE's continuous answer for one choice. */
    int getNumSteps() const override
    {
        if (rec == nullptr)
            return juce::AudioProcessor::getDefaultNumParameterSteps();
        const auto n = rec->numChoices();
        return n == 1 ? juce::AudioProcessor::getDefaultNumParameterSteps() : n;
    }

    bool isDiscrete() const override { return rec != nullptr && rec->numChoices() >= 2; }
    bool isBoolean() const override { return rec != nullptr && rec->numChoices() == 2; }

    juce::String getText (float normalisedValue, int maximumStringLength) const override
    {
        return rec != nullptr ? plugin.getTextForValue (rec->hostIndex, normalisedValue, maximumStringLength) : juce::String();
    }

    float getValueForText (const juce::String& text) const override
    {
        return rec != nullptr ? (float) plugin.getValueForText (rec->hostIndex, text) : 0.0f;
    }

    bool isAutomatable() const override { return true; }
    bool isOrientationInverted() const override { return false; }
    bool isMetaParameter() const override { return false; }
    Category getCategory() const override { return genericParameter; }

private:
    AudioPlugin& plugin;
    ParamRecord* rec;
};
