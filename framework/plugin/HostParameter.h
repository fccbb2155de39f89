#pragma once

#include "AudioPlugin.h"

#include <cmath>

/** What the host sees of one host-visible parameter: value, texts, steps, default and gestures,
    all answered from the plug-in's ParamRecord. Its position in the audio processor's parameter
    list is the record's hostIndex, which never changes. VST3 hosts address it by that index;
    LV2 hosts by its ID, "p" followed by the host index.

    LV2 view of a choice list or switch: JUCE's LV2 wrapper describes such a parameter by scale
    points at k / (n - 1), labelled with the text of that value, while the plug-in stores choice
    k of n as (k + e) / n. An LV2 host that shows the nearest scale point would label a stored
    choice with its neighbour's text (choice 13 of 22 as "12"). So in an LV2 build the host's
    normalised value of a parameter with n >= 2 choices is k / (n - 1), converted on the way in
    and out; the stored value, the state and every other format stay as they are. */
class AudioPlugin::HostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (AudioPlugin& owner, ParamRecord& record)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (idFor (record.hostIndex), 1), record.name),
          plugin (owner), rec (&record),
          scalePointView (owner.wrapperType == juce::AudioProcessor::wrapperType_LV2 && record.numChoices() >= 2) {}

    /** The stable ID of the host parameter at this host index. */
    static juce::String idFor (int hostIndex) { return "p" + juce::String (hostIndex); }

    /** Called by the plug-in before its records go; the adapter answers neutrally afterwards. */
    void detach() noexcept { rec = nullptr; }

    /** Tells the host's listeners about a stored value, in the host's view. */
    void notifyHost (float storedValue) { sendValueChangedMessageToListeners (toHost (storedValue)); }

    float getValue() const override { return rec != nullptr ? toHost (rec->value.load()) : 0.0f; }

    /** The host's write: the parameter changes, the editor is told, the host is not. */
    void setValue (float newValue) override
    {
        // A host may send anything: a value that is not a number changes nothing, others are
        // held to 0..1, so neither the processing nor a saved state ever sees them.
        if (rec != nullptr && std::isfinite (newValue))
            plugin.setParameterValue (rec->index, false, true, fromHost (juce::jlimit (0.0f, 1.0f, newValue)));
    }

    /** The user default (not the factory value). */
    float getDefaultValue() const override { return rec != nullptr ? toHost (rec->defaultValue.load()) : 0.0f; }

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
        return rec != nullptr ? plugin.getTextForValue (rec->hostIndex, fromHost (normalisedValue), maximumStringLength) : juce::String();
    }

    float getValueForText (const juce::String& text) const override
    {
        return rec != nullptr ? toHost ((float) plugin.getValueForText (rec->hostIndex, text)) : 0.0f;
    }

    bool isAutomatable() const override { return true; }
    bool isOrientationInverted() const override { return false; }
    bool isMetaParameter() const override { return false; }
    Category getCategory() const override { return genericParameter; }

private:
    AudioPlugin& plugin;
    ParamRecord* rec;
    const bool scalePointView;

    /** A stored value as the host sees it: choice k of n at k / (n - 1) in the LV2 view. */
    float toHost (float stored) const noexcept
    {
        if (! scalePointView || rec == nullptr)
            return stored;
        const auto n = rec->numChoices();
        return (float) juce::jlimit (0, n - 1, (int) ParamConversion::choiceIndex (stored, n)) / (float) (n - 1);
    }

    /** A host value as stored: the nearest scale point's choice, stored as the plug-in stores
        it (a switch as 0 or 1, a choice as its value). */
    float fromHost (float host) const noexcept
    {
        if (! scalePointView || rec == nullptr)
            return host;
        const auto n = rec->numChoices();
        const auto k = (int) std::lround (juce::jlimit (0.0, 1.0, (double) host) * (double) (n - 1));
        return n == 2 ? (float) k : ParamConversion::valueOfChoice (k, n);
    }
};
