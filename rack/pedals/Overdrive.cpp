/*
 * Applies a memoryless clipping curve and two gains to each sample. The converters installed by
 * handleInit turn the knobs into decibels, which process reads once per block.
 */
#include "Overdrive.h"

namespace EffectRack
{
void Overdrive::handleInit()
{
    param (1).converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (v.f * 32.0f); };
    // Receives the normalized knob, not the converted value, so it has to repeat the converter's
    // formula.
    param (1).textFunction = [] (const ParamNormalizedValue& v) { return ParamConversion::twoDecimals (v.value * 32.0f) + "dB"; };
    param (2).converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (v.f * 24.0f - 12.0f); };
    param (2).textFunction = [] (const ParamNormalizedValue& v) { return ParamConversion::twoDecimals (v.value * 24.0f - 12.0f) + "dB"; };
}

void Overdrive::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (numSamples <= 0)
        return;
    const float k = paramMapped (1).f + 1.0f;
    // The factor 0.1660964 is log2(10) / 20, which turns decibels into a power of two. Drive 0
    // gives -0.5 dB, Drive 32 gives -16.5 dB.
    const float compensation = fastExp2 (-0.5f * k * 0.1660964f);
    const float gain = fastExp2 (paramMapped (2).f * 0.1660964f);

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        for (int i = 0; i < numSamples; ++i)
            x[i] = clip (x[i], k) * compensation * gain;
    }
}
} // namespace EffectRack
