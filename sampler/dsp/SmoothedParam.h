#pragma once

#include <array>
#include <cstdint>

namespace qrm
{
/** A timed change of a sampler parameter: the value takes effect at `time` (sampler clock). */
struct ParamEvent
{
    float value = 0.0f;
    std::int64_t time = 0;
};

/** A continuous sampler control that changes at exact sample times and is rendered once per
    internal block into one value per frame, slew-limited and low-passed.

    Changes are queued in time order in a fixed ring owned by the parameter, so scheduling and
    rendering never allocate. Rendering runs four lanes side by side: lane k handles frames
    4i + k, and both the slew limiter and the one-pole step four frames at a time.

    Everything runs on the audio thread, except construction. */
class SmoothedParam
{
public:
    /** Pending changes one parameter can hold; further changes fold into the newest one. */
    static constexpr int maxPendingEvents = 1024;

    /** An empty parameter (value 0, never set) with the given smoothing time at the given rate. */
    explicit SmoothedParam (double timeConstantMs = 10.0, double sampleRate = 44100.0) noexcept;

    /** Queues `value` at max(time, latest scheduled time); the first change ever applies at once.
        A value that is not finite (NaN, infinities) is ignored. */
    void scheduleValue (std::int64_t time, float value) noexcept;

    /** Re-times the smoothing for a rate, applies every pending change at once and resets the
        latest scheduled time to 0. */
    void setSampleRate (double rate) noexcept;

    /** Changes the smoothing time constant (recomputed like setSampleRate, without flushing). */
    void setTimeConstant (double ms) noexcept;

    /** Renders `count` frames starting at sampler time `blockTime` into `out`. */
    void render (std::int64_t blockTime, float* out, int count) noexcept;

    /** Renders like render(), except for a block that the settled shortcut would fill with one
        value in every lane: then nothing is written, `held` takes that value and the result is
        true (every frame of the block would hold exactly those bits). Otherwise the block is
        rendered into `out` as render() does and the result is false. */
    bool renderOrHold (std::int64_t blockTime, float* out, int count, float& held) noexcept;

    /** Drops every pending change. */
    void clear() noexcept;

    /** The value of the latest applied change. */
    float getValue() const noexcept { return value; }

    /** Changes still waiting for their time. */
    int getNumPending() const noexcept { return numPending; }

    std::int64_t getLatestScheduledTime() const noexcept { return latestTime; }
    bool hasNeverBeenSet() const noexcept { return neverSet; }
    double getTimeConstantMs() const noexcept { return timeConstant; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The smoothing of rendered frames (slew limit, then one-pole), four lanes at a time. */
    void smooth (float* frames, int count) noexcept;

    /** Settled shortcut (on by default): a block without a change, whose slew lanes hold the
        value and whose one-pole lanes sit at their fixed point (a step would give back the same
        bits), is filled with the lanes' values instead of being smoothed frame by frame. The
        output is the same to the bit either way; off gives the full work (the reference). */
    void setSettledShortcut (bool on) noexcept { settledShortcut = on; }

    /** Low-pass coefficient a and slew step per four frames for a time constant and rate. */
    static float lowPassCoefficient (double timeConstantMs, double rate) noexcept;
    static float slewStep (double timeConstantMs, double rate) noexcept;

private:
    std::array<ParamEvent, maxPendingEvents> ring {};
    int head = 0;
    int numPending = 0;

    float value = 0.0f;
    double timeConstant;
    double sampleRate;
    float a = 0.0f, oneMinusA = 1.0f, step = 1.0f;
    alignas (16) std::array<float, 4> lowPassState {};
    alignas (16) std::array<float, 4> slewState {};
    std::int64_t latestTime = 0;
    bool neverSet = true;
    bool settledShortcut = true;
    bool knownSettled = false;

    /** True when a block of constant input `value` would leave every lane as it is. */
    bool isSettled() const noexcept;

    /** isSettled(), remembered until the value, the lanes or the coefficients change (a settled
        parameter stays settled: its blocks leave every lane as it is). */
    bool settledNow() noexcept
    {
        if (! knownSettled)
            knownSettled = isSettled();
        return knownSettled;
    }

    /** Applies the changes due within the block, writing the frames before each; returns how
        many frames were written (the rest hold `value`, unwritten). */
    int applyChanges (std::int64_t blockTime, float* out, int count) noexcept;

    void updateCoefficients() noexcept;
    void setStates (float v) noexcept;
};

/** Conversions that the sampler's setters apply before scheduling a change. */
namespace SamplerControls
{
    /** Semitones of a 14-bit pitch-bend value: x = max(bend - 8192, -8191) / 8192, times the up
        range when x >= 0 and the down range otherwise. */
    float pitchBendSemitones (int bend, float downRange, float upRange) noexcept;

    /** One-pole coefficient of the output smoothing: 0 above 0.99, else exp(-2 pi v^2.5 min(rate, 2000) / rate). */
    float smoothingCoefficient (float v, double rate) noexcept;

    /** Linear attenuation gain: 10^(-3 min(4.55 amount, 1) / 20). */
    float attenuationGain (float amount) noexcept;

    /** Shaped gain v^1.5 ("vol knob"). */
    float shapedGain (float v) noexcept;
}
} // namespace qrm
