#include "AmpEqualiser.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace EffectRack
{
void AmpEqualiser::prepare (double sampleRate) noexcept
{
    rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
}

void AmpEqualiser::reset() noexcept
{
    for (auto& channel : memory)
        for (auto& m : channel)
            m = {};
}

void AmpEqualiser::processBands (float* const* channels, int n) noexcept
{
    if (n <= 0)
        return;

    struct Coefficients { double b0, a1, a2, mix; } c[4];
    for (size_t b = 0; b < 4; ++b)
    {
        const auto& band = bands[b];
        const double w = 3.14159265358979323846 * std::clamp (2.0 * band.frequency / rate, 0.0001, 0.99);
        const double A = fastExp2 ((float) band.gainDb * 0.0830482f);   // 10^(gain / 40)
        const double Q = band.Q > 0.0 ? band.Q : 0.0001;
        const double alpha = std::sin (w) / (Q * std::min (A, 1.0));
        c[b] = { alpha / (1.0 + alpha), -2.0 * std::cos (w) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha), A * A - 1.0 };
    }
    const float gain = levelDb > -100.0f ? fastExp2 (levelDb * 0.1660964f) : 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        auto& mem = memory[ch];
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            double out = in;
            for (size_t b = 0; b < 4; ++b)
            {
                auto& m = mem[b];
                // Band-pass: b0 x - b0 x[n-2] - a1 y[n-1] - a2 y[n-2].
                const double y = c[b].b0 * (in - m.x2) - c[b].a1 * m.y1 - c[b].a2 * m.y2;
                m.x2 = m.x1; m.x1 = in;
                m.y2 = m.y1; m.y1 = y;
                out += c[b].mix * y;
            }
            x[i] = (float) out * gain;
        }
    }
}
} // namespace EffectRack
