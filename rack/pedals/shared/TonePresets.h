#pragma once

#include "dsp/TonePresetTable.h"

namespace EffectRack::pedals
{
/** The tone preset records of the drive pedals, in their fixed order. */
enum class TonePreset
{
    bigBuffTone = 0, driveSoundTone, hammerMetalHigh, hammerMetalLow,
    mainTankHigh, mainTankLow, fullODTone, superDrunkTone
};

inline constexpr int numTonePresets = 8;

/** The record of a tone control (constant data, built before first use). */
const TonePresetTable& tonePreset (TonePreset which) noexcept;
} // namespace EffectRack::pedals
