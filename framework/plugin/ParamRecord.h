#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "MidiController.h"

/** A parameter's normalised value together with its number of choice texts. */
struct ParamNormalizedValue
{
    float value = 0.0f;   ///< 0 to 1 (not clamped by the write path)
    int32_t choices = 1;  ///< 1 continuous, 2 switch, anything else a choice list
};

/** The typed value of a parameter: a float (one choice), a bool (two) or an int (any other count). */
union ParamValueUnion
{
    float f;
    bool b;
    int32_t i;

    ParamValueUnion() noexcept : i (0) {}
    static ParamValueUnion ofFloat (float v) noexcept { ParamValueUnion u; u.f = v; return u; }
    static ParamValueUnion ofBool (bool v) noexcept   { ParamValueUnion u; u.b = v; return u; }
    static ParamValueUnion ofInt (int32_t v) noexcept { ParamValueUnion u; u.i = v; return u; }
};

/** Value to text. */
using ParamTextFunction = std::function<juce::String (const ParamNormalizedValue&)>;
/** Typed value to what the processing uses. */
using ParamConverter = std::function<ParamValueUnion (const ParamValueUnion&)>;
/** Called with every new value before it is stored. */
using ParamChangeFunction = std::function<void (const ParamNormalizedValue&)>;

/** A parameter's value as handed out by the value getters and carried by block events. */
struct ParamSnapshot
{
    ParamNormalizedValue value { 0.0f, 1 };
    const ParamTextFunction* textFunction = nullptr;  ///< valid while the plug-in lives
    const ParamConverter* converter = nullptr;        ///< valid while the plug-in lives
};

/** The plug-in's change counters, one per section number (0 and up). */
using SectionCounters = std::vector<std::unique_ptr<std::atomic<int32_t>>>;

/** One plug-in parameter: value, defaults, controller, texts and change counters.

    Values, defaults, controllers and counters are atomics, read and written without locks
    from every thread. The plug-in may replace textFunction, converter and onChange and set
    reclaimController, sendsEvents and keepOnReset after adding the parameter (before the first
    prepareToPlay); every other field belongs to the plug-in base. */
struct ParamRecord
{
    juce::String name;
    juce::StringArray choices;
    int32_t storeMode = 1;       ///< 1 value, default and controller; 2 controller only; else nothing
    bool hostVisible = true;
    int32_t index = 0;
    int32_t hostIndex = -1;
    float factoryValue = 0.0f;
    int32_t factoryController = MIDI::none;
    std::atomic<float> value { 0.0f };
    SectionCounters* sectionCounters = nullptr;
    std::atomic<float> defaultValue { 0.0f };
    std::atomic<int32_t> controller { MIDI::none };
    ParamTextFunction textFunction;
    ParamConverter converter;
    ParamChangeFunction onChange;
    std::atomic<int32_t> changeCount { 1 };
    int32_t seenCount = 1;       ///< audio thread only
    std::atomic<int32_t> mapChangeCount { 1 };
    bool reclaimController = false;
    bool sendsEvents = true;
    int32_t eventSlot = -1;
    bool keepOnReset = false;
    int32_t section = 0;

    /** The number of choice texts (the n of every conversion). */
    int32_t numChoices() const noexcept { return (int32_t) choices.size(); }

    /** The current value with the number of choices. */
    ParamNormalizedValue current() const noexcept { return { value.load(), numChoices() }; }

    /** A snapshot of the current value with pointers to this record's functions. */
    ParamSnapshot snapshot() const noexcept { return snapshotOf (value.load()); }

    /** A snapshot of an arbitrary value with pointers to this record's functions. */
    ParamSnapshot snapshotOf (float v) const noexcept { return { { v, numChoices() }, &textFunction, &converter }; }
};

/** The conversions between normalised values, choice indices and typed values. One place for
    all readers and writers of choice parameters. */
namespace ParamConversion
{
/** 1 - (1/n)*n in single precision: 0 for most n, 2^-24 for a few (41, ...). */
float choiceEpsilon (int32_t n) noexcept;

/** The choice index of v for n choices, at most n - 1 (truncated toward zero, no lower bound).
    Reads back every valueOfChoice (k, n) as k for every n, including the counts where the plain
    single-precision product falls just below k (22, 23, 29, 37, ...). */
int32_t choiceIndex (float v, int32_t n) noexcept;

/** The normalised value of choice k of n: (k + e) / n in single precision. */
float valueOfChoice (int32_t k, int32_t n) noexcept;

/** The typed value of {v, n}: a bool for n = 2 (v >= 0.5), a float for n = 1, else the choice index. */
ParamValueUnion typedValue (const ParamNormalizedValue& v) noexcept;

/** v with exactly two decimals (magnitude times 100 rounded half up, minus sign in front). */
juce::String twoDecimals (float v);

/** The default text function for a parameter with these choices. */
ParamTextFunction defaultTextFunction (const juce::StringArray& choices);
} // namespace ParamConversion
