#pragma once

// Small pieces shared by the rack's EQ, dynamics, delay and reverb effects: the working sample
// rate, the bilinear first- and second-order sections whose corner may change every sample, the
// one-pole control smoother and the number texts of the value-to-text functions.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace EffectRack::fx
{
/** The integer working rate: the host rate limited to 1..maxRate and truncated. A rate that is not
    a finite number (an effect processed before its first prepare) counts as 44100. */
inline float workingRate (double rate, double maxRate) noexcept
{
    if (! std::isfinite (rate))
        rate = 44100.0;
    return (float) std::trunc (std::min (maxRate, std::max (1.0, std::trunc (rate))));
}

/** A corner frequency kept below the Nyquist frequency of fs, so that tan(pi f / fs) stays
    positive and finite at low sample rates (the bilinear designs turn unstable past it). */
inline float safeCorner (float hz, float fs) noexcept
{
    return std::clamp (hz, 1.0e-3f, 0.49f * fs);
}

/** The pre-warped bilinear constant k = 1 / tan(pi f / fs) of a corner f (kept below Nyquist). */
inline float bilinearK (float hz, float piOverFs, float fs) noexcept
{
    return 1.0f / std::tan (piOverFs * safeCorner (hz, fs));
}

/** bilinearK of a corner that glides: recomputed only when the corner changes, so a settled
    control costs no tangent while the result stays exactly the same. */
struct CachedK
{
    float hz = -1.0f, k = 0.0f;
    float get (float cornerHz, float piOverFs, float fs) noexcept
    {
        if (cornerHz != hz)
        {
            hz = cornerHz;
            k = bilinearK (cornerHz, piOverFs, fs);
        }
        return k;
    }
};

/** 10^(dB/20) of a gliding gain, recomputed only when the dB value changes. */
struct CachedGain
{
    float db = std::numeric_limits<float>::quiet_NaN(), gain = 1.0f;
    float get (float decibels) noexcept
    {
        if (decibels != db)
        {
            db = decibels;
            gain = std::pow (10.0f, decibels * 0.05f);
        }
        return gain;
    }
};

/** value = 0.999 previous + 0.001 target, the per-sample control smoothing of the effects. */
inline float smooth (float previous, float target) noexcept
{
    return 0.999f * previous + 0.001f * target;
}

/** First-order low-pass 1/(s+1) and high-pass s/(s+1) with the bilinear constant k. */
struct FirstOrder
{
    float x1 = 0.0f, y1 = 0.0f;

    float lowPass (float x, float k) noexcept
    {
        const float inv = 1.0f / (1.0f + k);
        const float y = (x + x1) * inv - (1.0f - k) * inv * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    float highPass (float x, float k) noexcept
    {
        const float inv = 1.0f / (1.0f + k);
        const float y = k * (x - x1) * inv - (1.0f - k) * inv * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

/** Second-order section of quality 1 in direct form II: 1/(s^2+s+1) or s^2/(s^2+s+1). */
struct SecondOrder
{
    float w1 = 0.0f, w2 = 0.0f;

    float run (float u, float k, bool highPass) noexcept
    {
        const float k2 = k * k;
        const float a0 = k2 + k + 1.0f, a1 = 2.0f * (1.0f - k2), a2 = k2 - k + 1.0f;
        const float w = u - (a1 * w1 + a2 * w2) / a0;
        const float y = highPass ? k2 * (w - 2.0f * w1 + w2) / a0 : (w + 2.0f * w1 + w2) / a0;
        w2 = w1;
        w1 = w;
        return y;
    }
};

/** Third-order Butterworth low-pass (first-order then second-order section). */
struct ThirdOrderLowPass
{
    FirstOrder first;
    SecondOrder second;
    float run (float x, float k) noexcept { return second.run (first.lowPass (x, k), k, false); }
};

/** Third-order Butterworth high-pass. */
struct ThirdOrderHighPass
{
    FirstOrder first;
    SecondOrder second;
    float run (float x, float k) noexcept { return second.run (first.highPass (x, k), k, true); }
};

/** A number with a fixed count of decimals (JUCE's double formatting). */
inline juce::String fixed (double v, int decimals) { return juce::String (v, decimals); }

/** A number with two decimals cut to its first `chars` characters. */
inline juce::String fixedCut (double v, int chars) { return juce::String (v, 2).substring (0, chars); }

/** 10^(dB/20). */
inline float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }
} // namespace EffectRack::fx
