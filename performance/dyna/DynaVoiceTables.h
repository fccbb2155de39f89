#pragma once

#include "DynaCommon.h"

// Tuned constants that shape a pluck's voice: attack range, chord second velocity, the fixed
// filter-bank and equaliser layout, envelope times, pitch-bend tracking, velocity amount, vibrato
// and output levels. Levels in dB, times in milliseconds. See DynaCommon.h for the storage rules.

/** The range of the "attack vol" control. */
struct DynaAttackData
{
    float attackCutDb = 15.696f;   ///< taken from the accent at "attack vol" 0
    float attackBoostDb = 8.14f;   ///< added to the accent at "attack vol" 1

    static constexpr const DynaAttackData& getInstance() noexcept { return dyna::instanceOf<DynaAttackData>; }
};

/** The chord second-velocity step. */
struct DynaChordSecVelData
{
    /** Two rows of eight equaliser gains, the muted row first; the chosen row replaces the first
        eight equaliser gains. */
    struct EqRows
    {
        std::array<float, 8> muted {};
        std::array<float, 8> open {};

        /** The open row when `isOpen`, else the muted one. */
        constexpr const std::array<float, 8>& pick (bool isOpen) const noexcept { return isOpen ? open : muted; }
    };

    EqRows chordEqGainDb {};

    /** Replaces the filter-bank gains. */
    dyna::OpenMuted<dyna::Bands> chordBankGainDb {
        { -1.5f, 0.0f, -0.7f, -0.4f, 1.3f, 2.3f, -0.3f, 2.3f, 1.4f, 1.9f, -3.6f, -4.4f, -0.4f, 0.3f, 0.3f, -1.6f },
        { -2.1f, -0.7f, 0.1f, 0.2f, 0.5f, -1.1f, -0.1f, -2.5f, -2.7f, -2.4f, -2.7f, -2.4f, 0.1f, -1.5f, -3.1f, -1.2f } };

    dyna::OpenMuted<float> chordAccentDb { 1.918f, 2.359f };   ///< added to the accent
    dyna::OpenMuted<float> chordGainDb { -4.212f, -0.907f };   ///< added to the gain

    static constexpr const DynaChordSecVelData& getInstance() noexcept { return dyna::instanceOf<DynaChordSecVelData>; }
};

namespace dyna::fixed
{
/** The filter-bank fret rows: all 0 but string 7, row 1. */
constexpr std::array<std::array<dyna::Bands, 26>, 8> makeBankGainByFret() noexcept
{
    std::array<std::array<dyna::Bands, 26>, 8> rows {};
    auto& string7fret1 = rows[7][1];
    string7fret1[1] = -0.7f;
    string7fret1[3] = -0.7f;
    string7fret1[4] = 0.2f;
    string7fret1[5] = 0.3f;
    string7fret1[7] = -0.6f;
    string7fret1[11] = 0.4f;
    return rows;
}
} // namespace dyna::fixed

/** The voice's filter-bank and equaliser layout. Every Q is raised to 0.2 when at most 0.2 and
    every frequency to 30 Hz when below, by the code that reads this table. */
struct DynaFixedData
{
    /** Rows 0 to 24 of a string are increments per fret, row 25 the string's base row. */
    using FretRows = std::array<dyna::Bands, 26>;

    /** Base frequencies of filter-bank bands 12 to 15 (bands 0 to 11 sit on harmonics 1 to 12). */
    std::array<float, 4> bodyResonanceHz { 221.0f, 622.8f, 1502.6f, 3531.7f };

    dyna::Bands bankQ { 4.5f, 4.0f, 3.9f, 2.6f, 2.3f, 2.3f, 2.1f, 2.0f, 1.5f, 1.2f, 0.9f, 0.7f, 12.4f, 9.5f, 8.0f, 3.0f };

    dyna::Bands bankGainGlobalDb {};   ///< added for every pluck

    /** By string: a pluck at fret f gets row 25 plus rows 0 to f. */
    std::array<FretRows, 8> bankGainByFretDb = dyna::fixed::makeBankGainByFret();

    /** The filter's frequency when its harmonic number is 0. */
    std::array<float, 8> eqFixedHz { 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 4727.84f };

    /** The filter sits on this multiple of the fundamental (0: at eqFixedHz). */
    std::array<std::int32_t, 8> eqHarmonic { 1, 2, 3, 5, 9, 11, 14, 0 };

    std::array<float, 8> eqQ { 2.041f, 3.082f, 2.899f, 1.393f, 2.041f, 1.217f, 1.295f, 1.0f };

    std::array<float, 8> eqGainDb {};   ///< added to the equaliser gains

    static constexpr const DynaFixedData& getInstance() noexcept { return dyna::instanceOf<DynaFixedData>; }
};

/** Resonator width and envelope times. */
struct DynaMSData
{
    /** An accent hold and decay time. */
    struct AccentTimes
    {
        float accentHoldMs = 0.0f;
        float accentDecayMs = 0.0f;
    };

    /** A glide delay and glide time. */
    struct GlideTimes
    {
        float glideDelayMs = 0.0f;
        float glideMs = 0.0f;
    };

    float resonatorWidth = 7.424f;   ///< becomes the resonator Q
    dyna::OpenMuted<AccentTimes> accentTimesMs { { 31.937f, 56.544f }, { 115.263f, 117.632f } };
    dyna::OpenMuted<GlideTimes> glideTimesMs { { 106.579f, 77.368f }, { 105.789f, 78.947f } };

    static constexpr const DynaMSData& getInstance() noexcept { return dyna::instanceOf<DynaMSData>; }
};

/** Level per string and per articulation kind. */
struct DynaOutputsData
{
    dyna::ByString openStringGainDb = dyna::strings (-10.959f, -9.863f, -8.493f, -7.397f, -3.836f, -0.548f, -4.658f);
    dyna::ByString mutedStringGainDb = dyna::strings (-4.932f, -3.562f, -2.466f, 1.918f, 4.384f, 5.753f, 5.479f);
    float mutedGainDb = -15.594f;
    float openGainDb = 0.773f;
    float pickNoiseGainDb = -15.982f;   ///< pick-noise articulations
    float resonatorOnlySwitch = 0.0f;   ///< the voice plays its resonator only when above 0.5

    static constexpr const DynaOutputsData& getInstance() noexcept { return dyna::instanceOf<DynaOutputsData>; }
};

/** Resonator tracking. */
struct DynaPitchbendData
{
    std::array<float, 4> resonatorTrackingDb { 2.667f, -10.248f, 1.856f, -8.444f };
    std::array<float, 4> pinchResonatorTrackingDb {};   ///< pinch-harmonic articulations

    static constexpr const DynaPitchbendData& getInstance() noexcept { return dyna::instanceOf<DynaPitchbendData>; }
};

/** The pluck's velocity amount: the lower rows act for amounts 0 to 0.5, the upper ones above 0.5
    up to 1. */
struct DynaVelData
{
    std::array<float, 12> lowerEqDb { 0.0f, 2.6f, 2.3f, -4.9f, -3.0f, -1.8f, -2.7f, -1.6f, 0.0f, 0.0f, 0.0f, 0.0f };
    float lowerAccentDb = -1.5f;
    float lowerGainDb = -4.2f;
    std::array<float, 12> upperEqDb { 0.0f, -3.5f, 2.8f, 3.5f, 2.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float upperAccentDb = 2.1f;
    float upperGainDb = 0.1f;

    static constexpr const DynaVelData& getInstance() noexcept { return dyna::instanceOf<DynaVelData>; }
};

/** Vibrato envelope per string (the same for strings 1 to 7). */
struct DynaVibData
{
    dyna::ByString speedRiseMs = dyna::sameForEveryString (104.75f);
    dyna::ByString depthRiseMs = dyna::sameForEveryString (311.815f);
    dyna::ByString speedDelayMs = dyna::sameForEveryString (212.546f);
    dyna::ByString depthDelayMs = dyna::sameForEveryString (143.118f);
    /** Vibrato range = ((95 - note) / 95 x 0.77 + 0.23) x this. */
    dyna::ByString rangeSemitones = dyna::sameForEveryString (2.646f);

    static constexpr const DynaVibData& getInstance() noexcept { return dyna::instanceOf<DynaVibData>; }
};
