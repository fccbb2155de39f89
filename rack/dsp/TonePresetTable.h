#pragma once

#include "PedalFilterBank.h"

#include <array>
#include <cstdint>

/** One tone knob turned into the settings of a whole PedalFilterBank: the eight sections' types
    and enabled flags, five ascending tone breakpoints (0 .. 1) and, at each breakpoint, a preset
    of cutoff (Hz), Q and gain (dB) for all eight sections. Constant data; the pedals hold
    references to their records. */
struct TonePresetTable
{
    static constexpr int numPresets = 5;
    static constexpr int numSections = PedalFilterBank::numSections;

    std::array<std::int32_t, numSections> types;
    std::array<std::int32_t, numSections> enabled;   ///< non-zero: enabled
    std::array<double, numPresets> breakpoints;
    std::array<std::array<double, numSections>, numPresets> cutoff;
    std::array<std::array<double, numSections>, numPresets> Q;
    std::array<std::array<double, numSections>, numPresets> gain;

    /** Writes the types and enabled flags into a bank (the pedal's constructor). */
    void configure (PedalFilterBank& bank) const noexcept;

    /** Writes cutoff, Q and gain of all eight sections for a tone value: the first segment
        k = 0..3 with breakpoint[k] <= tone <= breakpoint[k+1] (single precision, so a tone on an
        inner breakpoint takes the lower segment with t = 1), t = (tone - bp[k]) / (bp[k+1] - bp[k])
        in single precision (0.5 for equal breakpoints), each field (1 - t) preset k + t preset k+1
        in double precision. A tone outside the breakpoints (or NaN) is first clamped to them. */
    void apply (PedalFilterBank& bank, float tone) const noexcept;
};
