#pragma once

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/** The tabulated transfer curve of a drive pedal: 20481 points of y over x = -4 .. 4 in steps of
    1/2560, held as (value, slope) pairs with slope[k] = value[k+1] - value[k] (0 for the last).

    lookup (x): x clamped to [-4, 4] (NaN counts as -4), u = (x + 4) x 0.25 x 10240 in single
    precision, k = trunc u, y = value[k] + (u - k) slope[k]; x = 4 gives the last value.

    A table is filled once (fill); the pedals share one per curve per process
    (pedals::driveCurveTable). Lookups never allocate. */
class ShaperTable
{
public:
    static constexpr int numPoints = 20481;
    static constexpr float stepsPerUnit = 2560.0f;

    struct Point
    {
        float value;
        float slope;
    };

    ShaperTable();

    /** The input of table point k: k / 2560 - 4. */
    static constexpr double inputOf (int k) noexcept { return k / 2560.0 - 4.0; }

    /** The table point nearest to input x (clamped to the table). */
    static int indexOf (double x) noexcept;

    /** Takes numPoints values (more are ignored, missing ones repeat the last) and computes the slopes. */
    void fill (std::span<const float> values) noexcept;

    /** Looks one sample up. */
    float lookup (float x) const noexcept
    {
        x = -4.0f < x ? x : -4.0f;   // NaN fails this test and lands on -4
        x = x < 4.0f ? x : 4.0f;
        const float u = (x + 4.0f) * 0.25f * 10240.0f;
        const int k = (int) u;
        const Point& p = points[(std::size_t) k];
        return p.value + (u - (float) k) * p.slope;
    }

    /** Replaces every sample of a buffer by its table value. */
    void process (float* samples, int count) const noexcept { processScaled (samples, count, 1.0f); }

    /** Replaces every sample x of a buffer by lookup (x * gain): the same results to the bit as
        scaling the buffer and then looking each sample up (x * 1 is x). Four samples at a time
        with no branches: the clamps are max/min (which, like lookup, take a NaN to -4), the
        index and fraction are vector operations, only the four table reads are scalar. */
    void processScaled (float* samples, int count, float gain) const noexcept
    {
        const Point* table = points.data();
        const __m128 g = _mm_set1_ps (gain), low = _mm_set1_ps (-4.0f), high = _mm_set1_ps (4.0f);
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 x = _mm_mul_ps (_mm_loadu_ps (samples + i), g);
            x = _mm_max_ps (x, low);    // x > -4 ? x : -4, so NaN lands on -4
            x = _mm_min_ps (x, high);   // x < 4 ? x : 4
            const __m128 u = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (x, high), _mm_set1_ps (0.25f)), _mm_set1_ps (10240.0f));
            const __m128i k = _mm_cvttps_epi32 (u);
            const __m128 fraction = _mm_sub_ps (u, _mm_cvtepi32_ps (k));
            alignas (16) std::int32_t index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), k);
            // (value, slope) of lanes 0 and 1, then of 2 and 3; unpacked into values and slopes.
            const __m128 p01 = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + index[0]))),
                                             reinterpret_cast<const __m64*> (table + index[1]));
            const __m128 p23 = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + index[2]))),
                                             reinterpret_cast<const __m64*> (table + index[3]));
            const __m128 values = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 slopes = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
            _mm_storeu_ps (samples + i, _mm_add_ps (values, _mm_mul_ps (fraction, slopes)));
        }
        for (; i < count; ++i)
            samples[i] = lookup (samples[i] * gain);
    }

    float value (int k) const noexcept { return points[(std::size_t) k].value; }
    float slope (int k) const noexcept { return points[(std::size_t) k].slope; }

private:
    std::vector<Point> points;
};

/** A knot of a monotone cubic curve. */
struct CurveKnot
{
    double x;
    double y;
};

/** How a drive curve is made: the knots it must pass through (ascending x, all inside -4 .. 4,
    each on a table point), and optionally the slope at x = 0 (NaN: the interpolant's own). */
struct CurveRecipe
{
    std::span<const CurveKnot> knots;
    double slopeAtZero;
};

/** The piecewise cubic Hermite interpolant that keeps the shape of its knots (Fritsch-Carlson
    slopes: zero at local extrema, weighted harmonic means elsewhere, shape-preserving ends), with
    an optional slope forced at one knot. */
class MonotoneCubic
{
public:
    /** knots ascending in x (at least two). forcedX / forcedSlope: a knot whose slope is given
        (forcedSlope NaN: none). */
    MonotoneCubic (std::vector<CurveKnot> knots, double forcedX, double forcedSlope);

    double operator() (double x) const noexcept;

private:
    std::vector<CurveKnot> k;
    std::vector<double> d;
};

/** The 20481 table values of a recipe: the monotone cubic through its knots sampled at every
    table input (constant beyond the first and last knot). */
std::vector<float> sampleCurve (const CurveRecipe& recipe);
