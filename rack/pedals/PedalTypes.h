#pragma once

#include "RackEffect.h"

#include <vector>

namespace EffectRack
{
/** A pedal type: identifier, class name, factory, and which of its knobs show a value text of the
    pedal's own. Its parameters are its type's rows of the plug-ins' effect parameter table
    (plugin/params/EffectParamTable); every other knob shows percent (100 v with two decimals and
    "%"), every switch and choice its declared labels. Drives the generic pedal property suite and
    the bench. */
struct PedalTypeInfo
{
    int typeID;
    const char* name;
    RackEffect* (*make)();
    /** Effect-local numbers of the knobs whose value text the pedal installs itself. */
    std::vector<int> ownTexts {};
};

/** The fourteen drive pedals in type-identifier order. (Another pedal group declares its own
    list of the same shape beside it.) */
const std::vector<PedalTypeInfo>& drivePedalTypes();
} // namespace EffectRack
