/*
 * Scales each block by a stepped volume, shifts its balance and sends it through a swept resonant
 * low-pass. prepare must run first: it sets the rate-dependent limits and clears the glides and
 * filter memories that carry over between blocks. process rebuilds the step levels from the
 * parameters on each call, renders the three patterns into scratch buffers, then filters sample by
 * sample.
 */
#include "Stepper.h"

#include "shared/PedalSupport.h"

#include <cmath>

namespace EffectRack
{
void Stepper::prepare (double sr)
{
    for (auto* s : { &volumeSequence, &panSequence, &filterSequence })
    {
        s->sampleRate = (float) sr;
        s->setSmoothing (10.0, sr);
    }
    const auto rate = (float) pedals::clampedRate (sr, 1.0, 1920000.0);
    sampleRate = rate;
    piOverSampleRate = 3.1415927f / rate;
    maxCutoff = 0.45f * rate;
    baseCutoff = 0.5f;
    resonanceTarget = 0.5f;
    smoothedBaseCutoff = sweepCutoff = smoothedResonance = 0.0f;
    w1[0] = w1[1] = w2[0] = w2[1] = 0.0f;
}

void Stepper::handleInit()
{
    param (2).textFunction = [] (const ParamNormalizedValue& v)
    {
        // Indexed by the divider itself, so only entries 1, 2, 4 and 8 are reached; the blanks are
        // padding.
        static const char* const texts[] { "", "1/4", "1/8", "", "1/16", "", "", "", "1/32" };
        return juce::String (texts[divider (v.value)]);
    };
    pedals::installPercentTexts (*this, 3, 6);
}

void Stepper::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    clearBadSamples (channels, numSamples);
    const int D = divider (paramValue (2));
    // A pattern lasts 16 / D quarter notes, four of them for D = 4. Setting all three phases
    // together keeps the patterns aligned with each other.
    if (position.isPlaying)
        if (const auto phase = pedals::hostLockedPhase (position, (double) (float) (16.0 / D)))
            volumeSequence.phase = panSequence.phase = filterSequence.phase = *phase;

    const float pd = paramValue (1), vd = paramValue (3), fd = paramValue (6);
    // Depth blends each step towards its neutral value: 1 for volume and filter, 0.5 (centre) for
    // pan.
    for (int k = 0; k < 16; ++k)
    {
        volumeSequence.levels[(size_t) k] = paramValue (7 + k) * vd + (1.0f - vd);
        panSequence.levels[(size_t) k] = paramValue (23 + k) * pd + (1.0f - pd) * 0.5f;
        filterSequence.levels[(size_t) k] = paramValue (39 + k) * fd + (1.0f - fd);
    }
    const auto tempo = (float) position.bpm;
    // Pattern cycles per second: D = 4 at 120 bpm gives 4 x 2 / 16 = 0.5, which is 8 steps a
    // second.
    float rate = (float) D * (tempo / 60.0f) * 0.0625f;
    if (! std::isfinite (rate) || rate < 0.0f)
        rate = 0.0f;

    resonanceTarget = 14.0f * paramValue (4);
    const float f = paramValue (5);
    baseCutoff = std::pow (f, 4.0f) * (std::min (0.9f * sampleRate, 20000.0f) - 20.0f) + 20.0f;

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float *vol = buf[0], *pan = buf[1], *filt = buf[2];
        volumeSequence.render (vol, n, rate);
        panSequence.render (pan, n, rate);
        filterSequence.render (filt, n, rate);

        for (int i = 0; i < n; ++i)
        {
            // A pan of 0.5 gives a factor of 1 on both sides; at 0 the left doubles and the right
            // is silent.
            left[i] = left[i] * vol[i] * 2.0f * (1.0f - pan[i]);
            right[i] = right[i] * vol[i] * 2.0f * pan[i];
            // Approximates the fourth power, so level 0.5 becomes about 0.0625; the floor keeps
            // the logarithm finite at level 0.
            filt[i] = fastExp2 (4.0f * fastLog2 (std::max (filt[i], 1.17549435e-38f)));
        }

        float* ch[2] { left, right };
        for (int i = 0; i < n; ++i)
        {
            smoothedBaseCutoff = 0.999f * smoothedBaseCutoff + 0.001f * baseCutoff;
            // Level 1 aims at 20 kHz whatever the base cut-off is; level 0 aims 60 Hz above the
            // base.
            sweepCutoff = 0.999f * sweepCutoff + 0.001f * (smoothedBaseCutoff + 60.0f + (19940.0f - smoothedBaseCutoff) * filt[i]);
            // The tangent is only usable below half the rate: the cut-off stays under 0.45 x rate.
            const float k = std::tan (std::clamp (sweepCutoff, 1.0f, maxCutoff) * piOverSampleRate);
            smoothedResonance = 0.999f * smoothedResonance + 0.001f * resonanceTarget;
            const float d = 2.0f / std::max (smoothedResonance, minimumResonance);
            const float invK = 1.0f / k;
            const float a0 = (d + invK) * invK + 1.0f;
            const float a1 = 2.0f * (1.0f - 1.0f / std::pow (k, 2.0f));
            const float a2 = (invK - d) * invK + 1.0f;
            for (int c = 0; c < 2; ++c)
            {
                // Both channels share the coefficients but keep their own w1 and w2, which hold
                // the filter's inner value, not past output.
                const float w = ch[c][i] - (a1 * w1[c] + a2 * w2[c]) / a0;
                ch[c][i] = (w + 2.0f * w1[c] + w2[c]) / a0;
                w2[c] = w1[c];
                w1[c] = w;
            }
        }
    });
    // The clamp keeps a phase of exactly 1 on step 15.
    currentStep.set (std::clamp ((int) (16.0f * volumeSequence.phase), 0, 15));
}
} // namespace EffectRack
