/*
 * Runs an auto-wah sample by sample: the smoothed pedal plus the LFO gives a position, which sets
 * the input gain, centre and pole radius of a two-pole resonator shared by both channels. prepare
 * supplies the rate-dependent steps that process needs, and filter state carries over from block
 * to block.
 */
#include "Wahwah.h"

#include "shared/PedalSupport.h"

#include <cmath>

namespace EffectRack
{
void Wahwah::prepare (double sampleRate)
{
    const auto rate = (float) pedals::clampedRate (sampleRate, 1.0, 1920000.0);
    smoothedPedal = inputGain = coefficient1 = coefficient2 = 0.0f;
    bandwidthStep = 1413.7167f / rate;
    frequencyStep = 2827.4333f / rate;
    y1[0] = y1[1] = y2[0] = y2[1] = 0.0f;
}

void Wahwah::handleInit()
{
    pedals::installPercentTexts (*this, 2, 3);
    pedals::installPercentTexts (*this, 5, 5);
    param (4).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (10.0f * v.value + 0.2f, paramSwitch (1)); };
    param (6).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

void Wahwah::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    // A NaN that got into the recursion would stay in y1 and y2.
    clearBadSamples (channels, numSamples);
    const float rate = lfo.beginBlock (10.0f * paramValue (4) + 0.2f, paramSwitch (1), position);
    const float pedal = paramValue (2), lfoDepth = paramValue (3), mix = paramValue (5);
    const float levelGain = std::pow (10.0f, (12.0f * paramValue (6) - 6.0f) * 0.05f);
    // The dry path takes the level here; the wet path takes it at the resonator's input.
    const float dryScale = (1.0f - mix) * levelGain;
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* lfoValues = buf[0];
        lfo.render (lfoValues, n, 0, rate, sampleRate);
        float* ch[2] { left, right };
        for (int i = 0; i < n; ++i)
        {
            smoothedPedal = 0.999f * smoothedPedal + 0.001f * pedal;
            // The clamp bounds the sweep: V runs from 1 to about 4.92 while X falls from 8 to 2.
            const float pos = std::clamp (lfoValues[i] * lfoDepth + smoothedPedal, 0.0f, 1.0f);
            // Powers of two and of four through exp2f: over these exponents (pos within 0..1)
            // it gives the same bits as powf, at a fraction of the cost.
            inputGain = 0.999f * inputGain + 0.0001f * std::exp2 (2.0f * pos);
            const float V = std::exp2 (2.3f * pos);
            const float X = std::exp2 (2.0f * (1.0f - pos) + 1.0f);
            const float cw = std::cos (frequencyStep * V);
            // Pole radius: at 48 kHz it is about 0.9963 at position 0 and 0.9275 at position 1, so
            // the resonance broadens as it rises.
            const float r = 1.0f - bandwidthStep * V / X;
            // Gliding the coefficients over roughly 1000 samples avoids steps when the position
            // jumps.
            coefficient1 = 0.999f * coefficient1 + 0.001f * (-2.0f * cw * r);
            coefficient2 = 0.999f * coefficient2 + 0.001f * (r * r);
            for (int c = 0; c < 2; ++c)
            {
                const float x = ch[c][i];
                const float y = x * inputGain * levelGain - 0.996f * (coefficient1 * y1[c] + coefficient2 * y2[c]);
                ch[c][i] = mix * (y - 0.996f * y1[c]) + dryScale * x;
                // y2 must take the old y1 before y1 is overwritten.
                y2[c] = y1[c];
                y1[c] = y;
            }
        }
    });
}
} // namespace EffectRack
