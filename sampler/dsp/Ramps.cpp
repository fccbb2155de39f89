/*
 * Renders the gain curves of a voice block by block, each ramp carrying its position and running
 * value from one call to the next. Every call splits its block into a part before the ramp, the
 * ramp itself and a part after it, and any of these may be empty. The fade-in writes gains, the
 * fade-out multiplies samples in place, and the cross-fade mixes a release signal into the main
 * one. Ramp values are summed frame by frame, so the rounding does not depend on how the blocks
 * are cut.
 */
#include "Ramps.h"
#include "FastPow.h"

#include <emmintrin.h>

#include <algorithm>

namespace qrm
{
namespace
{
/** FastPow::pow (a, e) on four values at once, step for step the scalar form (the same
    operations in the same order, so the same bits): log2 by the exponent and mantissa, exp2 by
    the floor (truncation, one down where that rounded up) and the cubic. */
inline __m128 fastPowFour (__m128 a, __m128 e) noexcept
{
    // fastLog2: max (a, smallest normal) as std::max does (a NaN stays), then the two parts.
    a = _mm_max_ps (_mm_set1_ps (1.17549435e-38f), a);
    const __m128i bits = _mm_castps_si128 (a);
    const __m128i exponent = _mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff));
    // Putting the exponent bits of 1.0 over the mantissa gives m in [1, 2). The next step adds (m
    // - 1)(5 - m) / 3, which is 0 at m = 1 and 1 at m = 2, so the curve joins up across octaves; a
    // = 8 gives 130 - 127 + 0 = 3.
    const __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    const __m128 log2a = _mm_add_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (exponent, _mm_set1_epi32 (127))),
                                     _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (m, _mm_set1_ps (1.0f)), _mm_sub_ps (_mm_set1_ps (5.0f), m)),
                                                 _mm_set1_ps (1.0f / 3.0f)));

    // fastExp2: clamp as std::clamp does (a NaN stays), floor, 2^i and the cubic of the rest.
    __m128 x = _mm_mul_ps (log2a, e);
    x = _mm_min_ps (_mm_set1_ps (127.0f), _mm_max_ps (_mm_set1_ps (-127.0f), x));
    __m128i whole = _mm_cvttps_epi32 (x);
    // Truncation goes towards zero, so -1.5 becomes -1, which is above x; the all-ones mask is the
    // integer -1 and brings it to -2, leaving f = 0.5.
    const __m128 roundedUp = _mm_cmpgt_ps (_mm_cvtepi32_ps (whole), x);
    whole = _mm_add_epi32 (whole, _mm_castps_si128 (roundedUp));   // -1 where truncation went up
    const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));
    // The clamp keeps the biased exponent within 0 to 254, short of infinity. At -127 it is 0 and
    // the result is exactly 0: a ramp value of 0 has log2 -126, and exponent 2 takes that to -252,
    // clamped to -127.
    const __m128 twoToI = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    const __m128 cubic = _mm_add_ps (_mm_set1_ps (1.0f),
                                     _mm_mul_ps (f, _mm_add_ps (_mm_set1_ps (0.6959693f),
                                                                _mm_mul_ps (f, _mm_add_ps (_mm_set1_ps (0.224564f),
                                                                                           _mm_mul_ps (f, _mm_set1_ps (0.07948817f)))))));
    return _mm_mul_ps (twoToI, cubic);
}
} // namespace

void FadeInRamp::setup (std::int64_t newHoldEnd, std::int64_t length, float exp) noexcept
{
    position = 0;
    holdEnd = newHoldEnd;
    rampLength = std::max<std::int64_t> (length, 0);
    holdValue = 0.0f;
    rampValue = 0.0f;
    scale = 1.0f;
    finalValue = 1.0f;
    if (rampLength > 0)
    {
        // The step is per four frames; the render methods use a quarter of it per frame, so a
        // length of 100 gives 0.04 here and 0.01 per frame.
        step = 4.0f / (float) rampLength;
        exponent = exp;
        // Exponent 1 takes the direct path, since the approximate power would not return its input
        // exactly.
        linear = exp == 1.0f;
    }
    else
    {
        step = 0.0f;
        exponent = 1.0f;
        linear = true;
    }
}

void FadeInRamp::renderGain (float* out, int count) noexcept
{
    // Clamped in 64 bits before the cast, as the distance to holdEnd may not fit an int. With
    // holdEnd 10, length 20 and blocks of 16, the first block has h = 10 and r = 6, the second h =
    // 0, r = 14 and two frames at finalValue.
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    std::fill (out, out + h, holdValue);

    const int r = (int) std::clamp<std::int64_t> (holdEnd + rampLength - (position + h), 0, count - h);
    const float inc = step * 0.25f;
    float u = rampValue;
    if (linear)
    {
        for (int i = h; i < h + r; ++i)
        {
            out[i] = scale * u + holdValue;
            u += inc;
        }
    }
    else
    {
        // The ramp's positions (the running sum, frame by frame) and the curve four at a time in
        // one loop, so the curve of one four runs while the sum goes on to the next.
        const __m128 e4 = _mm_set1_ps (exponent), scale4 = _mm_set1_ps (scale), hold4 = _mm_set1_ps (holdValue);
        int i = h;
        for (; i + 4 <= h + r; i += 4)
        {
            // Four additions in sequence, not u + 3 * inc, so the sum rounds exactly as in the
            // one-frame loops.
            const float u0 = u, u1 = u0 + inc, u2 = u1 + inc, u3 = u2 + inc;
            u = u3 + inc;
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_mul_ps (scale4, fastPowFour (_mm_setr_ps (u0, u1, u2, u3), e4)), hold4));
        }
        for (; i < h + r; ++i)
        {
            out[i] = scale * FastPow::pow (u, exponent) + holdValue;
            u += inc;
        }
    }
    rampValue = u;

    std::fill (out + h + r, out + count, finalValue);
    position += count;
}

void FadeInRamp::renderEveryFourth (float* out, int count) noexcept
{
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    const int r = (int) std::clamp<std::int64_t> (holdEnd + rampLength - (position + h), 0, count - h);
    int i = 0;
    // Leaves i at the first multiple of four not below h: with h = 6 it writes 0 and 4 and stops
    // at 8, and the ramp loop then sums frames 6 and 7 before writing there.
    for (; i < h; i += 4)
        out[i] = holdValue;

    // The running sum frame by frame (its rounding depends on every step); the curve only where
    // it is read.
    const float inc = step * 0.25f;
    float u = rampValue;
    for (int j = h; j < h + r; ++j)
    {
        if (j == i)
        {
            out[i] = linear ? scale * u + holdValue : scale * FastPow::pow (u, exponent) + holdValue;
            i += 4;
        }
        u += inc;
    }
    rampValue = u;

    for (; i < count; i += 4)
        out[i] = finalValue;
    position += count;
}

void FadeInRamp::advance (int count) noexcept
{
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    const int r = (int) std::clamp<std::int64_t> (holdEnd + rampLength - (position + h), 0, count - h);
    const float inc = step * 0.25f;
    float u = rampValue;
    // Adding r times instead of once r * inc keeps the same rounding, so a later renderGain
    // continues bit for bit.
    for (int j = 0; j < r; ++j)
        u += inc;
    rampValue = u;
    position += count;
}

//==============================================================================
void FadeOutRamp::schedule (std::int64_t start, std::int64_t length, float exp) noexcept
{
    // position and value stay as they are, so start is on the same frame count as position, and a
    // fade scheduled during another goes on from the level reached. From 0.5 with length 1000 the
    // value hits 0 after 500 frames, and apply holds it there for the rest.
    holdEnd = start;
    rampEnd = start + std::max<std::int64_t> (length, 0);
    step = length > 0 ? 4.0f / (float) length : 0.0f;
    exponent = exp;
    linear = exp == 1.0f;
}

void FadeOutRamp::clear() noexcept
{
    // Only this brings the level back to 1 and the frame count to 0; schedule does neither.
    position = 0;
    holdEnd = rampEnd = never;
    step = 0.0f;
    linear = true;
    exponent = 1.0f;
    value = 1.0f;
}

bool FadeOutRamp::apply (float* samples, int count) noexcept
{
    const int h = (int) std::clamp<std::int64_t> (holdEnd - position, 0, count);
    const int r = (int) std::clamp<std::int64_t> (rampEnd - (position + h), 0, count - h);
    const float dec = step * 0.25f;
    float v = value;
    if (linear)
    {
        for (int i = h; i < h + r; ++i)
        {
            samples[i] *= std::max (v, 0.0f);
            v -= dec;
        }
    }
    else
    {
        for (int i = h; i < h + r; ++i)
        {
            samples[i] *= FastPow::pow (std::max (v, 0.0f), exponent);
            v -= dec;
        }
    }
    value = v;
    // Counts held and ramped frames only, so position stops at rampEnd and every later call
    // silences its whole block and returns true again.
    position += h + r;
    if (position >= rampEnd)
        std::fill (samples + h + r, samples + count, 0.0f);
    return position >= rampEnd;
}

//==============================================================================
void ReleaseCrossFade::clear() noexcept
{
    delay = FadeOutRamp::never;
    position = 0;
    length = 0;
    step = 0.0f;
    gain = 1.0f;
    smoothing = defaultSmoothing;
    smoothed = 1.0f;
}

void ReleaseCrossFade::start (std::int64_t newDelay, std::int64_t newLength) noexcept
{
    delay = std::max<std::int64_t> (newDelay, 0);
    position = 0;
    length = std::max<std::int64_t> (newLength, 0);
    // Unlike the ramps above, process subtracts this on each frame, so gain reaches 0 after a
    // quarter of the length. For 4800 frames that is 1200, and the other 3600 let the smoothed
    // gain decay towards 0 before the switch to the release.
    step = length > 0 ? 4.0f / (float) length : 0.0f;
    gain = 1.0f;
    smoothing = defaultSmoothing;
    smoothed = 1.0f;
}

void ReleaseCrossFade::process (float* main, const float* release, int count) noexcept
{
    // These frames of main stay untouched and the release is not read for them. After clear the
    // delay is so large that d is the whole block.
    const int d = (int) std::min<std::int64_t> (delay, count);
    delay -= d;

    const int n = (int) std::clamp<std::int64_t> (length - position, 0, count - d);
    const float k = smoothing, oneMinusK = 1.0f - smoothing;
    float g = gain, s = smoothed;
    for (int i = d; i < d + n; ++i)
    {
        // g runs on below 0, so it is clamped here; s trails it and rounds off the corners of the
        // ramp.
        s = s * k + std::max (g, 0.0f) * oneMinusK;
        main[i] = main[i] * s + release[i] * (1.0f - s);
        g -= step;
    }
    gain = g;
    smoothed = s;
    position += n;

    // Past the fade the release replaces main outright, whatever s has reached; with length 0 this
    // starts right after the delay.
    std::copy (release + d + n, release + count, main + d + n);
}
} // namespace qrm
