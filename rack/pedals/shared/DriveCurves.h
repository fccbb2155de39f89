#pragma once

#include "dsp/ShaperTable.h"

#include <span>
#include <vector>

namespace EffectRack::pedals
{
/** The thirteen drive curves of the pedals. */
enum class DriveCurve
{
    bassGuy, bigBuff, brit800Normal, brit800Lead, driveSound, fullOD, fuzzFuzz,
    hammerMetal, mainTank, superDrunk, tenderRev, voc30Normal, voc30Brilliant
};

inline constexpr int numDriveCurves = 13;

/** How one curve is made: the rows that tell its shape (the table passes through each of them),
    the further knots its shape implies (peaks, dips, first steps, the mirrored half of an odd
    curve) and the slope at 0 where the shape names one (NaN: the interpolant's own). */
struct DriveCurveRecipe
{
    const char* name;
    std::vector<CurveKnot> tellingRows;
    std::vector<CurveKnot> impliedKnots;
    double slopeAtZero;
};

/** The recipe of a curve (one table drives the tables and their tests). */
const DriveCurveRecipe& driveCurveRecipe (DriveCurve curve);

/** The 20481 values of a curve: the monotone cubic through its telling rows and implied knots,
    built once per process on first use (thread-safe), then shared read-only. */
const std::vector<float>& driveCurveValues (DriveCurve curve);

/** Fills a table with a curve. */
inline void fillShaper (ShaperTable& table, DriveCurve curve) { table.fill (driveCurveValues (curve)); }

/** The table of a curve, filled once per process on first use (thread-safe), then shared
    read-only: every pedal instance of every plug-in instance looks its curve up there. */
const ShaperTable& driveCurveTable (DriveCurve curve);

/** A pedal's curve: a view of the curve's shared table (set by fillShaper in the pedal's
    constructor), with the table's lookups. */
class SharedShaper
{
public:
    float lookup (float x) const noexcept { return table->lookup (x); }
    void process (float* samples, int count) const noexcept { table->process (samples, count); }
    void processScaled (float* samples, int count, float gain) const noexcept { table->processScaled (samples, count, gain); }
    operator const ShaperTable&() const noexcept { return *table; }

    void use (DriveCurve curve) { table = &driveCurveTable (curve); }

private:
    const ShaperTable* table = &driveCurveTable (DriveCurve::bassGuy);
};

/** Points a pedal's curve at the shared table of `curve`. */
inline void fillShaper (SharedShaper& shaper, DriveCurve curve) { shaper.use (curve); }
} // namespace EffectRack::pedals
