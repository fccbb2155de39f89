#pragma once

#include <array>
#include <cstddef>

/** A single-precision biquad that computes four output samples per step.

    The direct-form-I recurrence y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + c1 y[n-1] + c2 y[n-2]
    (c1 = -a1/a0, c2 = -a2/a0) is unrolled over four samples into a 4 x 8 matrix, so the four
    outputs of a group depend only on the group's inputs and the history, not on each other.
    The matrix is stored as eight vectors of four, one per input quantity, in the order
    x3, x2, x1, x0, x[-1], x[-2], y[-1], y[-2].

    Bad values: coefficients that are not finite (or a0 = 0) make a pass-through; after every
    call a history that holds a NaN or an infinity, or lies entirely below restThreshold, is
    zeroed, so one bad input sample spoils at most the call it arrives in and a filter whose
    input stopped comes to rest at exact zero. Inside a call the recurrence can still pass
    through subnormal values while it decays: like every single-precision recursive filter of
    the tree it relies on the audio block's flush-to-zero guard (juce::ScopedNoDenormals) for
    their cost. */
class alignas (16) SimdBiquad
{
public:
    /** A history whose every value lies below this (about -600 dB) is zeroed after a call. */
    static constexpr float restThreshold = 1.0e-30f;

    /** Pass-through (b0 = 1, everything else 0). */
    SimdBiquad() noexcept;

    /** Normalises by a0, rebuilds the matrix (products in double precision) and clears the state. */
    void setCoefficients (float b0, float b1, float b2, float a0, float a1, float a2) noexcept;

    /** Zeroes the history (the last two inputs and outputs). */
    void reset() noexcept;

    /** Filters count samples in place, four at a time; a count that is not a multiple of four
        finishes with the same recurrence sample by sample. */
    void process (float* samples, int count) noexcept;

    /** Filters from `in` to `out` (they may be the same buffer). */
    void process (const float* in, float* out, int count) noexcept;

    /** The matrix vector of input quantity q (0 = x3 ... 7 = y[-2]). */
    const float* getMatrixColumn (int q) const noexcept { return matrix[(std::size_t) q].data(); }

    /** b0, b1, b2, c1, c2 after normalisation. */
    const std::array<float, 5>& getCoefficients() const noexcept { return coeffs; }

private:
    std::array<std::array<float, 4>, 8> matrix {};
    std::array<float, 5> coeffs {};
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void processTail (const float* in, float* out, int count) noexcept;
    void settleState() noexcept;
};
