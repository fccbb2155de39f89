// Parameters: conversions between values, choices and texts, the adders, the write path and the
// answers the host gets through the parameter adapters.

#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pbtest;

// Goes through the whole round trip, choice to stored value and back, for up to 512 choices.
// ASSERT ends the test at the first mismatch, so one bad rounding rule doesn't print thousands of
// failures.
TEST (ParamConversion, EveryChoiceReadsBackAsItselfForEveryCount)
{
    // Includes the counts whose single-precision product falls just below k (22, 23, 29, 37, ...).
    for (int n = 3; n <= 512; ++n)
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (ParamConversion::choiceIndex (ParamConversion::valueOfChoice (k, n), n), k) << k << " of " << n;

    // The plain quotient must read back too. In single precision 13 / 22 * 22 comes out just under
    // 13, so merely dropping the fraction would give 12.
    EXPECT_EQ (ParamConversion::choiceIndex (13.0f / 22.0f, 22), 13);
}

// Choice k of n is stored near k / n, so the last of 3 choices sits at 2/3 and not at 1.
TEST (ParamConversion, ValuesOfChoicesAndIndicesFollowTheStoredForm)
{
    EXPECT_EQ (ParamConversion::choiceEpsilon (3), 0.0f);
    // Next to a k of 1 or more, 2^-24 is lost in single-precision rounding (1 + 2^-24 is 1 again),
    // so in the loop below it shows only for k = 0, whose value is then slightly above zero.
    EXPECT_EQ (ParamConversion::choiceEpsilon (41), std::ldexp (1.0f, -24));
    EXPECT_EQ (ParamConversion::valueOfChoice (1, 3), 1.0f / 3.0f);
    EXPECT_EQ (ParamConversion::valueOfChoice (13, 22), 13.0f / 22.0f);
    for (int k = 0; k < 41; ++k)
        EXPECT_EQ (ParamConversion::valueOfChoice (k, 41), ((float) k + std::ldexp (1.0f, -24)) / 41.0f);

    // Values at or past the top end stay on the last choice: 1.0 * 3 would be index 3, one too
    // many, and 7.0 is held at 2 as well. With two choices the switch-over is at exactly 0.5.
    EXPECT_EQ (ParamConversion::choiceIndex (1.0f, 3), 2);
    EXPECT_EQ (ParamConversion::choiceIndex (0.0f, 3), 0);
    EXPECT_EQ (ParamConversion::choiceIndex (7.0f, 3), 2);
    EXPECT_EQ (ParamConversion::choiceIndex (-0.5f, 3), -1);  // no lower bound: texts read empty
    EXPECT_EQ (ParamConversion::choiceIndex (0.4999f, 2), 0);
    EXPECT_EQ (ParamConversion::choiceIndex (0.5f, 2), 1);
}

// The number of choices decides which field holds the result: b for two, f for one (continuous), i
// for more. Each check reads just the field that belongs to its count.
TEST (ParamConversion, TypedValuesByNumberOfChoices)
{
    EXPECT_FALSE (ParamConversion::typedValue ({ 0.49f, 2 }).b);
    EXPECT_TRUE (ParamConversion::typedValue ({ 0.5f, 2 }).b);
    EXPECT_EQ (ParamConversion::typedValue ({ 0.25f, 1 }).f, 0.25f);
    EXPECT_EQ (ParamConversion::typedValue ({ 1.0f, 3 }).i, 2);
    EXPECT_EQ (ParamConversion::typedValue ({ 13.0f / 22.0f, 22 }).i, 13);
}

TEST (ParamConversion, DefaultTexts)
{
    // With a single text, that text is the unit appended to the number, which is written with two
    // decimals. 0.125 is an exact tie in binary and must round up to 0.13.
    const auto dB = ParamConversion::defaultTextFunction ({ " dB" });
    EXPECT_EQ (dB ({ 0.25f, 1 }), "0.25 dB");
    EXPECT_EQ (dB ({ 0.5f, 1 }), "0.50 dB");
    EXPECT_EQ (dB ({ 0.125f, 1 }), "0.13 dB");
    EXPECT_EQ (dB ({ -0.25f, 1 }), "-0.25 dB");
    EXPECT_EQ (dB ({ 1.0f, 1 }), "1.00 dB");

    const auto onOff = ParamConversion::defaultTextFunction ({ "off", "on" });
    EXPECT_EQ (onOff ({ 0.49f, 2 }), "off");
    EXPECT_EQ (onOff ({ 0.5f, 2 }), "on");

    const auto abc = ParamConversion::defaultTextFunction ({ "a", "b", "c" });
    EXPECT_EQ (abc ({ 0.0f, 3 }), "a");
    EXPECT_EQ (abc ({ 1.0f / 3.0f, 3 }), "b");
    EXPECT_EQ (abc ({ 1.0f, 3 }), "c");
    // -0.5 of 3 choices gives index -1, which has no text, so the result is empty rather than the
    // first choice.
    EXPECT_EQ (abc ({ -0.5f, 3 }), "");
}

TEST (Parameters, AddersSetIndicesSectionsAndFactoryControllers)
{
    BarePlugin p;
    EXPECT_EQ (p.getNumSectionCounters(), 0);

    // Naming section 2 creates counters 0 to 2, and adding the parameter already counts as one
    // change in its own section.
    p.addParameter ("a", { "" }, 1, true, 0.5f, 7, 2);
    EXPECT_EQ (p.getNumSectionCounters(), 3);
    EXPECT_EQ (p.sectionCounter (2)->load(), 1);
    EXPECT_EQ (p.sectionCounter (0)->load(), 0);

    // Takes a parameter index but no host index, so the two numberings differ from here on: "b" is
    // parameter 2 but host parameter 1. Its negative section must not be counted under section 0,
    // which ends at 2 for "b" and "c" alone.
    p.addParameter ("hidden", { "x", "y", "z" }, 1, false, 0.0f, MIDI::none, -5);
    p.addSwitchParameter ("b", { "off", "on" }, true, true, 7, 0);
    p.addChoiceParameter ("c", { "p", "q", "r" }, 1, true, 1, MIDI::none, 0);

    EXPECT_EQ (p.getNumParams(), 4);
    EXPECT_EQ (p.getNumHostParameters(), 3);
    EXPECT_EQ (p.parameter (1).hostIndex, -1);
    EXPECT_EQ (p.parameter (2).hostIndex, 1);
    EXPECT_EQ (p.parameter (3).hostIndex, 2);
    // A switch that is on stores 1.0, whereas choice 1 of 3 stores 1/3.
    EXPECT_EQ (p.parameter (2).value.load(), 1.0f);
    EXPECT_EQ (p.parameter (3).value.load(), 1.0f / 3.0f);
    EXPECT_EQ (p.getParameters().size(), 3);

    // The later parameter with the same factory controller takes it.
    EXPECT_EQ (p.parameter (0).controller.load(), (int) MIDI::none);
    EXPECT_EQ (p.parameter (2).controller.load(), 7);
    // The lookup answers with the parameter index (2), not the host index (1).
    EXPECT_EQ (p.getParamIndexByController (7), 2);
    EXPECT_EQ (p.sectionCounter (0)->load(), 2);
}

namespace
{
// Records what a host would be told, in order of arrival, with the host index; true marks a
// gesture's begin and false its end.
struct ListenerLog : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    std::vector<std::pair<int, bool>> gestures;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { changes.push_back ({ index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back ({ index, true }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back ({ index, false }); }
};
} // namespace

TEST (Parameters, WritePathCallsOnChangeFirstAndNotifiesTheHostOnlyWhenAsked)
{
    BarePlugin p;
    // Despite its name it takes host index 0, so "shown" has index 1 in both numberings.
    p.addContinuous ("hidden-first");
    p.addParameter ("shown", { " dB" }, 1, true, 0.0f, MIDI::none, 1);
    p.addParameter ("internal", { " dB" }, 1, false, 0.0f, MIDI::none, 1);
    ListenerLog log;
    p.addListener (&log);

    // -1 can't be a stored value here, so it tells a callback that never ran from one that saw the
    // old 0.0.
    float seenBeforeStore = -1.0f;
    p.parameter (1).onChange = [&] (const ParamNormalizedValue& v)
    {
        seenBeforeStore = p.parameter (1).value.load();
        EXPECT_EQ (v.value, 0.75f);
        EXPECT_EQ (v.choices, 1);
    };

    // Compared relative to the start, because adding parameters has already raised the section
    // counter.
    const auto countBefore = p.parameter (1).changeCount.load();
    const auto sectionBefore = p.sectionCounter (1)->load();
    p.setParameterValue (1, true, false, 0.75f);
    EXPECT_EQ (seenBeforeStore, 0.0f);
    // Replaced before the next writes, since the first callback accepts nothing but 0.75.
    p.parameter (1).onChange = [] (const ParamNormalizedValue&) {};
    EXPECT_EQ (p.parameter (1).value.load(), 0.75f);
    EXPECT_EQ (p.parameter (1).changeCount.load(), countBefore + 1);
    EXPECT_EQ (p.sectionCounter (1)->load(), sectionBefore + 1);
    ASSERT_EQ (log.changes.size(), 1u);
    EXPECT_EQ (log.changes[0], (std::pair<int, float> (1, 0.75f)));

    // Not clamped; not reported when the host is not to be told or cannot see the parameter.
    p.setParameterValue (1, false, true, 1.5f);
    p.setParameterValue (2, true, true, 0.5f);
    EXPECT_EQ (p.parameter (1).value.load(), 1.5f);
    EXPECT_EQ (log.changes.size(), 1u);

    // The host's own write (through its adapter) does not echo back to it.
    p.getParameters()[1]->setValue (0.25f);
    EXPECT_EQ (p.parameter (1).value.load(), 0.25f);
    EXPECT_EQ (log.changes.size(), 1u);

    // Gestures from the GUI's named methods reach the host with the host index.
    int index = 1, scratch = 0;
    // The stack keeps the address of index, not its value, so changing index below is enough to
    // redirect the next call.
    helper::DynamicMethodParamStack s;
    s.setArg (0, &index).setResult (&scratch);
    p.callDynamicMethod ("beginParameterChange", s);
    p.callDynamicMethod ("endParameterChange", s);
    index = 2;  // not host-visible: nothing
    p.callDynamicMethod ("beginParameterChange", s);
    ASSERT_EQ (log.gestures.size(), 2u);
    EXPECT_EQ (log.gestures[0], (std::pair<int, bool> (1, true)));
    EXPECT_EQ (log.gestures[1], (std::pair<int, bool> (1, false)));
    // log is destroyed before p, so it must be detached while both still exist.
    p.removeListener (&log);
}

TEST (Parameters, HostTextsAndValuesThroughTheAdapters)
{
    TestPlugin p;
    const auto& hp = p.getParameters();
    auto* gain = hp[0];
    auto* mute = hp[1];
    auto* mode = hp[2];

    EXPECT_EQ (gain->getNumSteps(), 0x7FFFFFFF);
    EXPECT_FALSE (gain->isDiscrete());
    EXPECT_EQ (mode->getNumSteps(), 3);
    EXPECT_TRUE (mute->isBoolean());
    EXPECT_EQ (gain->getLabel(), "");
    EXPECT_EQ (gain->getText (0.25f, 100), "0.25 dB");
    EXPECT_EQ (gain->getText (1.7f, 100), "1.00 dB");  // clamped to 0..1
    EXPECT_EQ (gain->getText (0.25f, 3), "0.2");       // cut to the maximum length
    EXPECT_NEAR (gain->getValueForText ("0.7 dB"), 0.7f, 1.0e-6);
    EXPECT_EQ (gain->getValueForText ("3"), 1.0f);
    // "on" gives choice 1 of 2, 1/2, which is just enough to read as on. Matching is
    // case-sensitive, and a text that matches no choice gives 0.0, the same as choice 0.
    EXPECT_EQ (mute->getValueForText ("on"), 0.5f);
    EXPECT_EQ (mute->getValueForText ("ON"), 0.0f);
    EXPECT_EQ (mode->getValueForText ("mode 2"), 2.0f / 3.0f);
    EXPECT_EQ (mode->getValueForText ("nothing"), 0.0f);

    // The default the host sees is the user default, not the factory value.
    int index = 0, scratch = 0;
    float v = 0.9f;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &index).setArg (1, &v).setResult (&scratch);
    p.callDynamicMethod ("setParameterDefaultFloat", s);
    EXPECT_EQ (gain->getDefaultValue(), 0.9f);

    // Out-of-range host indices are ignored or answered neutrally.
    EXPECT_EQ (p.getTextForValue (p.getNumHostParameters(), 0.5, 10), "");
    // The count itself is the first index past the end, and -1 lies just before the start.
    EXPECT_EQ (p.getValueForText (-1, "x"), 0.0);
    EXPECT_EQ (p.getName(), "Unknown");
    EXPECT_EQ (p.getNumPrograms(), 0);   // hosts list no program a user could pick
    EXPECT_EQ (p.getProgramName (0), "----");
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
}
