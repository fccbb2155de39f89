#pragma once

#include "filters/SimdBiquad.h"

#include <array>

namespace qrm
{
/** The parallel filter bank of a voice as the sampler object sets it: 16 slots, of which the
    enabled flags only count the active filters (the caller puts them first; at most eight). */
struct VoiceFilterBankSettings
{
    std::array<float, 16> frequency;
    std::array<float, 16> q;
    std::array<float, 16> gainDb;
    std::array<bool, 16> enabled;

    VoiceFilterBankSettings() noexcept
    {
        frequency.fill (100.0f);
        q.fill (9.0f);
        gainDb.fill (0.0f);
        enabled.fill (false);
    }
};

/** The eight serial peaking filters of a voice. */
struct VoiceEqSettings
{
    std::array<float, 8> frequency;
    std::array<float, 8> q;
    std::array<float, 8> gainDb;

    VoiceEqSettings() noexcept
    {
        frequency.fill (100.0f);
        q.fill (9.0f);
        gainDb.fill (0.0f);
    }
};

/** Up to eight peaking filters in parallel at 48000 Hz, run as two groups of four lanes.

    Each lane computes y = b0 x + b1 (x1 - y1) + b2 x2 - a2 y2 (b1 equals a1 for these
    filters) and the output is x plus the sum over the lanes of (y - x); neutral lanes
    (b0 = 1, the rest 0) add nothing.

    Settings are taken within limits (frequency 20 Hz .. 0.99 x Nyquist, Q 0.01 .. 1000, gain
    +-120 dB; NaN gives the default 100 Hz, Q 9, 0 dB). After every call a history holding a NaN
    or an infinity, or lying entirely below SimdBiquad::restThreshold, is zeroed, as in
    SimdBiquad; inside a call the decay may pass through subnormal values, for which it relies
    on the audio block's flush-to-zero guard (juce::ScopedNoDenormals). */
class VoiceFilterBank
{
public:
    static constexpr int numLanes = 8;
    static constexpr double sampleRate = 48000.0;

    /** Every lane neutral, histories cleared. */
    void reset() noexcept;

    /** Designs the lanes from the first (number of enabled flags, at most 8) slots. */
    void design (const VoiceFilterBankSettings& settings) noexcept;

    /** Filters count samples in place (nothing when no lane is enabled). */
    void process (float* samples, int count) noexcept;

    int getNumEnabled() const noexcept { return numEnabled; }

    /** Coefficients of a lane: b0, b1 (= a1), b2, a2. */
    std::array<float, 4> getLane (int lane) const noexcept { return { b0[(size_t) lane], b1[(size_t) lane], b2[(size_t) lane], a2[(size_t) lane] }; }

private:
    alignas (16) std::array<float, numLanes> b0 {}, b1 {}, b2 {}, a2 {};
    alignas (16) std::array<float, numLanes> x1 {}, x2 {}, y1 {}, y2 {};
    int numEnabled = 0;
};

/** The eight serial peaking filters of a voice at 48000 Hz, each a four-at-a-time biquad.
    Settings are taken within the filter bank's limits; bad input and the rest state are
    handled by SimdBiquad (relies on the block's flush-to-zero guard like the bank). */
class VoiceSerialEq
{
public:
    static constexpr int numFilters = 8;

    /** Designs all eight filters from the settings and clears their states. */
    void design (const VoiceEqSettings& settings) noexcept;

    /** Runs the filters over the block in place, in order 0 to 7. A filter with 0 dB gain is
        exactly transparent (its zeros cancel its poles) and is skipped: running it through the
        single-precision matrix would only add rounding noise. */
    void process (float* samples, int count) noexcept;

    const SimdBiquad& getFilter (int i) const noexcept { return filters[(size_t) i]; }

    /** The peaking coefficients (b0, b1, b2, a0, a1, a2) of one filter at 48000 Hz. */
    static std::array<float, 6> peakingCoefficients (float frequency, float q, float gainDb) noexcept;

    /** True for a filter whose gain is not 0 dB. */
    bool isActive (int i) const noexcept { return active[(size_t) i]; }

private:
    std::array<SimdBiquad, numFilters> filters;
    std::array<bool, numFilters> active {};
};
} // namespace qrm
