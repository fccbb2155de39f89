/*
 * Turns a rendered LFO into a per-sample gain for the two channels. process renders the wave,
 * bends it in place with shape, then smooths it while applying it; the two smoothers are shared by
 * both channels and last from block to block until prepare zeroes them.
 */
#include "Tremolo.h"

#include "shared/PedalSupport.h"

#include <cmath>

namespace EffectRack
{
// Centres u on zero, raises its magnitude to e and restores the sign. For u = 0.75, e = 1 returns
// about 0.75 and e = 1/7 about 0.95. The floor on the magnitude keeps the logarithm finite at u =
// 0.5.
float Tremolo::shape (float u, float e) noexcept
{
    const float b = 2.0f * u - 1.0f;
    const float sign = b < 0.0f ? -1.0f : 1.0f;
    const float a = std::max (std::abs (b), 1.17549435e-38f);
    const float p = fastExp2 (fastLog2 (a) * e);
    return (sign * p + 1.0f) * 0.5f;
}

void Tremolo::handleInit()
{
    pedals::installPercentTexts (*this, 4, 5);
    param (3).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (15.0f * v.value + 0.2f, paramSwitch (1)); };
    param (6).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

void Tremolo::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    clearBadSamples (channels, numSamples);
    const float rate = lfo.beginBlock (15.0f * paramValue (3) + 0.2f, paramSwitch (1), position);
    const float e = 1.0f / (6.0f * paramValue (5) + 1.0f);
    const bool stereo = paramSwitch (2);
    // With Stereo on, the right channel uses 1 - LFO: an LFO of 0.2 at depth 0.5 gives 0.6 on the
    // left and 0.9 on the right.
    const float stereoScale = stereo ? -1.0f : 1.0f, stereoOffset = stereo ? 1.0f : 0.0f;
    const float depth = paramValue (4);
    const float gain = pedals::gainOfDecibels (12.0f * paramValue (6) - 6.0f);
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* shaped = buf[0];
        lfo.render (shaped, n, 0, rate, sampleRate);
        for (int i = 0; i < n; ++i)
            shaped[i] = shape (shaped[i], e);
        for (int i = 0; i < n; ++i)
        {
            smoothedDepth = smoothedDepth * 0.01f + depth * 0.99f;
            // Much slower than the depth smoother, so it rounds the steep edges that a high Shape
            // produces.
            smoothedLfo = smoothedLfo * 0.999f + shaped[i] * 0.001f;
            left[i] = ((smoothedLfo - 1.0f) * smoothedDepth + 1.0f) * left[i] * gain;
            right[i] = ((smoothedLfo * stereoScale + stereoOffset - 1.0f) * smoothedDepth + 1.0f) * right[i] * gain;
        }
    });
}
} // namespace EffectRack
