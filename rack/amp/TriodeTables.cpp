/*
 * Expands stored triode curve points into dense lookup tables over the -5 to +5 V grid and caches
 * them for the whole process. Data flows one way: the literal rows become curve vectors with exact
 * end values, buildTriodeTable interpolates and blends them and derives the integral and
 * interleaved copies, and a slope table is then derived from a finished shared table. The curve
 * vectors are built once, on first use. Each of the two caches has its own mutex and drops no
 * entry, so the references handed out stay valid while the process runs.
 */
#include "TriodeTables.h"

#include "dsp/ShaperTable.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace EffectRack
{
namespace
{
// Base curves in volts at every quarter volt, columns curve 1 .. 5, rows -5.00 .. +5.00 V.
const double baseCurveRows[41][5] = {
    { 249.987, 137.513, 239.920, 223.485, 127.202 },
    { 251.014, 131.161, 236.659, 217.916, 123.961 },
    { 252.014, 124.725, 232.460, 211.693, 120.699 },
    { 252.951, 118.205, 227.333, 204.851, 117.418 },
    { 253.751, 111.602, 221.308, 197.421, 114.120 },
    { 254.254, 104.916, 214.429, 189.433, 110.808 },
    { 254.160, 98.146, 206.746, 180.915, 107.486 },
    { 252.985, 91.291, 198.304, 171.889, 104.157 },
    { 250.125, 84.351, 189.142, 162.372, 100.825 },
    { 245.057, 77.322, 179.293, 152.379, 97.495 },
    { 237.539, 70.203, 168.779, 141.919, 94.171 },
    { 227.618, 62.990, 157.614, 130.998, 90.860 },
    { 215.511, 55.682, 145.802, 119.615, 87.567 },
    { 201.492, 48.275, 133.334, 107.768, 84.299 },
    { 185.828, 40.770, 120.192, 95.449, 81.063 },
    { 168.769, 33.177, 106.343, 82.653, 77.868 },
    { 150.585, 25.541, 91.773, 69.407, 74.730 },
    { 131.819, 18.063, 76.680, 55.957, 71.710 },
    { 114.352, 11.540, 62.399, 43.566, 69.072 },
    { 101.603, 7.250, 51.787, 34.683, 67.280 },
    { 93.882, 5.052, 45.325, 29.512, 66.304 },
    { 89.159, 4.003, 41.411, 26.550, 65.798 },
    { 86.075, 3.548, 38.917, 24.794, 65.544 },
    { 83.957, 3.426, 37.269, 23.747, 65.438 },
    { 82.459, 3.511, 36.171, 23.154, 65.425 },
    { 81.388, 3.732, 35.453, 22.873, 65.477 },
    { 80.626, 4.050, 35.013, 22.817, 65.575 },
    { 80.097, 4.439, 34.783, 22.930, 65.708 },
    { 79.749, 4.882, 34.718, 23.175, 65.868 },
    { 79.547, 5.367, 34.784, 23.525, 66.050 },
    { 79.463, 5.886, 34.960, 23.961, 66.249 },
    { 79.478, 6.432, 35.225, 24.468, 66.463 },
    { 79.576, 7.001, 35.568, 25.034, 66.689 },
    { 79.745, 7.590, 35.975, 25.651, 66.926 },
    { 79.975, 8.195, 36.440, 26.312, 67.172 },
    { 80.259, 8.814, 36.955, 27.012, 67.425 },
    { 80.589, 9.445, 37.513, 27.745, 67.686 },
    { 80.962, 10.087, 38.110, 28.507, 67.953 },
    { 81.372, 10.738, 38.742, 29.296, 68.225 },
    { 81.815, 11.398, 39.405, 30.108, 68.502 },
    { 82.288, 12.065, 40.097, 30.942, 68.784 },
};

// Exact end values (at -5 V and +5 V) of the five base curves.
const double baseCurveEnds[5][2] = {
    { 249.98706929, 82.287882 },
    { 137.512728867, 12.0654762834 },
    { 239.919843376, 40.0970179046 },
    { 223.484971051, 30.9417648017 },
    { 127.202255052, 68.7835419038 },
};

// Curves sampled every half volt (-5 .. +5 V), two decimals; the ends are snapped to the exact
// base-curve end values they round to (see snapEnd).
struct SampledCurve
{
    const char* name;
    // Point i lies at -5 + 0.5 i volts, so points[10] is 0 V. The count 21 and the half-volt step
    // are repeated as literals in sampledTriodeCurves and buildTriodeTable and must change
    // together with this one.
    double points[21];
};

// A row is selected by its position, through TriodeTableSpec::sampledCurve, so inserting or
// reordering rows changes the curve that an existing index selects.
const SampledCurve sampledRows[] = {
    { "OverdriveWhite T1", { 249.99, 246.39, 242.66, 238.32, 231.94, 221.62, 206.96, 188.78, 168.04, 146.84, 132.90, 124.78, 118.59, 113.22, 108.29, 103.63, 99.15, 94.81, 90.56, 86.39, 82.29 } },
    { "OverdriveWhite,Wooden2 T2", { 239.92, 232.28, 221.21, 206.97, 189.90, 170.26, 148.19, 123.68, 96.55, 68.53, 51.95, 45.29, 42.04, 40.26, 39.29, 38.82, 38.68, 38.79, 39.09, 39.54, 40.10 } },
    { "OverdriveWhite,Wooden2 T3", { 137.51, 127.53, 117.35, 106.98, 96.42, 85.66, 74.69, 63.49, 52.11, 41.43, 35.04, 31.48, 28.77, 26.38, 24.15, 22.03, 19.97, 17.95, 15.97, 14.01, 12.07 } },
    { "OverdriveYellow T1", { 223.48, 211.76, 197.63, 181.33, 163.05, 142.92, 121.00, 97.27, 71.72, 46.36, 32.44, 27.58, 25.70, 25.08, 25.14, 25.61, 26.37, 27.32, 28.42, 29.63, 30.94 } },
    { "OverdriveYellow T2", { 137.51, 124.86, 111.87, 98.56, 84.91, 70.92, 56.57, 41.83, 26.78, 12.93, 6.45, 4.85, 4.69, 5.09, 5.78, 6.64, 7.60, 8.65, 9.75, 10.89, 12.07 } },
    { "OverdriveYellow T3", { 137.51, 126.29, 114.81, 103.08, 91.09, 78.83, 66.29, 53.45, 40.37, 28.23, 21.79, 19.14, 17.61, 16.51, 15.64, 14.90, 14.24, 13.64, 13.08, 12.56, 12.07 } },
    { "SoftDistortion T1", { 239.92, 230.41, 220.20, 209.34, 197.90, 185.94, 173.48, 160.52, 147.03, 133.36, 122.02, 112.71, 104.09, 95.78, 87.63, 79.59, 71.61, 63.68, 55.79, 47.93, 40.10 } },
    { "SoftDistortion T2", { 239.92, 230.81, 220.42, 208.83, 196.17, 182.55, 168.01, 152.56, 136.11, 119.34, 106.87, 98.13, 90.68, 83.78, 77.18, 70.77, 64.49, 58.30, 52.18, 46.12, 40.10 } },
    { "SoftDistortion T3", { 137.51, 128.63, 119.62, 110.48, 101.19, 91.77, 82.20, 72.47, 62.62, 53.25, 46.89, 42.53, 38.75, 35.20, 31.77, 28.41, 25.09, 21.81, 18.54, 15.30, 12.07 } },
    { "Wooden1 T1", { 239.92, 229.95, 219.95, 209.91, 199.85, 189.75, 179.63, 169.48, 159.31, 149.12, 139.06, 129.11, 119.19, 109.28, 99.39, 89.50, 79.62, 69.73, 59.85, 49.97, 40.10 } },
    { "Wooden1 T2", { 239.92, 230.97, 220.50, 208.63, 195.52, 181.28, 165.96, 149.57, 132.02, 114.08, 101.19, 92.67, 85.65, 79.28, 73.26, 67.46, 61.82, 56.28, 50.83, 45.44, 40.10 } },
    { "Wooden1 T3", { 137.51, 129.61, 121.63, 113.56, 105.41, 97.16, 88.83, 80.40, 71.89, 63.68, 57.35, 52.27, 47.56, 42.99, 38.50, 34.04, 29.62, 25.21, 20.82, 16.44, 12.07 } },
    { "Wooden2 T1", { 239.92, 231.60, 220.84, 207.83, 192.82, 175.98, 157.42, 137.12, 114.97, 92.18, 77.52, 69.89, 64.68, 60.52, 56.93, 53.69, 50.70, 47.87, 45.19, 42.60, 40.10 } },
    { "Wooden3 T1", { 239.92, 232.66, 221.42, 206.49, 188.28, 167.08, 143.07, 116.21, 86.32, 55.39, 37.75, 31.63, 29.46, 29.01, 29.49, 30.55, 32.01, 33.75, 35.71, 37.83, 40.10 } },
    { "Wooden3 T2", { 239.92, 232.76, 221.47, 206.36, 187.84, 166.24, 141.70, 114.22, 83.59, 51.89, 33.96, 27.98, 26.11, 26.01, 26.88, 28.35, 30.23, 32.40, 34.80, 37.38, 40.10 } },
    { "Wooden3 T3", { 137.51, 129.29, 120.96, 112.53, 104.00, 95.37, 86.62, 77.76, 68.80, 60.20, 53.87, 49.03, 44.62, 40.40, 36.25, 32.16, 28.11, 24.08, 20.06, 16.06, 12.07 } },
};

/** An end value given with two decimals is the exact end of a base curve when it rounds to it. */
double snapEnd (double given, int end)
{
    // `end` picks the column: 0 for -5 V, 1 for +5 V. The tolerance sits just above the largest
    // rounding error of two decimals, 0.005: 223.48 is 0.00497 away from 223.484971051 and still
    // matches. Ends within a column lie much further apart than that, so at most one row can
    // match.
    for (const auto& e : baseCurveEnds)
        if (std::abs (e[end] - given) < 0.006)
            return e[end];
    // An end close to no base curve keeps its two decimals. With the present rows both ends of
    // every curve find a match.
    return given;
}
} // namespace

const std::vector<std::vector<double>>& triodeBaseCurves()
{
    // The lambda runs once, on the first call; the language makes this initialisation thread-safe,
    // and later calls return the same vectors.
    static const auto curves = [] {
        std::vector<std::vector<double>> c (5, std::vector<double> (41));
        for (int k = 0; k < 5; ++k)
        {
            // Transposes the literals, which hold one row per voltage, into one vector per curve:
            // c[1][20] is base curve 2 at 0 V, 5.052.
            for (int i = 0; i < 41; ++i)
                c[(size_t) k][(size_t) i] = baseCurveRows[i][k];
            // Replaces the three-decimal ends, for example 137.513 by 137.512728867. snapEnd draws
            // on the same values, so sampled and base curves that share an end agree on it
            // exactly.
            c[(size_t) k].front() = baseCurveEnds[k][0];
            c[(size_t) k].back() = baseCurveEnds[k][1];
        }
        return c;
    }();
    return curves;
}

const std::vector<std::vector<double>>& sampledTriodeCurves()
{
    static const auto curves = [] {
        std::vector<std::vector<double>> c;
        for (const auto& row : sampledRows)
        {
            std::vector<double> p (row.points, row.points + 21);
            p.front() = snapEnd (p.front(), 0);
            p.back() = snapEnd (p.back(), 1);
            c.push_back (std::move (p));
        }
        return c;
    }();
    return curves;
}

void buildTriodeTable (const TriodeTableSpec& spec, TriodeTable& table)
{
    // The indices are not range-checked: baseCurve may be at most 5, and when it is 0 or less,
    // sampledCurve must be a valid row index, which its default of -1 is not.
    const bool sampled = spec.baseCurve <= 0;
    const auto& ys = sampled ? sampledTriodeCurves()[(size_t) spec.sampledCurve] : triodeBaseCurves()[(size_t) spec.baseCurve - 1];
    const double step = sampled ? 0.5 : 0.25;
    // The monotone cubic (PCHIP) the drive curves use too, through the given points.
    std::vector<CurveKnot> knots (ys.size());
    // Both spacings end on +5 V: 40 steps of 0.25 or 20 steps of 0.5.
    for (size_t i = 0; i < knots.size(); ++i)
        knots[i] = { -5.0 + step * (double) i, ys[i] };
    const MonotoneCubic curve (std::move (knots), 0.0, std::numeric_limits<double>::quiet_NaN());

    const double first = ys.front(), last = ys.back(), m = spec.mixPercent / 100.0;
    for (int i = 0; i < TriodeTable::size; ++i)
    {
        // Knots fall exactly on grid entries (every 50 or 100 entries): take them as given.
        const int knotEvery = sampled ? 100 : 50;
        const double v = -5.0 + i / 200.0;
        // Entry 1050 is 0.25 V: point 21 of a base curve, taken as stored, but halfway between
        // points 10 and 11 of a sampled curve, so interpolated there.
        const double k = (i % knotEvery == 0) ? ys[(size_t) (i / knotEvery)] : curve (v);
        const double line = first + (last - first) * (double) i / (TriodeTable::size - 1);
        // At both ends the curve meets the line, so the mix leaves the end values alone apart from
        // rounding. Base curve 2 at 50 percent and 0 V: the line gives 74.789, the curve 5.052,
        // the result is about 39.92.
        table.values[(size_t) i] = line + m * (k - line);
    }
    table.integral[0] = 0.0;
    // Steps count as one entry, not 1/200 V, so the mean of the curve between entries a and b is
    // (integral[b] - integral[a]) / (b - a) with no further scaling.
    for (size_t i = 1; i < TriodeTable::size; ++i)
        table.integral[i] = table.integral[i - 1] + 0.5 * (table.values[i - 1] + table.values[i]);
    for (size_t i = 0; i + 1 < TriodeTable::size; ++i)
    {
        // These are copies, so they must be filled after both arrays are complete. Neighbouring
        // cells repeat their shared grid point, and the last cell, 1999, reads entry 2000.
        table.meanEntries[4 * i] = table.values[i];
        table.meanEntries[4 * i + 1] = table.values[i + 1];
        table.meanEntries[4 * i + 2] = table.integral[i + 1];
        table.meanEntries[4 * i + 3] = table.integral[i];
    }
}

const TriodeTable& sharedTriodeTable (const TriodeTableSpec& spec)
{
    static std::mutex lock;
    static std::map<std::tuple<int, double, int>, std::unique_ptr<TriodeTable>> tables;
    // Held through the build as well, so a second thread asking for the same spec waits and then
    // gets the finished table.
    const std::lock_guard<std::mutex> guard (lock);
    // sampledCurve is ignored for base curves, so it is set to -1 in the key and specs differing
    // only there share one table. The mix is compared exactly: any difference in the double makes
    // a separate table.
    auto& slot = tables[{ spec.baseCurve, spec.mixPercent, spec.baseCurve <= 0 ? spec.sampledCurve : -1 }];
    // operator[] inserts a null pointer for a new key, which marks the table as still to be built.
    // Since the map holds pointers, a table keeps its address as the map grows.
    if (slot == nullptr)
    {
        slot = std::make_unique<TriodeTable>();
        buildTriodeTable (spec, *slot);
    }
    return *slot;
}

const TriodeSlopeTable& sharedTriodeSlopeTable (const TriodeTableSpec& spec, double offset)
{
    // Fetched before this function takes its own lock, so the two mutexes are not held together.
    const TriodeTable& table = sharedTriodeTable (spec);
    static std::mutex lock;
    static std::map<std::pair<const TriodeTable*, double>, std::unique_ptr<TriodeSlopeTable>> tables;
    const std::lock_guard<std::mutex> guard (lock);
    // The table's address can stand for the spec because equal specs share one table that is not
    // freed or moved.
    auto& slot = tables[{ &table, offset }];
    if (slot == nullptr)
    {
        slot = std::make_unique<TriodeSlopeTable>();
        for (size_t i = 0; i + 1 < TriodeTable::size; ++i)
        {
            slot->entries[2 * i] = table.values[i] + offset;
            // The offset would cancel in the difference, so only the value carries it. With offset
            // -100, neighbours 250 and 249.5 give 150 and -0.5, and halfway between them the
            // reader gets 150 - 0.5 x 0.5 = 149.75.
            slot->entries[2 * i + 1] = table.values[i + 1] - table.values[i];
        }
    }
    return *slot;
}
} // namespace EffectRack
