/*
 * Turns timed value changes into a smoothed control signal, one value per frame. scheduleValue
 * queues changes in a ring; each render call first lets applyChanges write the stepped signal up
 * to the last due change, fills the rest with the current value, then smooths it in place. Blocks
 * must be rendered in time order, because the slew and low-pass lanes carry over from one to the
 * next. Code that touches the value, lanes or coefficients must also clear knownSettled, or a
 * stale shortcut would freeze the output.
 */
#include "SmoothedParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrm
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
}

SmoothedParam::SmoothedParam (double timeConstantMs, double rate) noexcept
    : timeConstant (timeConstantMs), sampleRate (rate)
{
    updateCoefficients();
}

float SmoothedParam::lowPassCoefficient (double timeConstantMs, double rate) noexcept
{
    // With 10 ms at 44100 Hz this is 441 samples, giving a coefficient of about 0.986. A time
    // constant of zero gives 0, so the low-pass passes its input straight through.
    const double samples = 0.001 * timeConstantMs * rate;
    return samples > 0.0 ? (float) std::exp (-twoPi / samples) : 0.0f;
}

float SmoothedParam::slewStep (double timeConstantMs, double rate) noexcept
{
    const double samples = rate * timeConstantMs / 1000.0;
    return samples > 0.0 ? (float) (4.0 / samples) : 1.0e30f;
}

void SmoothedParam::updateCoefficients() noexcept
{
    knownSettled = false;
    a = lowPassCoefficient (timeConstant, sampleRate);
    oneMinusA = 1.0f - a;
    step = slewStep (timeConstant, sampleRate);
}

void SmoothedParam::setStates (float v) noexcept
{
    knownSettled = false;
    lowPassState.fill (v);
    slewState.fill (v);
}

void SmoothedParam::scheduleValue (std::int64_t time, float newValue) noexcept
{
    // A value that is not a finite number would stay in the smoothing states until the next
    // setSampleRate: such a change is dropped and the parameter keeps its course.
    if (! std::isfinite (newValue))
        return;

    // Times never run backwards in the ring, so applyChanges can stop at the first event that is
    // not yet due.
    const std::int64_t t = std::max (time, latestTime);
    latestTime = t;

    // The first value skips the queue and fills the lanes too, so the output starts there instead
    // of gliding up from 0.
    if (neverSet)
    {
        neverSet = false;
        value = newValue;
        setStates (newValue);
        return;
    }

    if (numPending == maxPendingEvents)
    {
        // The ring is full: the newest change wins at the newest time.
        auto& last = ring[(size_t) ((head + numPending - 1) % maxPendingEvents)];
        last.value = newValue;
        last.time = t;
        return;
    }

    ring[(size_t) ((head + numPending) % maxPendingEvents)] = { newValue, t };
    ++numPending;
}

void SmoothedParam::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    updateCoefficients();
    setStates (value);
    while (numPending > 0)
    {
        value = ring[(size_t) head].value;
        setStates (value);
        head = (head + 1) % maxPendingEvents;
        --numPending;
    }
    head = 0;
    latestTime = 0;
}

void SmoothedParam::setTimeConstant (double ms) noexcept
{
    timeConstant = ms;
    updateCoefficients();
}

void SmoothedParam::clear() noexcept
{
    // The current value and latestTime stay, so later changes are still held to the latest time
    // scheduled before.
    head = 0;
    numPending = 0;
}

int SmoothedParam::applyChanges (std::int64_t blockTime, float* out, int count) noexcept
{
    int j = 0;
    std::int64_t t = blockTime;
    while (numPending > 0)
    {
        const auto& e = ring[(size_t) head];
        const std::int64_t d = e.time - t;
        if (d > count - j)
            break;                              // beyond this block (an event at the very end waits too)
        // A late event has a negative d and takes effect at frame j without writing anything. An
        // event 20 frames ahead first gets 20 frames of the old value.
        const int run = (int) std::max<std::int64_t> (d, 0);
        std::fill (out + j, out + j + run, value);
        j += run;
        t += run;
        value = e.value;
        // A change at the first frame leaves j at 0, so the callers cannot see it from j; clearing
        // the flag makes them test the lanes against the new value.
        knownSettled = false;
        head = (head + 1) % maxPendingEvents;
        --numPending;
    }
    return j;
}

void SmoothedParam::render (std::int64_t blockTime, float* out, int count) noexcept
{
    if (count <= 0)
        return;

    const int j = applyChanges (blockTime, out, count);
    std::fill (out + j, out + count, value);

    if (j == 0 && settledShortcut && settledNow())
    {
        // Every frame k of four would come out as lane k's value (all lanes equal, as a rule).
        for (int i = 0; i < count; ++i)
            out[i] = lowPassState[(size_t) (i & 3)];
        return;
    }
    smooth (out, count);
}

bool SmoothedParam::renderOrHold (std::int64_t blockTime, float* out, int count, float& held) noexcept
{
    if (count <= 0)
        return false;

    const int j = applyChanges (blockTime, out, count);
    if (j == 0 && settledShortcut && settledNow())
    {
        const float v = lowPassState[0];
        bool equalLanes = true;
        // Rounding can settle the lanes on slightly different values, and a single held value can
        // only stand for the block if all four match bit for bit.
        for (size_t k = 1; k < 4; ++k)
            equalLanes = equalLanes && std::memcmp (&lowPassState[k], &v, sizeof v) == 0;
        if (equalLanes)
        {
            held = v;
            return true;
        }
        for (int i = 0; i < count; ++i)
            out[i] = lowPassState[(size_t) (i & 3)];
        return false;
    }
    std::fill (out + j, out + count, value);
    smooth (out, count);
    return false;
}

bool SmoothedParam::isSettled() const noexcept
{
    // One step of smooth() on input `value`, lane by lane, compared bit for bit (a signed zero
    // that a step would flip counts as a change).
    for (size_t k = 0; k < 4; ++k)
    {
        // Must stay the same arithmetic as in smooth, or the shortcut would no longer match the
        // full work.
        const float s = slewState[k] + std::clamp (value - slewState[k], -step, step);
        const float y = oneMinusA * s + a * lowPassState[k];
        if (std::memcmp (&s, &slewState[k], sizeof s) != 0 || std::memcmp (&y, &lowPassState[k], sizeof y) != 0)
            return false;
    }
    return true;
}

void SmoothedParam::smooth (float* x, int count) noexcept
{
    knownSettled = false;
    alignas (16) float s[4], y[4];
    for (int k = 0; k < 4; ++k)
    {
        s[k] = slewState[(size_t) k];
        y[k] = lowPassState[(size_t) k];
    }
    const float st = step, ca = a, cb = oneMinusA;

    // For 10 frames this is 8; the tail loop then gives frames 8 and 9 to lanes 0 and 1.
    const int whole = count & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            s[k] += std::clamp (x[i + k] - s[k], -st, st);
            y[k] = cb * s[k] + ca * y[k];
            x[i + k] = y[k];
        }
    }
    for (int k = 0; whole + k < count; ++k)
    {
        s[k] += std::clamp (x[whole + k] - s[k], -st, st);
        y[k] = cb * s[k] + ca * y[k];
        x[whole + k] = y[k];
    }

    for (int k = 0; k < 4; ++k)
    {
        slewState[(size_t) k] = s[k];
        lowPassState[(size_t) k] = y[k];
    }
}

//==============================================================================
float SamplerControls::pitchBendSemitones (int bend, float downRange, float upRange) noexcept
{
    // The lower limit makes the range symmetric: bend 0 and 1 both give -8191 / 8192, mirroring
    // 8191 / 8192 at bend 16383.
    const float x = (float) std::max (bend - 8192, -8191) / 8192.0f;
    return x >= 0.0f ? x * upRange : x * downRange;
}

float SamplerControls::smoothingCoefficient (float v, double rate) noexcept
{
    if (v > 0.99f)
        return 0.0f;
    // At v = 0 the exponent is 0 and the coefficient 1. With v = 0.5 at 48000 Hz the result is
    // about 0.955.
    const double vv = std::pow ((double) std::max (v, 0.0f), 2.5);
    return (float) std::exp (-twoPi * vv * std::min (rate, 2000.0) / rate);
}

float SamplerControls::attenuationGain (float amount) noexcept
{
    // The drop stops at 3 dB, reached at an amount of about 0.22; an amount of 0 gives gain 1.
    const double db = -3.0 * std::min (4.55 * (double) amount, 1.0);
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
}

float SamplerControls::shapedGain (float v) noexcept
{
    // Negative input is raised to 0 first, since a negative base with a fractional exponent would
    // give NaN.
    return (float) std::pow ((double) std::max (v, 0.0f), 1.5);
}
} // namespace qrm
