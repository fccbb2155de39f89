#pragma once

#include "PedalTypes.h"

namespace EffectRack
{
/** The ten modulation and pitch pedals in type-identifier order (Tremolo .. Octave), in the same
    form as the drive pedals' table: it drives the plug-in's declarations, the generic pedal
    property suite and pedals_bench. */
const std::vector<PedalTypeInfo>& modulationPedalTypes();
} // namespace EffectRack
