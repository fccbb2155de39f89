#pragma once

#include "DynaCommon.h"

// The two tables that the plug-in construction (the effects-only plug-in's too) copies startup
// values out of: the resonance and tail layers with palm-mute damping and the output-stage
// settings, and the engine's humanisation, speed and alternator gaps with the strum rows.

/** Resonance layer, tail layer, palm-mute damping and startup settings of the sampler's output
    stage. */
struct DynaOtherData
{
    /** The seventeen output-stage settings, all 0. Positions 1, 2, 6, 7, 11, 12, 16 and 17
        (counted from 1) are signed integers, the others floats. */
    struct OutputStageSettings
    {
        std::array<std::int32_t, 8> integers {};   ///< positions 1, 2, 6, 7, 11, 12, 16, 17
        std::array<float, 9> floats {};            ///< positions 3, 4, 5, 8, 9, 10, 13, 14, 15

        /** True when position `p` (1 to 17) holds an integer. */
        static constexpr bool isIntegerPosition (int p) noexcept { return p % 5 == 1 || p % 5 == 2; }
    };

    OutputStageSettings outputStageSettings {};
    std::array<float, 3> resonanceLevelDb { -100.0f, -39.931f, 0.0f };   ///< at "resonance" 0, 0.5 and 1
    float legatoSlideGainDb = 0.0f;
    std::array<float, 2> tailStartFraction { 0.133f, 0.133f };   ///< at fret 0 and fret 24, of the main sample's length
    float tailStartExponent = 2.358f;                            ///< exponent of fret / 24 between the two
    float tailGainDb = -2.837f;
    float tailFadeFrames = 26549.0f;   ///< truncated to an integer by its reader
    float tailFadeExponent = 0.742f;
    float mutedReleaseSwitch = 1.0f;   ///< a muted pluck keeps its release sample when at least 0.3
    float filterSwitch = 0.0f;         ///< above 0.2: muted plucks bypass the darkening and tone filters
    float darkenDelayScaleMs = 291.1f;
    float darkenTimeMs = 465.7f;
    std::array<float, 2> darkenCutoffMultiple { 4.985f, 4.933f };   ///< at pressure 0 and 1
    std::array<float, 2> toneCutoffMultiple { 6.29f, 25.694f };     ///< at pressure 0 and 1
    std::array<float, 3> pressureExponent { 0.421f, 1.314f, 0.757f }; ///< speed, velocity, muting
    float cutoffJitter = 0.208f;
    float darkenJitter = 0.13f;
    float skipPerSemitone = 0.038f;   ///< x 4000 frames of start position per semitone of shift

    static constexpr const DynaOtherData& getInstance() noexcept { return dyna::instanceOf<DynaOtherData>; }
};

/** Engine timing and strum rows. */
struct DynaStrummingData
{
    /** One strum row: length jitter in milliseconds, timing exponent, exponent spread. */
    struct StrumRow
    {
        float lengthJitterMs = 0.0f;
        float timingExponent = 0.0f;
        float exponentSpread = 0.0f;
    };

    /** The rows of strumRows. */
    enum StrumKind { normalStrum = 0, mutedStrum = 1, chordMappingStrum = 2 };

    /** Alternator gaps: single notes, chords, chord mapping. */
    enum AlternatorKind { singleNoteAlternator = 0, chordAlternator = 1, chordMappingAlternator = 2 };

    /** Random delay range after the previous note, before it, and the least distance between the
        two guitars' times. */
    std::array<float, 3> humanizeTimesMs { 0.179f, 0.0f, 3.726f };
    float fastGapMs = 192.965f;   ///< a package following the previous one within this counts as fast
    std::array<float, 3> alternatorGapMs { 250.575f, 124.904f, 259.77f };
    std::array<StrumRow, 3> strumRows { { { 3.522f, 0.505f, 0.165f }, { 2.687f, 0.987f, 0.254f }, { 1.863f, 1.0f, 0.131f } } };
    float strumNoiseGainDb = -9.942f;
    float pickNoiseGainDb = -2.589f;

    static constexpr const DynaStrummingData& getInstance() noexcept { return dyna::instanceOf<DynaStrummingData>; }
};
