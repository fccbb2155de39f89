/*
 * Resamples a finite impulse response by evaluating a polynomial through the last five input
 * samples at a moving phase. convertLagrange() owns the window and the phase and calls
 * lagrangeAt() once per output, so no state outlives a call.
 */
#include "LagrangeRateConverter.h"

#include <algorithm>
#include <cmath>

namespace EffectRack
{
float lagrangeAt (float w0, float w1, float w2, float w3, float w4, float f) noexcept
{
    const float a = f + 2.0f, b = f + 1.0f, c = f, d = f - 1.0f, g = f - 2.0f;
    return w4 * (b * c * d * g) / 24.0f
         - w3 * (a * c * d * g) / 6.0f
         + w2 * (a * b * d * g) / 4.0f
         - w1 * (a * b * c * g) / 6.0f
         + w0 * (a * b * c * d) / 24.0f;
}

void convertLagrange (const float* in, unsigned inLength, double inRate, double outRate, float* out,
                      unsigned outLength) noexcept
{
    // Clearing first gives the early return for bad rates, and an equal-rate copy of a short
    // input, their zeros.
    std::fill (out, out + outLength, 0.0f);
    if (! (std::isfinite (inRate) && inRate > 0.0 && std::isfinite (outRate) && outRate > 0.0) || inLength == 0)
        return;
    if (inRate == outRate)
    {
        std::copy_n (in, std::min (inLength, outLength), out);
        return;
    }

    const double r = inRate / outRate;
    unsigned next = 0;
    float w[5] {};   // w[0] newest .. w[4] oldest
    auto shift = [&]
    {
        w[4] = w[3]; w[3] = w[2]; w[2] = w[1]; w[1] = w[0];
        w[0] = next < inLength ? in[next] : 0.0f;
        // Stops at inLength + 1, so the counter cannot wrap however long the zero tail is.
        if (next <= inLength)
            ++next;
    };

    double t = 1.0;
    for (unsigned i = 0; i < outLength; ++i)
    {
        float f;
        if (r < 1.0)
        {
            if (t >= 1.0)
            {
                shift();
                t -= 1.0;
            }
            f = (float) t;
            t += r;
        }
        else
        {
            // With r = 2, t goes 1, 2, then back to 0: two inputs per output, f = 1.
            while (r > t)
            {
                shift();
                t += 1.0;
            }
            t -= r;
            f = (float) (1.0 - t);
        }
        out[i] = lagrangeAt (w[0], w[1], w[2], w[3], w[4], f);
    }
}
} // namespace EffectRack
