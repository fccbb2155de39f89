#pragma once

// Helpers of the two pitch-shifting pedals (Octave, PitchPedal).

#include "PedalSupport.h"
#include "TempoSyncedLfo.h"
#include "dsp/PitchShiftDelay.h"

namespace EffectRack::pedals
{
/** 30 ms window and 15 ms crossfade at the rate, for every shifter. */
template <size_t N>
void prepareShifters (std::array<PitchShiftDelay, N>& shifters, double sampleRate) noexcept
{
    for (auto& s : shifters)
    {
        s.sampleRate = sampleRate;
        s.window = (float) (30.0 * sampleRate / 1000.0);
        s.fadeLength = (float) (15.0 * sampleRate / 1000.0);
    }
}

/** The level text of the pitch pedals: 32 v - 16 dB. */
inline juce::String pitchLevelText (const ParamNormalizedValue& v) { return pedals::decibelText (v.value * 32.0f - 16.0f); }
} // namespace EffectRack::pedals
