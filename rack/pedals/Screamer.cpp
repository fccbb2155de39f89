#include "Screamer.h"

#include <algorithm>
#include <cmath>

namespace EffectRack
{
Screamer::Screamer()
{
    requestedFactor = 2;
    factor = 1;
}

void Screamer::prepare (double sampleRate)
{
    const int chosen = sampleRate <= 48000.0 ? requestedFactor : std::max (1, requestedFactor / 2);
    prepareOversampling (std::min (chosen, requestedFactor), sampleRate);

    toneTarget = 0.0f;
    tone.prepare (sampleRate);

    // Designed at most at 0.45 x the rate, like every pedal filter.
    const double ratio = std::min (toneFrequency / sampleRate, PedalFilterBank::maxFrequencyRatio);
    postFilter.designLowPass (1, ratio);
    preFilter.designHighPass (1, ratio);
}

void Screamer::reset()
{
    for (auto& s : preState)
        s.clear();
    for (auto& s : postState)
        s.clear();
    // The tone stage and the oversampling filters start from silence as after prepare, so a
    // pedal linked anew replays nothing of what it played before.
    tone.clear();
    if (upFilter != nullptr)
    {
        upFilter->init (factor, true);
        downFilter->init (factor, false);
    }
}

double Screamer::outputGain (float driveValue, float levelValue) noexcept
{
    const float d = driveValue * 300.0f * 1.06383f + 11.851f;
    const float e = std::pow (d / 224.617f, 0.4f);
    const float x = std::clamp ((18.0f * levelValue - 8.0f * e - 9.0f - 6.0f - 6.0f) * 0.1660964f, -127.0f, 127.0f);
    return (double) fastExp2 (x) * 0.27;
}

void Screamer::processOversampled (double* f, int m, AlignedScratchArena&)
{
    const int count = std::min (2 * m, (int) dry.size());
    std::copy (f, f + count, dry.data());
    const float driveValue = paramValue (1);
    const double d = driveValue * 300.0f * 1.06383f + 11.851f;
    const double gain = outputGain (driveValue, paramValue (3));
    const double limit = (double) 3.6f;

    for (int i = 0; i < count; ++i)
    {
        const double s = std::clamp (f[i], -1.0, 1.0);
        const double clipped = (1.5 * s - s * s * s) * d;
        f[i] = (std::clamp (clipped, -limit, limit) + dry[(size_t) i]) * gain;
    }
}

void Screamer::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    toneTarget = paramValue (2) * 20.0f - 10.0f;
    for (int start = 0; start < numSamples; start += maxPiece)
        processPiece (channels[0] + start, channels[1] + start, std::min (maxPiece, numSamples - start), scratch);
}

void Screamer::processPiece (float* left, float* right, int n, AlignedScratchArena& scratch) noexcept
{
    preFilter.process (n, left, preState[0]);
    preFilter.process (n, right, preState[1]);

    for (int i = 0; i < n; ++i)
    {
        frames[(size_t) (2 * i)] = left[i];
        frames[(size_t) (2 * i + 1)] = right[i];
    }
    CrossUpSampleProcessor::process (frames.data(), n, scratch);
    for (int i = 0; i < n; ++i)
    {
        left[i] = (float) frames[(size_t) (2 * i)];
        right[i] = (float) frames[(size_t) (2 * i + 1)];
    }

    postFilter.process (n, left, postState[0]);
    postFilter.process (n, right, postState[1]);
    tone.process (left, right, n, toneTarget);

    // Every stage is recursive, so a non-finite input sample (a host's bad buffer) leaves its
    // mark on the last one: start the next piece from a clear state rather than stay silent.
    if (n > 0 && ! std::isfinite (left[n - 1] + right[n - 1]))
    {
        const float target = toneTarget;
        reset();
        toneTarget = target;
    }
}

void ScreamerTone::prepare (double sampleRate) noexcept
{
    const int rate = std::isfinite (sampleRate) && sampleRate < 2.0e9 ? (int) sampleRate : 48000;
    prewarp = 3.14159f / (float) std::min (rate > 1 ? rate : 1, 192000);
    clear();
}

void ScreamerTone::clear() noexcept
{
    state = {};
    toneDb = 0.0f;
    toneFactor = 1.0f;
}

void ScreamerTone::process (float* left, float* right, int n, float toneTarget) noexcept
{
    const float t = std::tan (prewarp * (float) Screamer::toneFrequency);
    const float g = 1.0f / t;
    const float p = 1.0f / (g + 1.0f);
    const float q = (g - 1.0f) / (g + 1.0f);
    const float m = 1.0f / ((g + 1.0f) / t + 1.0f);
    const float k = 1.0f / (t * t);
    const float a1 = 2.0f * (1.0f - k);
    const float a2 = (g - 1.0f) / t + 1.0f;

    float* data[2] { left, right };
    for (int i = 0; i < n; ++i)
    {
        const float e = toneDb * 0.999f + toneTarget * 0.001f;
        if (e != toneDb)
        {
            toneDb = e;
            toneFactor = std::pow (10.0f, e * 0.05f);
        }

        for (int c = 0; c < 2; ++c)
        {
            auto& s = state[(size_t) c];
            const float x = data[c][i];
            const float h = (g * x - g * s.x1) * p + q * s.h;
            const float u = h - (a1 * s.u1 + a2 * s.u2) * m;
            const float l = (x + s.x1) * p + q * s.l;
            const float w = l - (a1 * s.w1 + a2 * s.w2) * m;
            data[c][i] = (2.0f * s.w1 + w + s.w2 + (k * u - 2.0f * k * s.u1 + k * s.u2) * toneFactor) * m;
            s.x1 = x;
            s.h = h;
            s.u2 = s.u1;
            s.u1 = u;
            s.l = l;
            s.w2 = s.w1;
            s.w1 = w;
        }
    }
}
} // namespace EffectRack
