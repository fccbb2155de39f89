/*
 * Mixes two pitch-shifted voices into the dry signal, with one shifter per voice and channel. The
 * shifters exist from prepare to release, and process and reset do nothing without them. The wet
 * signals are rendered into scratch buffers block by block before the channels are overwritten.
 */
#include "Octave.h"

#include "shared/PitchShiftSupport.h"

namespace EffectRack
{
Octave::Octave() = default;


void Octave::prepare (double sampleRate)
{
    // A repeated prepare keeps the existing shifters and only prepares them again.
    if (shifters == nullptr)
        shifters = std::make_unique<std::array<PitchShiftDelay, 4>>();
    pedals::prepareShifters (*shifters, sampleRate);
}

void Octave::release() { shifters.reset(); }

// The delay lines are cleared whenever the rack links the pedal anew, so a re-inserted pedal
// does not replay the audio of its last use.
void Octave::reset()
{
    if (shifters != nullptr)
        for (auto& s : *shifters)
            s.clear();
}

void Octave::handleInit()
{
    // The text shows twice the knob because process doubles Mix as well: 0.5 reads 100.00% and
    // adds the voice at unity gain.
    for (int k : { 2, 4 })
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return ParamConversion::twoDecimals (v.value * 200.0f) + "%"; };
    param (5).textFunction = pedals::pitchLevelText;
}

void Octave::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    if (shifters == nullptr)
        return;   // not prepared: no delay lines to run on
    clearBadSamples (channels, numSamples);
    // Choice index 0 is -24 semitones, 24 is no shift and 48 is +24.
    const auto s1 = (float) (paramChoice (1) - 24);
    const auto s2 = (float) (paramChoice (3) - 24);
    const float m1 = paramValue (2), m2 = paramValue (4);
    const float g = pedals::gainOfDecibels (paramValue (5) * 32.0f - 16.0f);
    auto& sh = *shifters;

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        // Both voices must read the untouched input, so they write to scratch; left and right
        // change only in the loop below.
        PitchShiftDelay::process (sh[0], n, left, buf[0], s1);
        PitchShiftDelay::process (sh[1], n, right, buf[1], s1);
        PitchShiftDelay::process (sh[2], n, left, buf[2], s2);
        PitchShiftDelay::process (sh[3], n, right, buf[3], s2);
        for (int i = 0; i < n; ++i)
        {
            left[i] = ((2.0f * m1) * buf[0][i] + left[i] + (2.0f * m2) * buf[2][i]) * g;
            right[i] = ((2.0f * m1) * buf[1][i] + right[i] + (2.0f * m2) * buf[3][i]) * g;
        }
    });
}

} // namespace EffectRack
