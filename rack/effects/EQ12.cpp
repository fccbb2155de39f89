#include "EQ12.h"

namespace EffectRack
{
double EQ12::bandCentre (int band, double sampleRate) noexcept
{
    return std::max (20.0, std::min (bandHz[band], std::min (20000.0, 0.5 * 0.99 * sampleRate)));
}

void EQ12::prepare (double sampleRate)
{
    const double fs = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    for (int b = 0; b < numBands; ++b)
    {
        // Centres pinned to 20 Hz at absurdly low rates stay below Nyquist too.
        const double f = std::min (bandCentre (b, fs), 0.49 * fs);
        const double qh = bandQ[b] / 2.0, h = 2.0 / qh;
        const double k = std::tan (juce::MathConstants<double>::pi * f / fs), m = k * k;
        const double d = 1.0 / (m + k / qh + 1.0);
        auto& g = groups[b / 4];
        const int lane = b % 4;
        g.a1[lane] = g.b1[lane] = (float) (2.0 * (m - 1.0) * d);
        g.a2[lane] = (float) ((m - k / qh + 1.0) * d);
        g.b0[lane] = (float) ((m + h * k + 1.0) * d);
        g.b2[lane] = (float) ((m - h * k + 1.0) * d);
    }
}

void EQ12::reset()
{
    for (auto& channel : memory)
        for (auto& m : channel)
            m = {};
}

void EQ12::handleInit()
{
    RackEffect::handleInit();
    for (int k = 1; k <= 13; ++k)
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (gainDb (v.value), 2) + " dB"; };
}

void EQ12::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    float weight[numBands];
    for (int b = 0; b < numBands; ++b)
        weight[b] = std::pow (10.0f, gainDb (paramValue (b + 1)) / 40.0f) - 1.0f;
    const float level = fx::dbToGain (gainDb (paramValue (13)));

    for (int ch = 0; ch < 2; ++ch)
    {
        float* buffer = channels[ch];
        for (int stage = 0; stage < 3; ++stage)
        {
            const auto& g = groups[stage];
            auto& m = memory[ch][stage];
            const float* w = weight + 4 * stage;
            for (int i = 0; i < numSamples; ++i)
            {
                const float s = buffer[i];
                float y[4];
                for (int l = 0; l < 4; ++l)
                    y[l] = g.b0[l] * s + g.b1[l] * m.x1 + g.b2[l] * m.x2 - g.a1[l] * m.y1[l] - g.a2[l] * m.y2[l];
                float sum = 0.0f;
                for (int l = 0; l < 4; ++l)
                {
                    m.y2[l] = m.y1[l];
                    m.y1[l] = y[l];
                    sum += w[l] * (y[l] - s);
                }
                m.x2 = m.x1;
                m.x1 = s;
                buffer[i] = s + sum;
            }
        }
        for (int i = 0; i < numSamples; ++i)
            buffer[i] *= level;
    }
}
} // namespace EffectRack
