/*
 * Filters each channel through two resonant bands whose centres are recomputed for every sample
 * from one shared vowel position. process sets the block's targets, keeps a dry copy, overwrites
 * the channels with the band sum and then mixes the two. The smoothed values belong to both
 * channels and the filter memories to one each; all carry over between blocks until prepare zeroes
 * them.
 */
#include "Talker.h"

#include "shared/PedalSupport.h"

#include <cmath>
#include <cstring>

namespace EffectRack
{
void Talker::prepare (double sampleRate)
{
    radiansPerHz = 6.28319f / (float) pedals::clampedRate (sampleRate, 1.0, 192000.0);
    // Starting from zero makes the formants, level and mix glide in after prepare, so the output
    // fades up from silence.
    formant1Frequency = formant1Q = formant2Frequency = formant2Q = 0.0f;
    vowelOffset = lfoAmount = smoothedLevel = smoothedMix = 0.0f;
    memory[0] = memory[1] = {};
}

void Talker::handleInit()
{
    pedals::installPercentTexts (*this, 2, 3);
    pedals::installPercentTexts (*this, 5, 5);
    // Must use the same speed formula as beginBlock in process, or the text would differ from the
    // speed heard.
    param (4).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (10.0f * v.value + 0.2f, paramSwitch (1)); };
    param (6).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

void Talker::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    clearBadSamples (channels, numSamples);
    const float rate = lfo.beginBlock (10.0f * paramValue (4) + 0.2f, paramSwitch (1), position);
    // Runs from 0.51 with Pedal at 0 down to 0.01 at 1. With no LFO depth the formants then settle
    // near 1872 and 365 Hz, or 1252 and 737 Hz.
    const float pedalTerm = (1.0f - paramValue (2)) * 0.5f + 0.01f;
    const float lfoTerm = 0.34f * paramValue (3);
    const float levelTarget = std::pow (10.0f, (12.0f * paramValue (6) - 6.0f) * 0.05f);
    const float mixTarget = paramValue (5);
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* left, float* right, int n, float* const* buf)
    {
        float* ch[2] { left, right };
        // The filters work in place, so the dry signal has to be saved before the loop below.
        std::memcpy (buf[0], left, sizeof (float) * (size_t) n);
        std::memcpy (buf[1], right, sizeof (float) * (size_t) n);
        float* lfoValues = buf[2];
        lfo.render (lfoValues, n, 0, rate, sampleRate);

        for (int i = 0; i < n; ++i)
        {
            formant1Frequency = 0.999f * formant1Frequency + 0.001f * 1239.72f;
            vowelOffset = 0.999f * vowelOffset + 0.001f * pedalTerm;
            lfoAmount = 0.999f * lfoAmount + 0.001f * lfoTerm;
            const float s = lfoAmount * lfoValues[i] + vowelOffset;
            // The angle is in radians per sample; the clamp keeps its sine above zero, and so the
            // band's width too.
            const float w1 = std::clamp ((s + 1.0f) * formant1Frequency * radiansPerHz, 0.001f, 0.999f);
            // This update has to precede the division: the first one lifts the Q from 0 to
            // 0.01012.
            formant1Q = 0.999f * formant1Q + 0.001f * 10.12f;
            const float alpha1 = std::sin (w1) / formant1Q * 0.5f;
            formant2Frequency = 0.999f * formant2Frequency + 0.001f * 744.65f;
            const float w2 = std::clamp ((1.0f - s) * formant2Frequency * radiansPerHz, 0.001f, 0.999f);
            formant2Q = 0.999f * formant2Q + 0.001f * 9.19f;
            const float alpha2 = std::sin (w2) / formant2Q * 0.5f;
            const float c1 = 2.0f * std::cos (w1), c2 = 2.0f * std::cos (w2);

            for (int c = 0; c < 2; ++c)
            {
                auto& m = memory[c];
                const float x = ch[c][i];
                // A band-pass with a gain of 1 at its centre. It needs the input only now and two
                // samples ago, so both formants can share x1 and x2.
                const float f1 = (alpha1 * x - alpha1 * m.x2 - ((1.0f - alpha1) * m.f1y2 - c1 * m.f1y1)) / (1.0f + alpha1);
                const float f2 = (alpha2 * x - alpha2 * m.x2 - ((1.0f - alpha2) * m.f2y2 - c2 * m.f2y1)) / (1.0f + alpha2);
                ch[c][i] = f1 + f2;
                m.x2 = m.x1;
                m.x1 = x;
                m.f1y2 = m.f1y1;
                m.f1y1 = f1;
                m.f2y2 = m.f2y1;
                m.f2y1 = f2;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            // Smoothed once per sample, outside the channel loop, so left and right get identical
            // gains.
            smoothedLevel = 0.999f * smoothedLevel + 0.001f * levelTarget;
            smoothedMix = 0.999f * smoothedMix + 0.001f * mixTarget;
            for (int c = 0; c < 2; ++c)
                ch[c][i] = (smoothedMix * ch[c][i] * 6.0f + buf[c][i] * (1.0f - smoothedMix)) * smoothedLevel;
        }
    });
}
} // namespace EffectRack
