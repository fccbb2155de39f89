#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

/*  Cheap base-2 exponential and logarithm for gains computed once per block (a few 1e-3
    relative error; exact at integer exponents and at powers of two). Bit manipulation goes
    through std::bit_cast; nothing here depends on fast-math compiler flags. */

/** 2^x in single precision: x clamped to [-127, 127], i = floor(x), m = x - i,
    2^i (i in the exponent bits) x (1 + 0.6959693 m + 0.224564 m^2 + 0.07948817 m^3).
    x = -127 gives 0 (the exponent field of 2^-127 is 0). */
inline float fastExp2 (float x) noexcept
{
    x = std::clamp (x, -127.0f, 127.0f);
    const float i = std::floor (x);
    const float m = x - i;
    const float twoToI = std::bit_cast<float> ((std::uint32_t) ((int) i + 127) << 23);
    return twoToI * (1.0f + m * (0.6959693f + m * (0.224564f + m * 0.07948817f)));
}

/** log2 a for a positive float: a below the smallest normal float counts as that float; with E
    the biased exponent and m the mantissa in [1, 2): (E - 128) + (2m - m^2/3 - 2/3). */
inline float fastLog2 (float a) noexcept
{
    a = std::max (a, 1.17549435e-38f);
    const auto bits = std::bit_cast<std::uint32_t> (a);
    const int exponent = (int) ((bits >> 23) & 0xffu);
    const float m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u);
    // (E - 128) + (2m - m^2/3 - 2/3), written as (E - 127) + (m - 1)(5 - m)/3 so that powers of
    // two come out exact in single precision.
    return (float) (exponent - 127) + (m - 1.0f) * (5.0f - m) * (1.0f / 3.0f);
}

/** a^e as fastExp2 (fastLog2 (a) x e). */
inline float fastPow (float a, float e) noexcept { return fastExp2 (fastLog2 (a) * e); }

/** 10^(dB / 20) by fastExp2 (dB x 0.1660964). */
inline float fastDecibelsToGain (float dB) noexcept { return fastExp2 (dB * 0.1660964f); }

/** 10^(dB / 20) by the library power function in single precision; 0 at -100 dB or below. */
inline float decibelsToGainOrZero (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}
