/*
 * Backs a plug-in's parameters and named methods with plain public fields, so that a test scripts
 * what the editor sees and checks what it asked for. The constructor adds the parameters in index
 * order, replaces some of their text functions, then binds a lambda to each method name. Those
 * lambdas read and write the fields at call time, so assigning a field changes the next answer
 * without rebuilding anything. A real VorlakEditor is created on top of this object.
 */
#pragma once

// A stand-in for the instrument behind the editor: the plug-in base with the parameters the
// editor's pages bind (the settings window's 36, 38-43, 48 and 759 with the instrument's texts)
// and the instrument's named methods answered from fields the tests set.
#include "AudioPlugin.h"
#include "DisplayState.h"
#include "VorlakEditor.h"

#include <cmath>
#include <map>
#include <vector>

namespace editortest
{
using Stack = helper::DynamicMethodParamStack;

// The bound lambdas capture `this`, so an instance must stay at one address for as long as its
// methods can be called.
class StandInPlugin : public AudioPlugin
{
public:
    // Tests use 0 to 99 for a running load, 100 or more for a finished one and a negative value
    // for a failed one.
    std::atomic<int> loadCounter { 0 };
    float loadProgress = 0.0f;
    juce::StringArray loaderLines;
    int startLoadingCalls = 0;
    std::vector<juce::String> retries;
    int resampleLevel = 4;
    std::vector<int> resampleWrites;
    bool sustainDefault = false;
    std::vector<bool> sustainWrites;
    int savedAsDefault = 0, factoryResets = 0;
    VorlakKeyboardState keys;

    StandInPlugin() : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        juce::StringArray steps;
        for (int i = 0; i < 128; ++i)
            steps.add (juce::String (i).paddedLeft ('0', 3));
        // Each pass adds exactly one parameter, which keeps the index equal to i; the count of 760
        // is what makes index 759 exist.
        for (int i = 0; i < 760; ++i)
        {
            if (i == 36)
                addSwitchParameter ("sustain pedal", { "off", "on" }, false, true, MIDI::none, 0);
            else if (i >= 38 && i <= 41)
                addChoiceParameter ("thr" + juce::String (i), steps, 1, false, i == 38 ? 80 : i == 39 ? 16 : i == 40 ? 98 : 29, MIDI::none, 0);
            else
                addParameter ("p" + juce::String (i), { "" }, 1, false,
                              i == 42 ? 0.44204187f : i == 43 ? 0.146617f : i == 759 ? 0.3f : 0.0f, MIDI::none, 0);
        }
        // The start value 0.44204187 gives 0.2496 * 59.97 + 0.03, shown as "15.0ms".
        parameter (42).textFunction = [] (const ParamNormalizedValue& v) {
            return juce::String (std::pow (v.value, 1.7f) * 59.97f + 0.03f, 1) + "ms"; };
        // The cast drops the fraction: 0.146617 comes to just over 31 and shows "31kB".
        parameter (43).textFunction = [] (const ParamNormalizedValue& v) {
            return juce::String ((int) juce::jmin (300.0f, juce::jmax (15.0f, std::pow (v.value, 1.5f) * 285.0f + 15.0f))) + "kB"; };
        parameter (48).textFunction = [] (const ParamNormalizedValue& v) { return juce::String (30.0f * v.value, 1) + " ms"; };
        parameter (759).textFunction = [] (const ParamNormalizedValue& v) { return juce::String ((int) (200.0f * v.value)) + "ms"; };

        const auto bind = [this] (const char* name, DynamicMethod::Functor f) { getRawFunctor (juce::Identifier (name)) = std::move (f); };
        bind ("GetLoadingCounter", [this] (Stack& s) { s.result<int>() = loadCounter.load(); });
        bind ("GetLoadingCounterFloat", [this] (Stack& s) { s.result<float>() = loadProgress; });
        // Only counts the call; a test moves loadCounter itself.
        bind ("StartLoadingSamples", [this] (Stack&) { ++startLoadingCalls; });
        bind ("FetchLoadingMessageTo", [this] (Stack& s)
        {
            // Outside 0 to 99 the caller's array is left untouched, whereas empty loaderLines
            // within that range do clear it.
            if (loadCounter >= 0 && loadCounter < 100)
                s.arg<juce::StringArray> (0) = loaderLines;
        });
        bind ("RetryLoadingSamples", [this] (Stack& s) { retries.push_back (s.arg<juce::String> (0)); });
        bind ("GetMidiKeyboardState", [this] (Stack& s) { s.result<VorlakKeyboardState*>() = &keys; });
        bind ("getResampleLevel", [this] (Stack& s) { s.result<int>() = resampleLevel; });
        bind ("setResampleLevel", [this] (Stack& s)
        {
            // The raw argument is recorded before limiting: 7 is logged as 7, but the level
            // becomes 4, since only 0 to 6 are kept.
            resampleWrites.push_back (s.arg<int> (0));
            resampleLevel = juce::isPositiveAndBelow (s.arg<int> (0), 7) ? s.arg<int> (0) : 4;
        });
        bind ("get_sustain_default_state", [this] (Stack& s) { s.result<bool>() = sustainDefault; });
        bind ("set_sustain_default_state", [this] (Stack& s) { sustainWrites.push_back (s.arg<bool> (0)); sustainDefault = s.arg<bool> (0); });
        bind ("SaveStateToDefaultFileAndFetchDefaultState", [this] (Stack& s)
        {
            ++savedAsDefault;
            for (int i = 0; i < getNumParams(); ++i)
                parameter (i).defaultValue = parameter (i).value.load();
            s.result<bool>() = true;
        });
        bind ("LoadStateFromFactoryPresetAndFetchDefaultStateAndFetchDefaultFileAndBroadcast", [this] (Stack& s)
        {
            ++factoryResets;
            // Takes factoryValue, not defaultValue, so an earlier save as default does not alter
            // what a reset restores.
            for (int i = 0; i < getNumParams(); ++i)
                setParameterValue (i, false, true, parameter (i).factoryValue);
            s.result<bool>() = true;
        });
    }

    // Stops processing while the fields used by the lambdas still exist; they are gone once the
    // base destructor runs.
    ~StandInPlugin() override { stopProcessing(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    float value (int index) const { return parameter (index).value.load(); }

protected:
    juce::AudioProcessorEditor* createPluginEditor() override
    {
        return new VorlakEditor (*this);
    }
};
} // namespace editortest
