#pragma once

// Pieces shared by the two tempo-synced delays: the rotating sine oscillator, the synced delay
// time and the interpolated read of a power-of-two line.

#include "EffectMath.h"
#include "RackEffect.h"
#include "dsp/ModulationOscillators.h"

#include <atomic>

namespace EffectRack::fx
{
/** Sine oscillator by rotation: the sine starts at 0; the first step after a restart kicks the
    cosine to 1. */
struct RotatingSine
{
    float sine = 0.0f, cosine = 0.0f;
    bool started = false;

    void restart() noexcept { sine = cosine = 0.0f; started = false; }

    float step (float theta) noexcept
    {
        const float c = std::cos (theta), s = std::sin (theta);
        const float newSine = c * sine + s * cosine;
        const float newCosine = -s * sine + c * cosine + (started ? 0.0f : 1.0f);
        sine = newSine;
        cosine = newCosine;
        started = true;
        return newSine;
    }

    /** Pulls the amplitude back to 1 (float rotation drifts over hours); once per block. */
    void renormalise() noexcept
    {
        const float magnitude = std::sqrt (sine * sine + cosine * cosine);
        if (started && magnitude > 0.0f && std::isfinite (magnitude))
        {
            sine /= magnitude;
            cosine /= magnitude;
        }
        else if (! std::isfinite (magnitude))
            restart();
    }
};

/** The tempo-synced delay time of `ms`: 1000 / quantizeRate (bpm, 1000 / ms). */
inline float syncedTimeMs (float bpm, float ms) noexcept
{
    const float rate = TempoSyncTable::quantizeRate (bpm, 1000.0f / ms);
    if (! (rate > 0.0f) || ! std::isfinite (rate))
        return ms;
    return std::min (1000.0f / rate, 100000.0f);
}

/** A delay in samples kept finite and non-negative (it still wraps modulo the line length). */
inline float safeDelay (float samples) noexcept
{
    return std::isfinite (samples) ? std::clamp (samples, 0.0f, 1073741824.0f) : 0.0f;
}

/** The stored host tempo of a synced delay, read by the time texts on the message thread. */
using StoredTempo = std::atomic<float>;

/** Text of a delay time: the note label at the stored tempo with Sync on, else ms with one decimal. */
inline juce::String timeText (bool sync, float bpm, float ms)
{
    return sync ? TempoSyncTable::labelForTime (bpm, ms) : fixed (ms, 1) + " ms";
}

/** Percent text: 100 v with two decimals, then "%". */
inline juce::String percentText (const ParamNormalizedValue& v) { return fixed (100.0f * v.value, 2) + "%"; }
} // namespace EffectRack::fx
