/*
 * Checks the helpers the pedals share: the fast exponent and logarithm, the shaper table, the
 * monotone cubic, the drive curves and the tone presets. The tests lean on one another: single
 * lookups are proved on a hand-made saw, the buffer loop is then held to single lookups, and the
 * drive curves are read both as stored points and through lookups. Exact comparisons stand where a
 * result must hit a point or a clamp, tolerances where rounding or approximation enters. The
 * shared curve and preset tables are only read.
 */
#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"
#include "dsp/FastMath.h"
#include "dsp/ShaperTable.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace EffectRack::pedals;

TEST (FastMath, Exp2AndLog2AreExactAtIntegersAndCloseBetween)
{
    // These are the exponents of the normal floats, so each power of two here is exact and can be
    // compared without a tolerance.
    for (int i = -126; i <= 127; ++i)
    {
        EXPECT_EQ (fastExp2 ((float) i), std::ldexp (1.0f, i)) << i;
        EXPECT_EQ (fastLog2 (std::ldexp (1.0f, i)), (float) i) << i;
    }
    // The quotient makes this a relative error, as the results run from about 1e-6 to 1e6. The
    // logarithm below gets an absolute one, because it passes through 0 at a = 1.
    for (float x = -20.0f; x <= 20.0f; x += 0.0137f)
        EXPECT_NEAR (fastExp2 (x) / std::exp2 (x), 1.0f, 1.5e-4f) << x;
    for (float a = 0.001f; a < 1000.0f; a *= 1.07f)
        EXPECT_NEAR (fastLog2 (a), std::log2 (a), 1e-2f) << a;

    // Clamps and floors instead of overflowing or producing NaN.
    EXPECT_EQ (fastExp2 (1000.0f), std::ldexp (1.0f, 127));
    EXPECT_EQ (fastExp2 (-1000.0f), 0.0f);
    EXPECT_EQ (fastLog2 (0.0f), -126.0f);
    // 1e-42 is a subnormal whose true logarithm is about -139.5; the result stops at the same
    // floor as for zero.
    EXPECT_EQ (fastLog2 (1.0e-42f), -126.0f);
    EXPECT_NEAR (fastDecibelsToGain (6.0206f), 2.0f, 1e-4f);
    EXPECT_NEAR (fastPow (3.0f, 2.0f), 9.0f, 0.02f);
    // -100 dB would be a gain of 1e-5; this variant must give exact silence instead.
    EXPECT_EQ (decibelsToGainOrZero (-100.0f), 0.0f);
}

TEST (ShaperTable, LooksUpByLinearInterpolationAndClampsAtTheEnds)
{
    std::vector<float> ramp (ShaperTable::numPoints);
    for (int k = 0; k < ShaperTable::numPoints; ++k)
        ramp[(size_t) k] = (float) (k % 7) - 3.0f;   // a saw: every slope matters
    ShaperTable t;
    t.fill (ramp);

    // The last point has no neighbour to its right, so its slope has to be zero for lookups at the
    // upper end to stay on the last value.
    EXPECT_EQ (t.slope (ShaperTable::numPoints - 1), 0.0f);
    EXPECT_EQ (t.lookup (4.0f), ramp.back());
    EXPECT_EQ (t.lookup (1.0e9f), ramp.back());
    EXPECT_EQ (t.lookup (-4.0f), ramp.front());
    EXPECT_EQ (t.lookup (-1.0e9f), ramp.front());
    // NaN fails every ordered comparison, so the clamp has to send it to a definite end; here that
    // is the lower one.
    EXPECT_EQ (t.lookup (std::numeric_limits<float>::quiet_NaN()), ramp.front());
    EXPECT_EQ (t.lookup (std::numeric_limits<float>::infinity()), ramp.back());

    const int k = 10245;   // x = 1/512: u = 10245 exactly
    EXPECT_EQ (t.lookup ((float) ShaperTable::inputOf (k)), ramp[(size_t) k]);
    // Half a table step further on. 10245 % 7 is 4, so the two points hold 1 and 2 and the result
    // should be 1.5. With a slope of 1, an error in the position shows up one for one in the
    // value.
    const float mid = (float) (ShaperTable::inputOf (k) + 0.5 / 2560.0);
    EXPECT_NEAR (t.lookup (mid), 0.5f * (ramp[(size_t) k] + ramp[(size_t) k + 1]), 2e-3f);
}

// The buffer loop (four samples at a time, then a scalar tail) gives lookup (x * gain) to the bit,
// the ends, NaN, infinities and negative zero included, at odd lengths and any gain.
TEST (ShaperTable, BufferLookupsMatchSingleLookupsToTheBit)
{
    const auto& table = EffectRack::pedals::driveCurveTable (EffectRack::pedals::DriveCurve::brit800Lead);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3.9999998f is the largest float below 4, so the last segment is tried right beside the
    // clamp.
    std::vector<float> input { nan, -inf, inf, -0.0f, 0.0f, 4.0f, -4.0f, 3.9999998f, -3.9999998f, 1.0e9f, -1.0e-30f };
    // Amplitude 9 puts many samples beyond the table's +-4 even at unity gain.
    const auto noise = gvn::test::uniformNoise (200, 11, 9.0f);
    input.insert (input.end(), noise.begin(), noise.end());
    // The lengths cover an empty call, a tail alone (3), one group of four alone (4), and three
    // groups plus one sample (13). The negative gain swaps the ends.
    for (const float gain : { 1.0f, 0.37f, 41.5f, -2.0f })
        for (const int length : { 0, 3, 4, 13, (int) input.size() })
        {
            // The processing is in place, so each case needs a fresh copy of the input.
            auto buffer = input;
            table.processScaled (buffer.data(), length, gain);
            for (int i = 0; i < (int) input.size(); ++i)
            {
                // Samples from `length` on must come back untouched, which catches a group of four
                // that writes past the end.
                const float expected = i < length ? table.lookup (input[(size_t) i] * gain) : input[(size_t) i];
                // Comparing bits lets a NaN match itself and tells -0 from 0, neither of which a
                // float comparison does.
                ASSERT_EQ (std::bit_cast<std::uint32_t> (buffer[(size_t) i]), std::bit_cast<std::uint32_t> (expected))
                    << "gain " << gain << ", length " << length << ", sample " << i;
            }
        }
}

TEST (MonotoneCubic, KeepsTheShapeOfItsKnots)
{
    // The last two arguments are a knot's x and the slope forced there; NaN leaves the slope to
    // the interpolant.
    const MonotoneCubic c ({ { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 0 }, { 4, 5 } }, 0.0, std::numeric_limits<double>::quiet_NaN());
    // Through every knot, no overshoot on the flat part, monotone rise between 3 and 4.
    EXPECT_EQ (c (1.0), 1.0);
    EXPECT_EQ (c (3.0), 0.0);
    for (double x = 1.0; x <= 2.0; x += 0.01)
        EXPECT_NEAR (c (x), 1.0, 1e-12) << x;
    double last = -1.0;
    for (double x = 3.0; x <= 4.0; x += 0.01)
    {
        EXPECT_GE (c (x), last);
        last = c (x);
    }
    // A forced slope at a knot.
    const MonotoneCubic f ({ { -1, -1 }, { 0, 0 }, { 1, 1 } }, 0.0, 2.0);
    // A central difference across the middle knot. The knots lie on a line of slope 1, so a result
    // of 2 can only come from the forced slope.
    EXPECT_NEAR ((f (1e-6) - f (-1e-6)) / 2e-6, 2.0, 1e-4);
}

// Every curve passes through every row that tells its shape (at that row's table point), keeps
// its implied knots, stays finite, and ends at its end rows beyond +-4.
TEST (DriveCurves, EveryTellingRowOfEveryCurve)
{
    for (int c = 0; c < numDriveCurves; ++c)
    {
        const auto& recipe = driveCurveRecipe ((DriveCurve) c);
        ShaperTable table;
        fillShaper (table, (DriveCurve) c);

        for (const auto* rows : { &recipe.tellingRows, &recipe.impliedKnots })
            for (const auto& row : *rows)
            {
                const int k = ShaperTable::indexOf (row.x);
                if (rows == &recipe.tellingRows)   // telling rows name their table point; implied knots take the nearest
                {
                    // Points lie 1/2560, about 3.9e-4, apart, so this tolerance accepts only rows
                    // that sit on a point.
                    EXPECT_NEAR (std::abs (ShaperTable::inputOf (k) - row.x), 0.0, 5e-6) << recipe.name << " row " << row.x;
                }
                EXPECT_NEAR (table.value (k), row.y, 1e-6) << recipe.name << " at x = " << row.x;
                EXPECT_NEAR (table.lookup ((float) ShaperTable::inputOf (k)), row.y, 2e-6) << recipe.name << " at x = " << row.x;
            }

        // Zero in must give exactly zero out, or the curve would add an offset to silence.
        EXPECT_EQ (table.value (ShaperTable::indexOf (0.0)), 0.0f) << recipe.name;
        EXPECT_EQ (table.lookup (7.0f), table.value (ShaperTable::numPoints - 1)) << recipe.name;
        EXPECT_EQ (table.lookup (-7.0f), table.value (0)) << recipe.name;
        for (int k = 0; k < ShaperTable::numPoints; ++k)
            ASSERT_TRUE (std::isfinite (table.value (k))) << recipe.name << " " << k;
    }
}

// The shape the descriptions name beyond the rows: slopes at 0, where the peaks and dips lie.
TEST (DriveCurves, ShapesBetweenTheRows)
{
    // One-sided difference between the point at 0 and its neighbour, times 2560 points per unit of
    // x. A rise of 0.001 over one step is a slope of 2.56.
    const auto slopeAt0 = [] (DriveCurve c, int side)
    {
        const auto& v = driveCurveValues (c);
        const int z = ShaperTable::indexOf (0.0);
        return side > 0 ? (v[(size_t) z + 1] - v[(size_t) z]) * 2560.0 : (v[(size_t) z] - v[(size_t) z - 1]) * 2560.0;
    };
    const struct { DriveCurve curve; double slope, tolerance; } slopes[] {
        { DriveCurve::bassGuy, 2.75, 0.3 },        { DriveCurve::driveSound, 5.7, 0.3 }, { DriveCurve::fullOD, 31.5, 1.0 },
        { DriveCurve::fuzzFuzz, 2.0, 0.2 },        { DriveCurve::mainTank, 38.5, 1.5 },  { DriveCurve::superDrunk, 1.3, 0.05 },
        { DriveCurve::tenderRev, 0.91, 0.02 },     { DriveCurve::voc30Normal, 1.6, 0.05 }, { DriveCurve::voc30Brilliant, 0.34, 0.01 },
        { DriveCurve::brit800Normal, 0.215, 0.005 }, { DriveCurve::brit800Lead, 1.70, 0.05 },
    };
    for (const auto& s : slopes)
        for (int side : { -1, 1 })
            EXPECT_NEAR (slopeAt0 (s.curve, side), s.slope, s.tolerance) << driveCurveRecipe (s.curve).name << " side " << side;

    // This curve has a kink at 0, with a different slope on each side, so it can't share the
    // symmetric table above.
    EXPECT_NEAR (slopeAt0 (DriveCurve::hammerMetal, 1), 8.1, 0.05);
    EXPECT_NEAR (slopeAt0 (DriveCurve::hammerMetal, -1), 14.0, 0.05);

    // Extremes stay where the rows put them: no interpolant overshoot beyond the named peaks.
    const auto range = [] (DriveCurve c, double from, double to)
    {
        const auto& v = driveCurveValues (c);
        float lo = 1e9f, hi = -1e9f;
        // Both end points are included, so a peak lying on `from` or `to` is still seen.
        for (int k = ShaperTable::indexOf (from); k <= ShaperTable::indexOf (to); ++k)
        {
            lo = std::min (lo, v[(size_t) k]);
            hi = std::max (hi, v[(size_t) k]);
        }
        return std::pair { lo, hi };
    };
    EXPECT_NEAR (range (DriveCurve::bigBuff, 0.0, 4.0).second, 0.2595f, 1e-4f);
    EXPECT_NEAR (range (DriveCurve::bassGuy, -4.0, -3.0).first, -0.48052f, 1e-5f);
    EXPECT_NEAR (range (DriveCurve::brit800Lead, 0.0, 4.0).second, 0.52381f, 1e-5f);
    // Starts at 0.2 because the curve climbs from 0 at x = 0; the minimum checked next would
    // otherwise be that zero.
    EXPECT_NEAR (range (DriveCurve::hammerMetal, 0.2, 4.0).second, 0.29367f, 1e-5f);
    EXPECT_GE (range (DriveCurve::hammerMetal, 0.2, 4.0).first, 0.28829f - 1e-5f);
    EXPECT_NEAR (range (DriveCurve::superDrunk, -4.0, 0.0).first, -0.14018f, 1e-5f);
    EXPECT_NEAR (range (DriveCurve::fuzzFuzz, -4.0, 0.0).first, -0.29915f, 1e-5f);
}

TEST (TonePresetTable, SegmentsBreakpointsAndClamps)
{
    // The bank is a raw pointer that has to go back through destroy. The EXPECT checks carry on
    // after a failure, so that call is still reached.
    PedalFilterBank* bank = PedalFilterBank::create();
    const auto& t = tonePreset (TonePreset::bigBuffTone);
    // configure sets the section types and which are enabled; apply, further down, moves the
    // values with the tone.
    t.configure (*bank);
    EXPECT_EQ (bank->section (0).type, PedalFilterBank::lowShelf);
    EXPECT_EQ (bank->section (1).type, PedalFilterBank::highShelf);
    EXPECT_TRUE (bank->section (3).enabled);
    EXPECT_FALSE (bank->section (4).enabled);

    // Each row checks one section at one tone. Tone 0.125 is halfway between the first two
    // breakpoints, so its values are the means of two presets: the gain is (-24.96 - 12) / 2 =
    // -18.48 dB.
    const struct { float tone; int section; double cutoff, Q, gain; } cases[] {
        { 0.5f, 0, 502, 0.575239, 0 },                      // preset 2: every gain 0 dB
        { 0.25f, 1, 3711.8, 0.602804, -12 },                // on a breakpoint: lower segment, t = 1
        { 0.75f, 0, 985.51, 0.823567, -5.2 },
        { 0.125f, 1, 0.5 * (7171.73 + 3711.8), 0.5 * (0.455204 + 0.602804), 0.5 * (-24.96 - 12) },
        { -3.0f, 0, 2400, 0.876604, 4 },                    // outside 0 .. 1: clamped
        { 7.0f, 3, 823.601, 2.61295, -1.44 },
        { std::numeric_limits<float>::quiet_NaN(), 2, 683.589, 1.49002, 0.8 },
    };
    for (const auto& c : cases)
    {
        t.apply (*bank, c.tone);
        EXPECT_NEAR (bank->section (c.section).cutoff, c.cutoff, 1e-6) << c.tone;
        EXPECT_NEAR (bank->section (c.section).Q, c.Q, 1e-9) << c.tone;
        EXPECT_NEAR (bank->section (c.section).gain, c.gain, 1e-9) << c.tone;
        // Section 6 keeps its cutoff at every tone tried.
        EXPECT_EQ (bank->section (6).cutoff, 1500.0) << c.tone;
    }

    // Equal breakpoints take the midpoint of their presets.
    TonePresetTable flat = t;
    // The first segment now has zero width, where dividing by the width would give 0 / 0. The
    // expected gain is the mean of 4.0 and 3.6, which is 3.8.
    flat.breakpoints = { 0.5, 0.5, 0.6, 0.8, 1.0 };
    flat.apply (*bank, 0.5f);
    EXPECT_NEAR (bank->section (0).gain, 0.5 * (4.0 + 3.6), 1e-9);
    PedalFilterBank::destroy (bank);

    // The MainTank records use breakpoints at 0.33 and 0.83.
    EXPECT_EQ (tonePreset (TonePreset::mainTankHigh).breakpoints[1], 0.33);
    EXPECT_EQ (tonePreset (TonePreset::mainTankLow).breakpoints[3], 0.83);
}
