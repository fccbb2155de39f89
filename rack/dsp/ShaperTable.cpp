/*
 * Builds drive curves and stores them for fast lookup. sampleCurve moves a recipe's knots onto
 * table points and sorts them, MonotoneCubic works out one slope per knot when constructed, and
 * evaluating it at each table input gives the values. fill then stores such values with their
 * forward differences, which lookups use to interpolate.
 */
#include "ShaperTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

ShaperTable::ShaperTable() : points ((std::size_t) numPoints, Point { 0.0f, 0.0f }) {}

int ShaperTable::indexOf (double x) noexcept
{
    // Input 0 gives point 10240 and input 4 gives 20480, the last.
    const double k = std::round ((x + 4.0) * 2560.0);
    return (int) std::clamp (k, 0.0, (double) (numPoints - 1));
}

void ShaperTable::fill (std::span<const float> values) noexcept
{
    if (values.empty())
        return;
    for (int k = 0; k < numPoints; ++k)
        points[(std::size_t) k].value = values[std::min ((std::size_t) k, values.size() - 1)];
    // Needs a pass of its own, since each slope reads the value after it.
    for (int k = 0; k + 1 < numPoints; ++k)
        points[(std::size_t) k].slope = points[(std::size_t) k + 1].value - points[(std::size_t) k].value;
    points.back().slope = 0.0f;
}

namespace
{
double endSlope (double h0, double h1, double m0, double m1) noexcept
{
    // Three-point estimate, kept to the sign of the first secant and within three times it.
    double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    // Widths 1, 1 with secants 1, 5 give d = -1, so the end goes flat; secants 1, -4 give 3.5, cut
    // to 3.
    if (d * m0 <= 0.0)
        return 0.0;
    if (m0 * m1 <= 0.0 && std::abs (d) > std::abs (3.0 * m0))
        return 3.0 * m0;
    return d;
}
} // namespace

MonotoneCubic::MonotoneCubic (std::vector<CurveKnot> knots, double forcedX, double forcedSlope)
    : k (std::move (knots)), d (k.size(), 0.0)
{
    const std::size_t n = k.size();
    if (n < 2)
        return;

    std::vector<double> h (n - 1), m (n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        // Knots need distinct x, because h is a divisor.
        h[i] = k[i + 1].x - k[i].x;
        m[i] = (k[i + 1].y - k[i].y) / h[i];
    }

    if (n == 2)
    {
        d[0] = d[1] = m[0];
    }
    else
    {
        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            // Leaves the slope at zero on a peak, dip or flat stretch, which also keeps zero
            // secants out of the divisions below.
            if (m[i - 1] * m[i] <= 0.0)
                continue;
            const double w1 = 2.0 * h[i] + h[i - 1], w2 = h[i] + 2.0 * h[i - 1];
            // Equal widths with secants 1 and 3 give 6 / (3 + 1) = 1.5, nearer the gentler side.
            d[i] = (w1 + w2) / (w1 / m[i - 1] + w2 / m[i]);
        }
        d[0] = endSlope (h[0], h[1], m[0], m[1]);
        d[n - 1] = endSlope (h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    }

    // Runs last to override the computed slope. The match is exact, so without a knot at forcedX
    // nothing changes.
    if (! std::isnan (forcedSlope))
        for (std::size_t i = 0; i < n; ++i)
            if (k[i].x == forcedX)
                d[i] = forcedSlope;
}

double MonotoneCubic::operator() (double x) const noexcept
{
    if (k.empty())
        return 0.0;
    if (x <= k.front().x)
        return k.front().y;
    if (x >= k.back().x)
        return k.back().y;

    // Finds the first knot beyond x; the end checks above leave a knot on either side.
    const auto it = std::upper_bound (k.begin(), k.end(), x, [] (double v, const CurveKnot& c) { return v < c.x; });
    const std::size_t i = (std::size_t) (it - k.begin()) - 1;
    const double h = k[i + 1].x - k[i].x;
    const double t = (x - k[i].x) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * k[i].y + (t3 - 2.0 * t2 + t) * h * d[i]
         + (-2.0 * t3 + 3.0 * t2) * k[i + 1].y + (t3 - t2) * h * d[i + 1];
}

std::vector<float> sampleCurve (const CurveRecipe& recipe)
{
    // Knots sit exactly on table points, so the table reproduces every one of them.
    std::vector<CurveKnot> knots;
    for (const auto& c : recipe.knots)
        knots.push_back ({ ShaperTable::inputOf (ShaperTable::indexOf (c.x)), c.y });
    std::sort (knots.begin(), knots.end(), [] (const CurveKnot& a, const CurveKnot& b) { return a.x < b.x; });

    const MonotoneCubic curve (std::move (knots), 0.0, recipe.slopeAtZero);
    std::vector<float> values ((std::size_t) ShaperTable::numPoints);
    for (int i = 0; i < ShaperTable::numPoints; ++i)
        values[(std::size_t) i] = (float) curve (ShaperTable::inputOf (i));
    return values;
}
