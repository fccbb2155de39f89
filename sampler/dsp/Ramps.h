#pragma once

#include <cstdint>

namespace qrm
{
/** A gain that holds, then ramps from 0 to 1 (linear or a power curve), then stays at its final value. */
class FadeInRamp
{
public:
    /** Linear ramp over `length` frames after `holdEnd` (no ramp when length <= 0). */
    void setup (std::int64_t holdEnd, std::int64_t length, float exponent) noexcept;

    /** Writes count gains and advances the position by count. */
    void renderGain (float* out, int count) noexcept;

    /** As renderGain, but writes only out[0], out[4], out[8] ... (the same values renderGain
        would write there); the state moves on exactly as renderGain moves it. */
    void renderEveryFourth (float* out, int count) noexcept;

    /** Moves the state on by count frames exactly as renderGain would, writing nothing. */
    void advance (int count) noexcept;

    std::int64_t position = 0, holdEnd = 0, rampLength = 0;
    bool linear = true;
    float exponent = 1.0f, step = 0.0f, holdValue = 0.0f, rampValue = 0.0f, scale = 1.0f, finalValue = 1.0f;
};

/** A fade-out that leaves frames before its start alone, ramps the rest of its length down
    and silences everything after its end. */
class FadeOutRamp
{
public:
    /** Frames far in the future: a fade that never starts. */
    static constexpr std::int64_t never = std::int64_t (1) << 62;

    /** Starts at `start` (absolute frames of the owner), lasts `length`, from the current value
        down by 4 / length every 4 frames; exponent 1 is linear. */
    void schedule (std::int64_t start, std::int64_t length, float exponent) noexcept;

    /** A fade that never starts, at full level. */
    void clear() noexcept;

    /** Multiplies count samples in place; returns true once the ramp has reached its end. */
    bool apply (float* samples, int count) noexcept;

    std::int64_t position = 0, holdEnd = never, rampEnd = never;
    float step = 0.0f;
    bool linear = true;
    float exponent = 1.0f, value = 1.0f;
};

/** The smoothed cross-fade from a main signal to a release signal. */
class ReleaseCrossFade
{
public:
    /** The one-pole coefficient exp(-1/480) of the gain smoothing. */
    static constexpr float defaultSmoothing = 0.9979188f;

    /** No cross-fade (main passes unchanged for practically ever). */
    void clear() noexcept;

    /** After `delay` frames, falls by 4 / length per frame and switches to the release alone
        after `length` frames (at once for a length of 0). */
    void start (std::int64_t delay, std::int64_t length) noexcept;

    /** main := the mix of main and release, in place. */
    void process (float* main, const float* release, int count) noexcept;

    std::int64_t delay = FadeOutRamp::never, position = 0, length = 0;
    float step = 0.0f;
    float gain = 1.0f, smoothing = defaultSmoothing, smoothed = 1.0f;
};
} // namespace qrm
