/*
 * Replaces the input with a pitch-shifted copy whose interval follows a pedal position. The two
 * shifters, one per channel, are created by prepare and dropped by release; without them process
 * leaves the audio untouched.
 */
#include "PitchPedal.h"

#include "shared/PitchShiftSupport.h"

namespace EffectRack
{
PitchPedal::PitchPedal() = default;

float PitchPedal::interval (int lowIndex, int highIndex, float pedal) noexcept
{
    // Low index 0 to 24 means -24 to 0 semitones, while the High index is already in semitones.
    // With both at 12 and the pedal at 0.75, the result is -12 + 24 * 0.75 = 6.
    const int lo = lowIndex - 24, hi = highIndex;
    return (float) lo + (float) (hi - lo) * pedal;
}

void PitchPedal::prepare (double sampleRate)
{
    if (shifters == nullptr)
        shifters = std::make_unique<std::array<PitchShiftDelay, 2>>();
    pedals::prepareShifters (*shifters, sampleRate);
}

void PitchPedal::release() { shifters.reset(); }

void PitchPedal::reset()
{
    if (shifters != nullptr)
        for (auto& s : *shifters)
            s.clear();
}

void PitchPedal::handleInit()
{
    param (1).textFunction = pedals::pitchLevelText;
    pedals::installPercentTexts (*this, 4, 4);
}

void PitchPedal::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    if (shifters == nullptr)
        return;   // not prepared: no delay lines to run on
    clearBadSamples (channels, numSamples);
    const float s = interval (paramChoice (2), paramChoice (3), paramValue (4));
    // Input and output are the same buffer, so no dry signal remains.
    PitchShiftDelay::process ((*shifters)[0], numSamples, channels[0], channels[0], s);
    PitchShiftDelay::process ((*shifters)[1], numSamples, channels[1], channels[1], s);
    const float g = pedals::gainOfDecibels (paramValue (1) * 32.0f - 16.0f);
    for (int ch = 0; ch < 2; ++ch)
        pedals::scale (channels[ch], numSamples, g);
}
} // namespace EffectRack
