/*
 * Sweeps a resonant band-pass between the heel and toe settings of a chosen model. The position is
 * the sum of the pedal, an LFO and an envelope gate that opens on peaks in the left channel; one
 * position drives both channels. prepare has to run before process, as it designs the detector
 * filter, sets the time windows and builds the LFO; the detector, glide and filter memories then
 * carry over between blocks.
 */
#include "WahX.h"

#include "filters/IirFilter.h"
#include "shared/PedalSupport.h"

#include <cmath>
#include <cstring>

namespace EffectRack
{
// The order is the meaning of parameter 1: process indexes this table with it and typeLabels lists
// the names in the same order, so moving an entry changes which model a stored choice selects.
const std::array<WahModel, 7> WahX::models { {
    { "Crazy Baby", 29.2079f, 8.37525f, 387.91f, 23.5149f, 2.0703f, 2118.4f, 2.5f },
    { "Red Crazy Baby", 15.3465f, 9.75446f, 322.0f, 13.1188f, 2.46436f, 1720.0f, 2.5f },
    { "WAH 10", 15.0f, 7.0f, 298.0f, 11.6337f, 2.10941f, 2389.0f, 3.59307f },
    { "WAX 46", 17.0792f, 13.9906f, 437.57f, 16.0f, 2.8f, 2287.0f, 2.5f },
    { "WAX 47", 20.7921f, 15.0743f, 383.68f, 14.3564f, 2.0f, 1940.7f, 2.5f },
    { "NonFuzz Wah", 12.8713f, 3.94208f, 428.09f, 9.90099f, 1.5f, 2785.0f, 2.5f },
    { "Metal Wah", 19.0594f, 12.1188f, 347.66f, 21.2871f, 3.15396f, 1837.3f, 2.5f },
} };

juce::StringArray WahX::typeLabels()
{
    juce::StringArray labels;
    for (const auto& m : models)
        labels.add (m.name);
    return labels;
}

void WahX::prepare (double sr)
{
    wahSampleRate = (float) sr;
    ButterworthFilter design;
    design.designHighPass (2, 300.0 / sr);
    // A second-order design fits in one biquad stage, so stage 0 is the whole filter.
    const auto& st = design.getCascade().getStage (0);
    detectorFilter.setCoefficients ((float) st.b0, (float) st.b1, (float) st.b2, (float) st.a0, (float) st.a1, (float) st.a2);
    // 300 ms in samples, 13230 at 44.1 kHz. The bounds keep the conversion to int valid, and a
    // rate that is not finite gives 1.
    holdLength = std::isfinite (sr) ? (int) std::clamp (300.0 * sr / 1000.0, 1.0, 1.0e7) : 1;
    // Every rate from 64 kHz up takes the long pair: the peaks are compared over the same times.
    shortWindow = sr < 64000.0 ? 1024u : 4096u;
    // The long window is 64 short ones in both cases, so each long restart falls together with a
    // short one and shortPeak cannot exceed longPeak.
    longWindow = sr < 64000.0 ? 65536u : 262144u;
    envelopeGate = shortPeak = 0.0f;
    holdCounter = 0;
    // Zero is a multiple of both windows, so the first sample processed also clears longPeak,
    // which is not set here.
    sampleCounter = 0;
    lfo.build();
    for (auto* f : { &wahFilterLeft, &wahFilterRight })
    {
        f->x1 = f->x2 = f->y1 = f->y2 = 0.0;
        f->sampleRate = (float) pedals::clampedRate (sr, 1.0, 1920000.0);
    }
}

// Restarts the detector and the position glide but keeps the band-pass memories, which prepare
// clears.
void WahX::reset()
{
    envelopeGate = shortPeak = smoothedPosition = 0.0f;
    holdCounter = 0;
    sampleCounter = 0;
}

void WahX::handleInit()
{
    for (int k : { 2, 3, 6, 10 })
        pedals::installPercentTexts (*this, k, k);
    for (int k : { 7, 8, 9 })
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return juce::String ((int) (200.0f * v.value - 100.0f)) + "%"; };
    param (5).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (5.0f * v.value + 0.2f, paramSwitch (4)); };
}

// Blends gain, frequency and Q linearly between the lo values at p = 0 and the hi values at p = 1,
// then runs one step of a band-pass with unit gain at its centre. The gain is applied to the
// input, so x1 and x2 hold scaled samples.
float WahX::WahBandPass::run (float s, float p, float fLo, float fHi, float qLo, float qHi, float gLo, float gHi) noexcept
{
    const float gain = gLo + (gHi - gLo) * p;
    const float f = fLo + (fHi - fLo) * p;
    const float Q = qLo + (qHi - qLo) * p;
    // The tangent is only usable below half the rate.
    const float k = std::tan (std::min (f, 0.45f * sampleRate) * 3.1415925f / sampleRate);
    const float u = k / Q;
    const float k2 = k * k;
    const float norm = 1.0f / (1.0f + u + k2);
    const float b0 = u * norm;
    const float b2 = -b0;
    const float a1 = 2.0f * (k2 - 1.0f) * norm;
    const float a2 = (1.0f - u + k2) * norm;
    const float x = gain * s;
    const double y = (double) (b0 * x) + (double) b2 * x2 - (double) a1 * y1 - (double) a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return (float) y;
}

void WahX::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    clearBadSamples (channels, numSamples);
    const auto& m = models[(size_t) std::clamp (paramChoice (1), 0, (int) models.size() - 1)];
    // Runs from -14 to 0 dB, a ratio of about 0.2 to 1.
    const float thr = std::pow (10.0f, (14.0f * paramValue (2) - 14.0f) * 0.05f);
    const float ed = paramValue (3);
    const float rate = lfo.beginBlock (5.0f * paramValue (5) + 0.2f, paramSwitch (4), position);
    const float ld = paramValue (6);
    // Shifts the heel frequency by up to a quarter octave either way, a factor of 0.84 to 1.19,
    // and by nothing at the knob's centre.
    const float kMin = std::pow (2.0f, (2.0f * paramValue (7) - 1.0f) * 0.25f);
    const float kMax = std::pow (2.0f, (2.0f * paramValue (8) - 1.0f) * 0.25f);
    const float kQ = 0.5f * paramValue (9) + 0.75f;
    // The taper leaves more travel for low positions: 0.5 with a taper of 2.5 gives about 0.18.
    const float pedal = std::pow (paramValue (10), m.pedalTaper);
    // The gate moves by this much per sample, so a full rise or fall takes 300 ms.
    const float step = 1.0f / (wahSampleRate * 300.0f / 1000.0f);
    const float fLo = m.heelFrequency * kMin, fHi = m.toeFrequency * kMax;
    const float qLo = m.heelQ * kQ, qHi = m.toeQ * kQ;
    const float gLo = m.heelGain * 0.1f, gHi = m.toeGain * 0.1f;
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* env = buf[0];
        // The detector needs its own copy because its high-pass works in place; the same buffer
        // later carries the envelope.
        std::memcpy (env, left, sizeof (float) * (size_t) n);
        detectorFilter.process (env, n);
        for (int i = 0; i < n; ++i)
        {
            const float a = std::abs (env[i]);
            // Compares recent peaks with the longer-term peak, so the trigger follows relative
            // loudness. The 0.01 avoids a division by zero and keeps near-silence from triggering:
            // two peaks of 0.001 give only 0.09.
            if (shortPeak / (longPeak + 0.01f) > thr)
                holdCounter = holdLength;
            else
                holdCounter = std::max (holdCounter - 1, 0);
            shortPeak = std::max (shortPeak, a);
            longPeak = std::max (longPeak, a);
            if (sampleCounter % shortWindow == 0)
                shortPeak = 0.0f;
            if (sampleCounter % longWindow == 0)
                longPeak = 0.0f;
            ++sampleCounter;
            // At usual rates the gate rises only while the last trigger is less than 100 samples
            // old and then falls, though the counter runs on for the full 300 ms.
            const float target = holdCounter > holdLength - 100 ? 1.0f : 0.0f;
            envelopeGate = target > envelopeGate ? std::min (envelopeGate + step, 1.0f) : std::max (envelopeGate - step, 0.0f);
            env[i] = std::clamp (envelopeGate * ed, 0.0f, 1.0f);
        }

        float* lfoValues = buf[1];
        lfo.render (lfoValues, n, 0, rate, sampleRate);
        float p = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            smoothedPosition = 0.999f * smoothedPosition + (1.0f - 0.999f) * (lfoValues[i] * ld * 0.5f + pedal);
            // The envelope is added after the smoothing because the gate already moves in small
            // steps; the clamp keeps the blend between heel and toe.
            p = std::clamp (smoothedPosition + env[i], 0.0f, 1.0f);
            left[i] = wahFilterLeft.run (left[i], p, fLo, fHi, qLo, qHi, gLo, gHi);
            right[i] = wahFilterRight.run (right[i], p, fLo, fHi, qLo, qHi, gLo, gHi);
        }
        // Publishes the position of the block's last sample.
        pedalModulationValue.exchange (p);
    });
}
} // namespace EffectRack
