#pragma once

#include "DynaHumanTables.h"
#include "DynaPerfData.h"
#include "DynaStartupTables.h"
#include "DynaVoiceTables.h"

#include <algorithm>

/** How the voice-shaping code reads the dynamics tables for a control value: small pure functions
    so that every reader indexes and scales the tuned values the same way. All of them are safe on
    the audio thread (no allocation, no lock). */
namespace dyna
{
/** What the "tension" control adds to a pluck on one string. */
struct TensionChange
{
    Bands eqDb {};
    float accentDb = 0.0f;
    float gainDb = 0.0f;
    float pitchSemitones = 0.0f;
};

/** The change of "tension" t (0 to 1) on string s (1 to 7): each value of DynaTensionData times
    2 (t - 0.5), so 0.5 changes nothing, 1 adds each value once and 0 subtracts it. A string
    outside 1 to 7 gets no change. */
constexpr TensionChange tensionChange (int string, float tension) noexcept
{
    TensionChange change;
    if (string < 1 || string > 7)
        return change;

    const auto& table = DynaTensionData::getInstance();
    const float y = 2.0f * (tension - 0.5f);
    for (size_t i = 0; i < change.eqDb.size(); ++i)
        change.eqDb[i] = y * table.tensionEqDb[(size_t) string][i];
    change.accentDb = y * table.tensionAccentDb[(size_t) string];
    change.gainDb = y * table.tensionGainDb[(size_t) string];
    change.pitchSemitones = y * table.tensionPitchSemitones[(size_t) string];
    return change;
}

/** The accent change of "attack vol" v (0 to 1): a = 2 (v - 0.5) times the boost when a > 0, else
    times the cut: -15.696 dB at 0, none at 0.5, +8.14 dB at 1. */
constexpr float attackAccentChangeDb (float attackVolume) noexcept
{
    const auto& table = DynaAttackData::getInstance();
    const float a = 2.0f * (attackVolume - 0.5f);
    return a * (a > 0.0f ? table.attackBoostDb : table.attackCutDb);
}

/** The resonance layer's gain for "resonance" x: -100 dB (silent) at or below 0.01, then linear
    from the 0 point to the 0.5 point and on to the 1 point. */
constexpr float resonanceLayerGainDb (float resonance) noexcept
{
    const auto& p = DynaOtherData::getInstance().resonanceLevelDb;
    if (resonance >= 0.5f)
        return p[1] + (p[2] - p[1]) * (2.0f * resonance - 1.0f);
    if (resonance > 0.01f)
        return p[0] + (p[1] - p[0]) * 2.0f * resonance;
    return -100.0f;
}

/** The filter-bank gain of one band for a pluck on string s at fret f: the global row, the
    string's base row (25) and the fret increments of rows 0 to f. A negative fret (no fret) gets
    only the global and base rows; frets above 24 count as 24. */
constexpr float bankGainDb (int string, int fret, int band) noexcept
{
    const auto& table = DynaFixedData::getInstance();
    if (band < 0 || band >= 16)
        return 0.0f;

    float sum = table.bankGainGlobalDb[(size_t) band];
    if (string < 1 || string > 7)
        return sum;

    const auto& rows = table.bankGainByFretDb[(size_t) string];
    sum += rows[perf::baseEntry][(size_t) band];
    for (int f = 0; f <= std::min (fret, 24); ++f)
        sum += rows[(size_t) f][(size_t) band];
    return sum;
}

/** The glide-table column of a glide interval in semitones: -1, -2, -3, -5, -7 give 0 to 4,
    +2, +3, +5, +7 give 6 to 9, any other interval 5. */
constexpr int glideColumn (int interval) noexcept
{
    switch (interval)
    {
        case -1: return 0;
        case -2: return 1;
        case -3: return 2;
        case -5: return 3;
        case -7: return 4;
        case 2:  return 6;
        case 3:  return 7;
        case 5:  return 8;
        case 7:  return 9;
        default: return 5;
    }
}

/** A glide's timing value in frames at 48000 Hz on string s (1 to 7) at fret f (0 to 24): the
    negated sum of the fret row and the string's base row. Positive skips that many frames of the
    sample, negative delays the voice. 0 outside the table. */
constexpr float glideTimingFrames (int string, int fret, int interval) noexcept
{
    if (string < 1 || string > 7 || fret < 0 || fret > 24)
        return 0.0f;

    const auto& rows = DynaPerfData::getInstance().glideTable[(size_t) string];
    const auto column = (size_t) glideColumn (interval);
    return -(rows[(size_t) fret][column] + rows[perf::baseEntry][column]);
}

/** The speed factor K = 1 - min(max(G, 0), T) / (T + 1) of a time G in milliseconds since the
    previous note, over a speed range T: 1 at G = 0, falling to 1 / (T + 1) from G = T on. */
constexpr float speedFactor (float sinceLastMs, float rangeMs) noexcept
{
    return 1.0f - std::min (std::max (sinceLastMs, 0.0f), rangeMs) / (rangeMs + 1.0f);
}

/** What fast playing adds to a release's fade-out, in milliseconds, for the next pluck's time G
    since its previous note (999999 when there is no next pluck). */
constexpr float releaseFadeOutSpeedMs (bool isOpen, float sinceLastMs) noexcept
{
    const auto& table = DynaSpeedData::getInstance();
    return speedFactor (sinceLastMs, table.speedRangeMs.pick (isOpen)) * table.releaseFadeOutSpeedMs.pick (isOpen);
}
} // namespace dyna
