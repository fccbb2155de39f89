#pragma once

#include "dsp/FastMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qrm
{
/** Cheap log2, exp2 and power for gains and fade curves (a few 1e-3 relative error).

    log2 x = (biased exponent - 128) + m (2 - m/3) - 2/3, m the mantissa in [1, 2) (exact at
    powers of two); exp2 y = 2^i (1 + 0.6959693 f + 0.224564 f^2 + 0.07948817 f^3) with i the
    integer below y (clamped to [-127, 127]) and f the rest; x^e = exp2 (e log2 x). */
struct FastPow
{
    static float log2 (float x) noexcept { return fastLog2 (x); }

    static float exp2 (float y) noexcept { return fastExp2 (y); }

    static float pow (float x, float e) noexcept { return fastPow (x, e); }

    /** Linear gain of a level in dB by the fast exponential: exp2 (dB x log2(10) / 20). */
    static float dbToGain (float db) noexcept { return fastDecibelsToGain (db); }
};

/** Exact linear gain of a level in dB; 0 at -100 dB or below. */
inline float decibelsToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : (float) std::pow (10.0, (double) db / 20.0);
}

/** (x + 8) with the low four bits cleared (x >= 0). */
inline std::int64_t roundTo16 (std::int64_t x) noexcept { return (x + 8) & ~std::int64_t (15); }

/** (x + 2) with the low two bits cleared (x >= 0). */
inline std::int64_t roundTo4 (std::int64_t x) noexcept { return (x + 2) & ~std::int64_t (3); }
} // namespace qrm
