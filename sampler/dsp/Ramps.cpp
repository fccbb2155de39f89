#include "Ramps.h"
#include "FastPow.h"

#include <algorithm>

namespace qrm
{
void FadeInRamp::setup (std::int64_t newHoldEnd, std::int64_t length, float exp) noexcept
{
    position = 0;
    holdEnd = newHoldEnd;
    rampLength = std::max<std::int64_t> (length, 0);
    holdValue = 0.0f;
    rampValue = 0.0f;
    scale = 1.0f;
    finalValue = 1.0f;
    if (rampLength > 0)
    {
        step = 4.0f / (float) rampLength;
        exponent = exp;
        linear = exp == 1.0f;
    }
    else
    {
        step = 0.0f;
        exponent = 1.0f;
        linear = true;
    }
}

void FadeInRamp::renderGain (float* out, int count) noexcept
{
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    std::fill (out, out + h, holdValue);

    const int r = (int) std::clamp<std::int64_t> (holdEnd + rampLength - (position + h), 0, count - h);
    const float inc = step * 0.25f;
    float u = rampValue;
    if (linear)
    {
        for (int i = h; i < h + r; ++i)
        {
            out[i] = scale * u + holdValue;
            u += inc;
        }
    }
    else
    {
        for (int i = h; i < h + r; ++i)
        {
            out[i] = scale * FastPow::pow (u, exponent) + holdValue;
            u += inc;
        }
    }
    rampValue = u;

    std::fill (out + h + r, out + count, finalValue);
    position += count;
}

//==============================================================================
void FadeOutRamp::schedule (std::int64_t start, std::int64_t length, float exp) noexcept
{
    holdEnd = start;
    rampEnd = start + std::max<std::int64_t> (length, 0);
    step = length > 0 ? 4.0f / (float) length : 0.0f;
    exponent = exp;
    linear = exp == 1.0f;
}

void FadeOutRamp::clear() noexcept
{
    position = 0;
    holdEnd = rampEnd = never;
    step = 0.0f;
    linear = true;
    exponent = 1.0f;
    value = 1.0f;
}

bool FadeOutRamp::apply (float* samples, int count) noexcept
{
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    const int r = (int) std::clamp<std::int64_t> (rampEnd - (position + h), 0, count - h);
    const float dec = step * 0.25f;
    float v = value;
    if (linear)
    {
        for (int i = h; i < h + r; ++i)
        {
            samples[i] *= std::max (v, 0.0f);
            v -= dec;
        }
    }
    else
    {
        for (int i = h; i < h + r; ++i)
        {
            samples[i] *= FastPow::pow (std::max (v, 0.0f), exponent);
            v -= dec;
        }
    }
    value = v;
    position += h + r;
    if (position >= rampEnd)
        std::fill (samples + h + r, samples + count, 0.0f);
    return position >= rampEnd;
}

//==============================================================================
void ReleaseCrossFade::clear() noexcept
{
    delay = FadeOutRamp::never;
    position = 0;
    length = 0;
    step = 0.0f;
    gain = 1.0f;
    smoothing = defaultSmoothing;
    smoothed = 1.0f;
}

void ReleaseCrossFade::start (std::int64_t newDelay, std::int64_t newLength) noexcept
{
    delay = std::max<std::int64_t> (newDelay, 0);
    position = 0;
    length = std::max<std::int64_t> (newLength, 0);
    step = length > 0 ? 4.0f / (float) length : 0.0f;
    gain = 1.0f;
    smoothing = defaultSmoothing;
    smoothed = 1.0f;
}

void ReleaseCrossFade::process (float* main, const float* release, int count) noexcept
{
    const int d = (int) std::min<std::int64_t> (delay, count);
    delay -= d;

    const int n = (int) std::clamp<std::int64_t> (length - position, 0, count - d);
    const float k = smoothing, oneMinusK = 1.0f - smoothing;
    float g = gain, s = smoothed;
    for (int i = d; i < d + n; ++i)
    {
        s = s * k + std::max (g, 0.0f) * oneMinusK;
        main[i] = main[i] * s + release[i] * (1.0f - s);
        g -= step;
    }
    gain = g;
    smoothed = s;
    position += n;

    std::copy (release + d + n, release + count, main + d + n);
}
} // namespace qrm
