#pragma once

#include "DynaCommon.h"

namespace dyna::perf
{
inline constexpr int numClasses = 33;        ///< attack classes and release types 0 to 32
inline constexpr int numFretEntries = 26;    ///< frets 0 to 24 and the string's base at 25
inline constexpr int baseEntry = 25;         ///< the entry that holds a string's base value
inline constexpr int numGlideColumns = 10;   ///< glide intervals -1, -2, -3, -5, -7, other, +2, +3, +5, +7

using FretEntries = std::array<float, numFretEntries>;
using ByClass = std::array<float, numClasses>;
using GlideRow = std::array<float, numGlideColumns>;
using GlideString = std::array<GlideRow, numFretEntries>;

/** One row of the per-class table: attack-class gain and fade-in, then the release type's start,
    fade delay, fade-out and cross-fade. */
struct ClassRow
{
    float gainDb, fadeInMs, releaseStartFrames, releaseFadeDelayMs, releaseFadeOutMs, releaseCrossfadeMs;
};

// clang-format off
inline constexpr std::array<ClassRow, numClasses> classRows { {
    /*  0 */ { -2.382f, 17.027f, 54.563f,  0.0f,    24.459f,  11.289f },
    /*  1 */ {  0.0f,    0.0f,    0.0f,   29.021f,  41.717f,  27.207f },
    /*  2 */ {  0.0f,   25.381f,  0.0f,    0.0f,    60.997f,  32.646f },
    /*  3 */ {  0.0f,   27.016f, 11.341f,  0.0f,    59.541f,  30.846f },
    /*  4 */ {  0.0f,   11.238f,  0.0f,    0.0f,    88.193f,  44.097f },
    /*  5 */ { -9.042f, 22.569f,  0.0f,    0.0f,    29.295f,  16.644f },
    /*  6 */ { -7.583f, 33.514f,  0.0f,    0.0f,    59.656f,  36.982f },
    /*  7 */ { -12.0f,  26.008f,  0.0f,   18.145f,  23.504f,  12.696f },
    /*  8 */ {  3.481f,  0.635f,  0.0f,    0.0f,   318.314f,  62.745f },
    /*  9 */ {  0.0f,    5.869f,  0.0f,    0.0f,    47.009f,  20.513f },
    /* 10 */ {  0.0f,    0.162f,  0.0f,    0.0f,   123.616f,  24.184f },
    /* 11 */ {  0.0f,    4.29f,   0.0f,    0.0f,    22.222f,   9.402f },
    /* 12 */ {  0.0f,    0.074f, 32.134f,  0.0f,    55.27f,   23.134f },
    /* 13 */ {  0.0f,    4.601f,  0.0f,    0.0f,    75.087f,  32.986f },
    /* 14 */ {  0.0f,    0.513f,  0.0f,    3.413f,  26.08f,   16.393f },
    /* 15 */ {  0.0f,    9.403f,  0.0f,    0.0f,    29.061f,  17.139f },
    /* 16 */ {  0.0f,    5.522f,  0.0f,    0.0f,    26.119f,  13.906f },
    /* 17 */ {  4.484f,  6.597f,  0.0f,    0.0f,    56.021f, 113.613f },
    /* 18 */ {  0.188f,  0.0f,    0.0f,    0.0f,   274.422f,  75.49f  },
    /* 19 */ { -5.935f,  0.0f,    0.0f,    0.0f,    10.732f,   0.0f   },
    /* 20 */ {  0.0f,    0.251f,  0.643f,  0.0f,    84.19f,   38.694f },
    /* 21 */ {  0.0f,    0.044f, 21.851f,  0.0f,    97.686f,  42.926f },
    /* 22 */ {  0.0f,    0.074f,  0.0f,    0.0f,    89.974f,  46.554f },
    /* 23 */ {  0.0f,    6.046f,  0.0f,    0.0f,     0.0f,     0.0f   },
    /* 24 */ {  0.0f,    4.757f,  0.0f,    0.0f,     0.0f,     0.0f   },
    /* 25 */ { -0.011f, 16.745f, 54.092f,  0.0f,    23.048f,  12.7f   },
    /* 26 */ {  0.0f,    4.502f, 50.771f,  0.0f,    43.702f,  26.992f },
    /* 27 */ { -12.0f,   6.552f,  0.0f,   12.601f,  22.177f,  13.906f },
    /* 28 */ {  4.919f,  5.18f,   0.0f,    0.0f,    32.044f,  18.742f },
    /* 29 */ { -11.71f, 20.798f,  0.0f,   15.121f,  18.939f,  24.621f },
    /* 30 */ {  6.776f,  6.806f,  0.0f,    0.0f,    46.597f,  27.811f },
    /* 31 */ { -11.681f, 30.351f, 0.0f,   13.609f,  17.677f,  23.359f },
    /* 32 */ {  6.979f,  5.53f,   0.0f,    0.0f,    33.296f,  22.37f  },
} };

/** The attack classes whose class timing has a non-zero base, with the base of strings 1 to 7. */
struct ClassBase
{
    int attackClass;
    std::array<float, 7> base;
};

inline constexpr std::array<ClassBase, 13> classTimingBases { {
    {  2, {     4.7f,     17.0f,      2.4f,     -6.7f,    -29.6f,    -44.8f,    -43.3f } },
    {  7, {  -124.8f,   -209.8f,   -370.8f,   -439.5f,   -544.1f,   -277.8f,   -489.9f } },
    { 12, {     0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      0.7f } },
    { 14, {  -508.7f,   -740.8f,   -464.0f,  -2617.9f,  -2524.9f,  -2114.8f,  -2075.9f } },
    { 17, {  -688.2f,      0.0f,   -398.0f,   -533.6f,  -2787.8f,  -3368.9f,  -2761.9f } },
    { 25, {     0.0f,   -247.2f,      0.0f,      0.0f,      0.0f,      0.0f,      0.0f } },
    { 26, {     0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      0.0f,     -1.5f } },
    { 27, { -1669.5f,   -218.7f,  -1897.9f,   -775.1f,   -602.3f,   -602.3f,   -793.2f } },
    { 28, {  -277.4f,   -228.0f,   -490.9f,  -2279.5f,  -3138.6f,  -2866.2f,  -2813.7f } },
    { 29, { -1562.7f,  -1332.0f,  -1397.2f,  -1999.2f,  -1205.6f,   -948.1f,  -1134.3f } },
    { 30, {     0.0f,      0.0f,      0.0f,  -3863.9f,  -3428.2f,  -3641.6f,  -2973.1f } },
    { 31, { -1460.8f,   -803.1f,  -1146.0f,  -1226.0f,  -1668.6f,   -793.2f,  -1066.0f } },
    { 32, { -1389.2f,      0.0f,      0.0f,  -2973.1f,  -3000.3f,  -3339.5f,  -3000.3f } },
} };

/** Class 17, string 7: the only fret entries of the class timing (frets 1 to 4). */
inline constexpr std::array<float, 4> class17String7Frets { -451.6f, 1307.0f, -319.2f, -914.3f };

/** Glide base rows (entry 25) of strings 1 to 7. */
inline constexpr std::array<GlideRow, 7> glideBaseRows { {
    { 4154.92f, 3392.25f, 2327.71f, 2073.49f, 1422.05f,  4536.25f, 4726.91f, 2295.93f, 3085.85f, 1422.01f },
    { 2979.15f, 3259.98f, 2254.4f,  1054.41f,  706.167f, 4014.51f, 3704.96f, 2447.4f,  1557.44f,  822.249f },
    { 4575.57f, 3047.16f, 2292.62f, 1054.41f, 2002.42f,  4111.25f, 4130.59f, 3279.32f, 2640.87f,  865.938f },
    { 4227.33f, 3492.14f, 2582.83f, 1770.25f,  938.332f, 3782.35f, 3511.49f, 2099.15f, 1499.4f,   899.638f },
    { 3318.02f, 3434.1f,  1596.13f, 2466.75f, 1326.71f,  4498.19f, 3453.45f, 1673.52f, 1808.95f, 2629.59f },
    { 2571.03f, 3718.2f,  1770.25f, 1828.3f,  2370.01f,  3577.3f,  3124.55f, 2684.93f, 2215.24f, 2737.61f },
    { 2776.3f,  1712.21f, 1823.88f,  367.906f, 1326.71f, 4362.76f, 2834.34f, 1964.78f, 2273.28f, 1279.05f },
} };

/** The two measured fret rows of string 1 (frets 0 and 12). */
inline constexpr GlideRow glideString1Fret0 { 1386.09f, -687.585f, 512.96f, -731.242f, -2021.98f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
inline constexpr GlideRow glideString1Fret12 { 0.0f, 0.0f, -381.992f, -1233.29f, -593.407f, 272.851f, -731.242f, 0.0f, 1486.27f, 0.0f };
// clang-format on

/** One column of classRows as a by-class array. */
constexpr ByClass classColumn (float ClassRow::*field) noexcept
{
    ByClass column {};
    for (int i = 0; i < numClasses; ++i)
        column[(size_t) i] = classRows[(size_t) i].*field;
    return column;
}

/** The class timing table: by class, by string, frets 0 to 24 and the base at 25. */
constexpr std::array<std::array<FretEntries, 8>, numClasses> makeClassTiming() noexcept
{
    std::array<std::array<FretEntries, 8>, numClasses> timing {};
    for (const auto& row : classTimingBases)
        for (int s = 1; s <= 7; ++s)
            timing[(size_t) row.attackClass][(size_t) s][baseEntry] = row.base[(size_t) s - 1];

    for (int fret = 1; fret <= 4; ++fret)
        timing[17][7][(size_t) fret] = class17String7Frets[(size_t) fret - 1];
    return timing;
}

/** The glide table.

    Tuning data: only the base rows and string 1's frets 0 and 12 were measured. The other fret
    rows are a smooth interpolation of those: on string 1 the increments run linearly from the
    fret-0 row to the fret-12 row and from there linearly down to nothing at fret 24; every other
    string takes string 1's fret profile scaled, column by column, by the ratio of its own base
    row to string 1's, so a string whose glide of an interval is shorter also varies less along
    the neck. String 0 is all 0. */
constexpr std::array<GlideString, 8> makeGlideTable() noexcept
{
    GlideString profile {};
    for (int fret = 0; fret <= 24; ++fret)
    {
        for (int c = 0; c < numGlideColumns; ++c)
        {
            const float low = glideString1Fret0[(size_t) c];
            const float mid = glideString1Fret12[(size_t) c];
            const float value = fret == 12 ? mid   // the measured rows stay exact
                              : fret < 12  ? low + (mid - low) * (float) fret / 12.0f
                                           : mid * (float) (24 - fret) / 12.0f;
            profile[(size_t) fret][(size_t) c] = value;
        }
    }

    std::array<GlideString, 8> table {};
    for (int s = 1; s <= 7; ++s)
    {
        const auto& base = glideBaseRows[(size_t) s - 1];
        table[(size_t) s][baseEntry] = base;
        for (int fret = 0; fret <= 24; ++fret)
            for (int c = 0; c < numGlideColumns; ++c)
                table[(size_t) s][(size_t) fret][(size_t) c] =
                    s == 1 ? profile[(size_t) fret][(size_t) c]
                           : profile[(size_t) fret][(size_t) c] * base[(size_t) c] / glideBaseRows[0][(size_t) c];
    }
    return table;
}
} // namespace dyna::perf

/** Timing and level per articulation (attack) class and release type. Timing values are frames at
    48000 per second unless named in milliseconds. */
struct DynaPerfData
{
    /** The same-position and plain extras of one group. */
    struct Extras
    {
        float samePosition = 0.0f;
        float plain = 0.0f;
    };

    /** Start delay d x (fret / 24)^e. */
    struct FretDelay
    {
        float msAtFret24 = 0.0f;
        float exponent = 0.0f;
    };

    /** Release terms added times (fret / 24)^e. */
    struct ReleaseFretTerms
    {
        float fadeDelayMs = 0.0f;
        float fadeOutMs = 0.0f;
        float exponent = 0.0f;
    };

    /** The positions of releaseSampleGainDb. */
    enum ReleaseSampleKind { openOtherRelease = 0, openRelease1607 = 1, openRelease1606 = 2, mutedRelease = 3 };

    float legatoLeadFrames = 256.8f;
    float mutedOffsetFrames = -99.6f;   ///< truncated by its reader
    float pickNoiseOffsetFrames = 0.0f;
    float secondShiftExtraFrames = -2.2f;
    dyna::OpenMuted<Extras> extraFrames {};
    float secondShiftExtraMs = 46.0f;
    dyna::OpenMuted<Extras> extraMs {};
    float shiftFadeMs = 125.0f;
    float pickNoiseExtraFadeMs = 4.5f;
    float plainExtraFadeMs = 0.0f;

    /** By string, frets 0 to 24 and the base row at 25, by glide column: base row plus fret row,
        negated, is the glide's timing in frames. */
    std::array<dyna::perf::GlideString, 8> glideTable = dyna::perf::makeGlideTable();

    /** By attack class, by string, frets 0 to 24 and the base at 25, in frames. */
    std::array<std::array<dyna::perf::FretEntries, 8>, dyna::perf::numClasses> classTiming = dyna::perf::makeClassTiming();

    dyna::perf::ByClass classGainDb = dyna::perf::classColumn (&dyna::perf::ClassRow::gainDb);
    dyna::perf::ByClass classFadeInMs = dyna::perf::classColumn (&dyna::perf::ClassRow::fadeInMs);
    dyna::perf::ByClass releaseStartFrames = dyna::perf::classColumn (&dyna::perf::ClassRow::releaseStartFrames);
    dyna::perf::ByClass releaseFadeDelayMs = dyna::perf::classColumn (&dyna::perf::ClassRow::releaseFadeDelayMs);
    dyna::perf::ByClass releaseFadeOutMs = dyna::perf::classColumn (&dyna::perf::ClassRow::releaseFadeOutMs);
    dyna::perf::ByClass releaseCrossfadeMs = dyna::perf::classColumn (&dyna::perf::ClassRow::releaseCrossfadeMs);

    dyna::OpenMuted<FretDelay> fretDelay { { 6.3f, 0.7f }, { 6.6f, 0.7f } };
    dyna::OpenMuted<ReleaseFretTerms> releaseFretTerms { { 2.5f, 0.0f, 0.7f }, { 2.7f, 1.7f, 0.7f } };
    std::array<dyna::ByString, 2> groupDelayFrames {};   ///< by timing group, by string
    dyna::OpenMuted<float> releaseLayerGainDb { 2.397f, -32.664f };
    std::array<float, 4> releaseSampleGainDb { -19.958f, -16.381f, -11.082f, -2.573f };
    /** Release sets other than 1603 and 1607, then those two. */
    std::array<float, 2> releasePinchGainDb { -0.495f, 0.0f };
    float noiseFadeInMs = 0.0f;
    float noiseFadeOutMs = 0.0f;
    float noiseGainDb = 0.0f;
    dyna::OpenMuted<float> legatoAdjustFrames { 0.0f, 0.0f };
    float negativeDelayOffsetFrames = 0.0f;

    static constexpr const DynaPerfData& getInstance() noexcept { return dyna::instanceOf<DynaPerfData>; }
};
