#pragma once

#include <array>
#include <cstddef>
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
    void process (float* samples, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = lookup (samples[i]);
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
