/*
 * Adds a delayed copy of each channel to itself, with the delay swept by an LFO. Control values
 * are read once per block, while the delay and depth move towards them sample by sample. The delay
 * lines exist only between prepare and release, and process leaves the audio untouched without
 * them. The write position and smoothed values are members, so the sound carries on across blocks.
 */
#include "Chorus.h"

#include "shared/PedalSupport.h"

namespace EffectRack
{
void Chorus::initialise (double sampleRate) noexcept
{
    writePosition = 0;
    // A reset may arrive while the lines are released, so the clearing is conditional.
    if (lines != nullptr)
    {
        lines->left.fill (0.0f);
        lines->right.fill (0.0f);
    }
    // Converts milliseconds to samples: 48 per ms at 48 kHz.
    samplesPerMs = (float) pedals::clampedRate (sampleRate, 1.0, 1920000.0) * 0.001f;
    smoothedDelayMs = 0.0f;
    smoothedDepthMs = 0.0f;
}

void Chorus::handleInit()
{
    pedals::installPercentTexts (*this, 4, 6);
    // Repeats the speed formula of process, so the two must change together; 0.5 gives 0.75 Hz.
    param (3).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (3.0f * v.value * v.value, paramSwitch (1)); };
    param (7).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

void Chorus::prepare (double sampleRate)
{
    // A repeated prepare keeps the existing lines and only clears them.
    if (lines == nullptr)
        lines = std::make_unique<Lines>();
    initialise (sampleRate);
}

void Chorus::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    if (lines == nullptr)
        return;   // not prepared: no delay lines to run on
    auto& delayLeft = lines->left;
    auto& delayRight = lines->right;
    clearBadSamples (channels, numSamples);
    const float speed = paramValue (3);
    const float rate = lfo.beginBlock (3.0f * speed * speed, paramSwitch (1), position);
    const float delayMs = 30.0f * paramValue (5);
    const float depthMs = 50.0f * paramValue (4);
    const float gain = pedals::gainOfDecibels (12.0f * paramValue (7) - 6.0f);
    const float mix = paramValue (6);
    const bool stereo = paramSwitch (2);
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* lfoValues = buf[0];
        lfo.render (lfoValues, n, 0, rate, sampleRate);
        for (int i = 0; i < n; ++i)
        {
            const std::uint32_t k0 = writePosition;
            const float inL = left[i], inR = right[i];
            // Stored before the tap: right after a reset the delay is near 0 and the tap reads
            // this very sample.
            delayLeft[k0 & mask] = inL;
            // Moves 0.1% of the remaining way per sample, covering about 63% of a knob step in
            // 1000 samples, so the read point glides instead of jumping.
            smoothedDelayMs = smoothedDelayMs * 0.999f + delayMs * 0.001f;
            smoothedDepthMs = smoothedDepthMs * 0.999f + depthMs * 0.001f;

            // Interpolates between two neighbouring samples: d = 10.25 takes 0.75 of the sample 10
            // back and 0.25 of the one 11 back. The mask wraps the index, which also holds when
            // the 32-bit position overflows, because the length is a power of two.
            const auto tap = [k0] (const std::array<float, 65536>& line, float d) noexcept
            {
                const auto k = (std::uint32_t) d;
                const float f = d - (float) k;
                return line[(k0 - k) & mask] * (1.0f - f) + line[(k0 - k - 1) & mask] * f;
            };
            const float u = lfoValues[i];
            const float wetL = tap (delayLeft, (smoothedDepthMs * u + smoothedDelayMs) * samplesPerMs);
            left[i] = (wetL * mix + inL) * gain;

            delayRight[k0 & mask] = inR;
            const float m = stereo ? 1.0f - u : u;
            const float wetR = tap (delayRight, (smoothedDepthMs * m + smoothedDelayMs) * samplesPerMs);
            right[i] = (wetR * mix + inR) * gain;
            writePosition = k0 + 1;
        }
    });
}
} // namespace EffectRack
