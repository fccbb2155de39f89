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

/** Fills a pedal's table with a curve. */
inline void fillShaper (ShaperTable& table, DriveCurve curve) { table.fill (driveCurveValues (curve)); }
} // namespace EffectRack::pedals
