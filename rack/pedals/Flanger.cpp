/*
 * Feeds each channel through a short swept delay whose output returns to its own input, then
 * averages the result with the dry signal. The knobs are read once per block and smoothed per
 * sample. Each sample is written to the line, read back at the swept position and kept as the
 * feedback for the next one. Delay lines are allocated by prepare and dropped by release, and
 * process does nothing without them.
 */
#include "Flanger.h"

#include "shared/PedalSupport.h"

namespace EffectRack
{
void Flanger::initialise (double sampleRate) noexcept
{
    writePosition = 0;
    if (lines != nullptr)
    {
        lines->left.fill (0.0f);
        lines->right.fill (0.0f);
    }
    // Everything glides up from zero after a reset, so the output fades in instead of starting at
    // full level.
    smoothedGain = smoothedFeedback = smoothedMix = smoothedDelay = smoothedDepth = 0.0f;
    lastWetLeft = lastWetRight = 0.0f;
    // Joins two factors of 0.001, the smoothing step and the conversion from ms to seconds. At 48
    // kHz it is 0.048, and the smoothed delay settles at delayStep / 0.001 = 48 samples per ms.
    delayStep = (float) pedals::clampedRate (sampleRate, 1.0, 192000.0) * 0.000001f;
}

void Flanger::handleInit()
{
    pedals::installPercentTexts (*this, 4, 7);
    param (3).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (3.0f * v.value * v.value, paramSwitch (1)); };
    param (8).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

void Flanger::prepare (double sampleRate)
{
    if (lines == nullptr)
        lines = std::make_unique<Lines>();
    initialise (sampleRate);
}

void Flanger::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    if (lines == nullptr)
        return;   // not prepared: no delay lines to run on
    auto& delayLeft = lines->left;
    auto& delayRight = lines->right;
    // Done before anything is written to the lines, where a bad sample would keep circulating
    // through the feedback.
    clearBadSamples (channels, numSamples);
    const float speed = paramValue (3);
    const float rate = lfo.beginBlock (3.0f * speed * speed, paramSwitch (1), position);
    const bool stereo = paramSwitch (2);
    // Scale and offset turn u into 1 - u for the right channel with Stereo on, so 0.25 becomes
    // 0.75; otherwise u passes unchanged.
    const float stereoScale = stereo ? -1.0f : 1.0f, stereoOffset = stereo ? 1.0f : 0.0f;
    const float depthMs = 6.0f * paramValue (4) + 0.1f;
    const float delayMs = (0.97f * paramValue (5) + 0.03f) * 6.0f;
    // Stays between 0.7 and 0.99; below 1, the recirculating signal dies away.
    const float feedback = 0.29f * paramValue (6) + 0.7f;
    const float mix = paramValue (7);
    const float gain = pedals::gainOfDecibels (12.0f * paramValue (8) - 6.0f);
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* lfoValues = buf[0];
        lfo.render (lfoValues, n, 0, rate, sampleRate);
        for (int i = 0; i < n; ++i)
        {
            const std::uint32_t p = writePosition;
            // Linear interpolation between the samples k and k + 1 back, with the mask wrapping
            // the index around the line.
            const auto tap = [p] (const std::array<float, 65536>& line, float d) noexcept
            {
                const auto k = (std::uint32_t) d;
                const float f = d - (float) k;
                return line[(p - k - 1) & mask] * f + line[(p - k) & mask] * (1.0f - f);
            };
            smoothedGain = smoothedGain * 0.999f + gain * 0.001f;
            // The level is applied ahead of the line, so it scales both the dry part and what
            // enters the feedback loop.
            const float dry = smoothedGain * left[i];
            smoothedFeedback = smoothedFeedback * 0.999f + feedback * 0.001f;
            smoothedMix = smoothedMix * 0.999f + mix * 0.001f;
            // Uses the wet sample of the previous step, and must be written before the tap, which
            // can read this position when the delay is near 0.
            delayLeft[p & mask] = smoothedFeedback * lastWetLeft - smoothedMix * dry;
            // These two are held in samples, unlike the knob values in ms, because delayStep
            // already contains the conversion.
            smoothedDelay = smoothedDelay * 0.999f + delayMs * delayStep;
            smoothedDepth = smoothedDepth * 0.999f + depthMs * delayStep;

            const float u = lfoValues[i];
            const float wet = tap (delayLeft, smoothedDepth * u + smoothedDelay);
            lastWetLeft = wet;
            left[i] = (wet + dry) * 0.5f;

            // The right channel reuses the smoothed values advanced above; stepping them again
            // here would double the glide speed.
            const float dryR = right[i] * smoothedGain;
            delayRight[p & mask] = smoothedFeedback * lastWetRight - smoothedMix * dryR;
            const float wetR = tap (delayRight, (u * stereoScale + stereoOffset) * smoothedDepth + smoothedDelay);
            lastWetRight = wetR;
            right[i] = (wetR + dryR) * 0.5f;
            writePosition = p + 1;
        }
    });
}
} // namespace EffectRack
