/*
 * Pins the values of the constant shaping tables and of the functions that read them. Tables come
 * from getInstance and are compared with literals or with the smaller source rows in dyna::perf,
 * while the functions are probed at end points, middle values and inputs outside the normal range.
 * For the large timing tables, counts of non-zero entries and equal-step checks replace a full
 * listing, so a lost or stray entry still shows. Strings count from 1, which is why index 0 of
 * by-string tables gets checks of its own.
 */
#include "dyna/DynaShaping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The tables are constant data: these hold at compile time.
static_assert (DynaAttackData::getInstance().attackCutDb == 15.696f);
static_assert (DynaPerfData::getInstance().classTiming[17][7][2] == 1307.0f);
static_assert (DynaPerfData::getInstance().glideTable[1][25][0] == 4154.92f);
static_assert (DynaStrummingData::getInstance().strumRows[DynaStrummingData::chordMappingStrum].timingExponent == 1.0f);
// Also proves that the function itself can run in a constant expression, not just that the table
// can be read in one.
static_assert (dyna::attackAccentChangeDb (0.5f) == 0.0f);

constexpr int strings[] = { 1, 2, 3, 4, 5, 6, 7 };

TEST (DynaTables, TensionAddsEachValueAtOneSubtractsItAtZeroAndLeavesTheMiddleAlone)
{
    const auto& table = DynaTensionData::getInstance();
    for (int s : strings)
    {
        // The middle position is compared exactly, not within a tolerance: a control left at 0.5
        // must add nothing at all to the bands or the accent.
        const auto middle = dyna::tensionChange (s, 0.5f);
        const auto full = dyna::tensionChange (s, 1.0f);
        const auto none = dyna::tensionChange (s, 0.0f);
        for (size_t band = 0; band < 16; ++band)
        {
            EXPECT_EQ (middle.eqDb[band], 0.0f);
            EXPECT_FLOAT_EQ (full.eqDb[band], table.tensionEqDb[(size_t) s][band]);
            EXPECT_FLOAT_EQ (none.eqDb[band], -table.tensionEqDb[(size_t) s][band]);
        }
        EXPECT_FLOAT_EQ (full.accentDb, table.tensionAccentDb[(size_t) s]);
        EXPECT_FLOAT_EQ (none.accentDb, -table.tensionAccentDb[(size_t) s]);
        EXPECT_EQ (middle.accentDb, 0.0f);
    }
    EXPECT_FLOAT_EQ (dyna::tensionChange (5, 1.0f).accentDb, -0.662f);
    // The sign flips at zero: the table holds 3.0 dB for this band of string 7, so a control of 0
    // gives -3.0.
    EXPECT_FLOAT_EQ (dyna::tensionChange (7, 0.0f).eqDb[1], -3.0f);
    EXPECT_EQ (dyna::tensionChange (0, 1.0f).eqDb[1], 0.0f);   // no string 0
}

TEST (DynaTables, AttackVolumeAndResonancePoints)
{
    // Both curves are two straight pieces that meet at 0.5. For the attack, 0.25 gives half of
    // -15.696 and 0.75 half of 8.14. For the resonance, 0.25 lies halfway from -100 to -39.931.
    // The 0.005 case shows the silent threshold: the straight line would give about -99.4, but the
    // result must stay at -100.
    struct Case { float control; float attackDb; float resonanceDb; };
    for (const auto& c : { Case { 0.0f, -15.696f, -100.0f }, Case { 0.005f, -15.539f, -100.0f },
                           Case { 0.25f, -7.848f, -69.9655f }, Case { 0.5f, 0.0f, -39.931f },
                           Case { 0.75f, 4.07f, -19.9655f }, Case { 1.0f, 8.14f, 0.0f } })
    {
        EXPECT_NEAR (dyna::attackAccentChangeDb (c.control), c.attackDb, 1.0e-4f) << c.control;
        EXPECT_NEAR (dyna::resonanceLayerGainDb (c.control), c.resonanceDb, 1.0e-3f) << c.control;
    }
    // Just above the silent threshold the layer starts near -100 dB and rises.
    EXPECT_GT (dyna::resonanceLayerGainDb (0.02f), -100.0f);
    // Half the control range covers 60.069 dB, so 0.02 is 0.04 of the way up: about -97.6 dB.
    EXPECT_NEAR (dyna::resonanceLayerGainDb (0.02f), -100.0f + 60.069f * 0.04f, 1.0e-3f);
}

TEST (DynaTables, FilterBankFretIncrementsApplyFromFretOneOnStringSevenOnly)
{
    const std::array<float, 16> string7 { 0, -0.7f, 0, -0.7f, 0.2f, 0.3f, 0, -0.6f, 0, 0, 0, 0.4f, 0, 0, 0, 0 };
    for (int band = 0; band < 16; ++band)
    {
        EXPECT_EQ (dyna::bankGainDb (7, 0, band), 0.0f);
        EXPECT_EQ (dyna::bankGainDb (7, -1, band), 0.0f);
        // The increment does not grow with the fret, and fret 30 shows that it still applies
        // beyond fret 24.
        for (int fret : { 1, 12, 24, 30 })
            EXPECT_FLOAT_EQ (dyna::bankGainDb (7, fret, band), string7[(size_t) band]);
        for (int s = 1; s <= 6; ++s)
            EXPECT_EQ (dyna::bankGainDb (s, 24, band), 0.0f);
    }
}

TEST (DynaTables, MutedReleaseFadeOutGrowsWithFastPlaying)
{
    // The result is 33.333 / (1 + x), with x held between 0 and 173.853. That is why 999999 gives
    // the same value as 173.853, about 0.19, and -5 the same as 0.
    EXPECT_NEAR (dyna::releaseFadeOutSpeedMs (false, 0.0f), 33.333f, 1.0e-4f);
    EXPECT_NEAR (dyna::releaseFadeOutSpeedMs (false, 173.853f), 33.333f / 174.853f, 1.0e-4f);
    EXPECT_NEAR (dyna::releaseFadeOutSpeedMs (false, 999999.0f), 33.333f / 174.853f, 1.0e-4f);
    EXPECT_NEAR (dyna::releaseFadeOutSpeedMs (false, -5.0f), 33.333f, 1.0e-4f);
    // With the flag set, the result is exactly zero even at the input that otherwise gives the
    // largest value.
    EXPECT_EQ (dyna::releaseFadeOutSpeedMs (true, 0.0f), 0.0f);
}

TEST (DynaTables, ByStringEntryZeroIsUnusedExceptTheCommonUpStrokeEntries)
{
    const auto& vib = DynaVibData::getInstance();
    const auto& out = DynaOutputsData::getInstance();
    const auto& tension = DynaTensionData::getInstance();
    const auto& random = DynaRandomData::getInstance();
    // Pointers let the loop visit the tables in place. They must all have the same array type, or
    // the list would not compile.
    for (const auto* row : { &vib.speedRiseMs, &vib.depthRiseMs, &vib.speedDelayMs, &vib.depthDelayMs, &vib.rangeSemitones,
                             &out.openStringGainDb, &out.mutedStringGainDb, &tension.tensionAccentDb,
                             &random.stringScale.open, &random.stringScale.muted })
        EXPECT_EQ ((*row)[0], 0.0f);
    for (float v : tension.tensionEqDb[0])
        EXPECT_EQ (v, 0.0f);

    const auto& up = DynaUpDnData::getInstance();
    // Here index 0 carries real values, so code that clears or skips entry 0 as unused would lose
    // them.
    EXPECT_FLOAT_EQ (up.upEqDb.open[0][0], 1.6f);
    EXPECT_FLOAT_EQ (up.upAccentDb.muted[0], 0.617f);
    EXPECT_FLOAT_EQ (up.upGainDb.open[7], -0.41f);
}

TEST (DynaTables, ClassTimingHoldsOnlyTheTunedEntries)
{
    const auto& perf = DynaPerfData::getInstance();
    // Counts the whole table, so a value written to the wrong class, string or entry is caught
    // even where no literal below looks.
    int nonZero = 0;
    for (const auto& byString : perf.classTiming)
        for (const auto& entries : byString)
            for (float v : entries)
                nonZero += v != 0.0f ? 1 : 0;

    // Bases of 13 classes (zeros among them left out) and four fret entries of class 17.
    int tunedBases = 0;
    for (const auto& row : dyna::perf::classTimingBases)
        for (float v : row.base)
            tunedBases += v != 0.0f ? 1 : 0;
    EXPECT_EQ (nonZero, tunedBases + 4);

    EXPECT_FLOAT_EQ (perf.classTiming[14][4][25], -2617.9f);
    EXPECT_FLOAT_EQ (perf.classTiming[17][7][1], -451.6f);
    EXPECT_FLOAT_EQ (perf.classTiming[17][7][4], -914.3f);
    // The entry just past the tuned ones must still be zero.
    EXPECT_EQ (perf.classTiming[17][7][5], 0.0f);
    EXPECT_FLOAT_EQ (perf.releaseCrossfadeMs[17], 113.613f);
    EXPECT_FLOAT_EQ (perf.classGainDb[31], -11.681f);
}

TEST (DynaTables, GlideTableKeepsTheMeasuredRowsAndInterpolatesTheRestSmoothly)
{
    const auto& glide = DynaPerfData::getInstance().glideTable;

    for (size_t c = 0; c < 10; ++c)
    {
        EXPECT_EQ (glide[1][0][c], dyna::perf::glideString1Fret0[c]);
        EXPECT_EQ (glide[1][12][c], dyna::perf::glideString1Fret12[c]);
        EXPECT_EQ (glide[1][24][c], 0.0f);
        // Row 25 holds the base row, after the fret rows 0 to 24. The source array has no string
        // 0, hence the s - 1.
        for (int s = 1; s <= 7; ++s)
            EXPECT_EQ (glide[(size_t) s][25][c], dyna::perf::glideBaseRows[(size_t) s - 1][c]);

        // Between measured rows every step is the same size: no jumps along the neck.
        for (int s = 1; s <= 7; ++s)
            for (int fret = 1; fret < 24; ++fret)
            {
                const auto& rows = glide[(size_t) s];
                const float before = rows[(size_t) fret][c] - rows[(size_t) fret - 1][c];
                const float after = rows[(size_t) fret + 1][c] - rows[(size_t) fret][c];
                // The slope may change at fret 12, where two interpolated stretches meet, so the
                // steps on either side of it are not compared. The tolerance allows for float
                // rounding.
                if (fret != 12)
                {
                    EXPECT_NEAR (before, after, 1.0e-2f) << "string " << s << " fret " << fret << " column " << c;
                }
            }
    }

    for (int s = 0; s <= 7; ++s)
    {
        int nonZero = 0;
        for (const auto& row : glide[(size_t) s])
            for (float v : row)
                nonZero += v != 0.0f ? 1 : 0;
        if (s == 0)
            EXPECT_EQ (nonZero, 0);
        else
        {
            EXPECT_GE (nonZero, 130) << s;
            EXPECT_LE (nonZero, 215) << s;
        }
    }

    // Glide timing is the negated sum of fret row and base row: string 1, fret 0, down a semitone.
    EXPECT_FLOAT_EQ (dyna::glideTimingFrames (1, 0, -1), -(1386.09f + 4154.92f));
    // The move selects the column, and the fret row and base row are added in that column: 1486.27
    // + 3085.85 gives -4572.12.
    EXPECT_FLOAT_EQ (dyna::glideTimingFrames (1, 12, 5), -(1486.27f + 3085.85f));
    EXPECT_FLOAT_EQ (dyna::glideTimingFrames (2, 12, 4), -(glide[2][12][5] + 4014.51f));   // "any other" column
    // A string number above 7 gives zero instead of reading past the table.
    EXPECT_EQ (dyna::glideTimingFrames (8, 0, -1), 0.0f);
}
} // namespace
