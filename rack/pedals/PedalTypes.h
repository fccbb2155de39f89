#pragma once

#include "RackEffect.h"

#include <vector>

namespace EffectRack
{
/** One effect-local parameter of a pedal as the plug-in declares it (instance n is named
    baseName + " n"). */
struct PedalParamInfo
{
    enum Kind { onOffSwitch, choiceSwitch, knob };

    /** The value text the pedal installs: percent (100 v, two decimals, "%"), the declared labels
        of a switch, or the pedal's own text (tested with the pedal). */
    enum Text { percent, declared, own };

    const char* baseName;
    Kind kind;
    float defaultValue;
    Text text = kind == knob ? percent : declared;
    /** The entries of a choice list (empty: a knob, or a switch "off" / "on"). */
    juce::StringArray choices {};
    /** False for parameters the plug-in declares hidden from the host (set by the editor only). */
    bool hostVisible = true;

    /** The labels the plug-in declares: the unit "" of a knob, "off" / "on", or the choices. */
    juce::StringArray labels() const
    {
        if (kind == knob)
            return { "" };
        return choices.isEmpty() ? juce::StringArray { "off", "on" } : choices;
    }
};

/** A pedal type: identifier, display name, factory and parameters in effect-local order (local 0
    first). Drives the plug-in's declarations, the generic pedal property suite and the bench. */
struct PedalTypeInfo
{
    int typeID;
    const char* name;
    RackEffect* (*make)();
    std::vector<PedalParamInfo> params;
};

/** The fourteen drive pedals in type-identifier order. (Another pedal group declares its own
    list of the same shape beside it.) */
const std::vector<PedalTypeInfo>& drivePedalTypes();
} // namespace EffectRack
