#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace EffectRack
{
/** Transfer table of one triode: output voltage for grid voltages -5..+5 V every 1/200 V. The
    header (low end, high end, entries per volt) is kept for readers; the lookup uses the fixed
    grid. */
struct TriodeTable
{
    static constexpr int size = 2001;
    double low = -5.0, high = 5.0, perVolt = 200.0;
    std::array<double, size> values {};
    /** integral[i]: the integral of the interpolated curve from entry 0 to entry i, in entries
        (sums of the trapezoids between neighbouring entries). */
    std::array<double, size> integral {};
    /** The reads of the wide tube loops' mean over a frame's span, one 32-byte entry per grid cell i
        (i = 0..1999): values[i], values[i + 1], integral[i + 1], integral[i]. */
    alignas (32) std::array<double, 4 * (size - 1)> meanEntries {};

    /** Linear lookup; grid voltages at or above 4.995 V give entry 1999, at or below -5 V (and NaN) entry 0. */
    double lookup (double grid) const noexcept
    {
        double p = (grid + 5.0) * 200.0;
        p = p >= 0.0 ? (p <= 1999.0 ? p : 1999.0) : 0.0;   // NaN fails both tests: entry 0
        const int i = (int) p;
        const double q = p - i;
        return values[(std::size_t) i] * (1.0 - q) + values[(std::size_t) i + 1] * q;
    }
};

/** A triode table laid out for the AMP's wide tube loop, with the section's offset added: entry i
    (i = 0..1999) holds values[i] + offset and values[i + 1] - values[i], so one 16-byte load gives
    the value at a grid point and the slope to the next. */
struct TriodeSlopeTable
{
    std::array<double, 2 * (TriodeTable::size - 1)> entries {};
};

/** Which table a triode uses: a mix of base curve 1..5 with share `mixPercent`, or one of the
    sampled curves (baseCurve 0, `sampledCurve` an index into sampledTriodeCurves()). */
struct TriodeTableSpec
{
    int baseCurve = 1;
    double mixPercent = 100.0;
    int sampledCurve = -1;
};

/** The five base curves at every quarter volt from -5 to +5 V (41 points each, exact end values). */
const std::vector<std::vector<double>>& triodeBaseCurves();

/** The sampled curves at every half volt from -5 to +5 V (21 points each, exact end values). */
const std::vector<std::vector<double>>& sampledTriodeCurves();

/** Builds a table: the curve interpolated onto the grid, then mixed with the straight line
    between its end values: T = L + m/100 (K - L). */
void buildTriodeTable (const TriodeTableSpec& spec, TriodeTable& table);

/** The process-wide table of a spec, built on first use and kept (same spec, same object).
    Allocates on first use: call it from constructors, never on the audio thread. */
const TriodeTable& sharedTriodeTable (const TriodeTableSpec& spec);

/** The process-wide slope table of a spec and offset, built on first use from sharedTriodeTable
    and kept. Allocates on first use: call it from constructors, never on the audio thread. */
const TriodeSlopeTable& sharedTriodeSlopeTable (const TriodeTableSpec& spec, double offset);
} // namespace EffectRack
