#pragma once

#include "DynaCommon.h"

// Tuned constants for what the player's hand changes: random humanisation, fast playing, the
// "tension" control and up-strokes. See DynaCommon.h for the storage rules.

/** Humanisation amounts. Every random term is scaled by R = 1 + K x speedBoost, with K the speed
    factor over speedRangeMs. */
struct DynaRandomData
{
    dyna::OpenMuted<float> accentSpreadDb { 0.443f, 0.764f };
    dyna::OpenMuted<float> gainSpreadDb { 0.358f, 0.869f };
    dyna::OpenMuted<float> pitchSpread { 0.0f, 0.013f };    ///< tenths of a semitone, on the pitch ratio
    dyna::OpenMuted<float> detuneSpread { 0.096f, 0.279f }; ///< tenths of a semitone, on the glide start factor
    dyna::OpenMuted<dyna::Bands> eqSpreadDb {
        { 0.8f, 0.9f, 0.8f, 0.9f, 1.1f, 0.5f, 1.7f, 3.1f, 3.5f, 4.0f, 4.4f, 4.7f, 1.7f, 8.6f, 7.5f, 10.4f },
        { 0.1f, 0.1f, 0.3f, 0.8f, 0.9f, 0.8f, 1.0f, 3.0f, 3.0f, 3.1f, 3.0f, 2.9f, 1.3f, 2.2f, 3.5f, 2.5f } };
    dyna::OpenMuted<dyna::ByString> stringScale { dyna::sameForEveryString (2.0f), dyna::sameForEveryString (2.0f) };
    dyna::OpenMuted<float> speedRangeMs { 152.388f, 204.24f };
    dyna::OpenMuted<float> speedBoost { 1.258f, 1.396f };
    dyna::OpenMuted<float> fadeInSpreadMs { 1.9f, 7.9f };

    static constexpr const DynaRandomData& getInstance() noexcept { return dyna::instanceOf<DynaRandomData>; }
};

/** What fast playing changes; K is the speed factor over speedRangeMs. */
struct DynaSpeedData
{
    dyna::OpenMuted<dyna::Bands> eqSpeedDb {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.5f, -0.4f, -1.7f, 0.3f, -0.6f, -0.9f, -0.8f, 0.4f, -1.8f, 0.7f, -2.0f },
        { 0.0f, 0.0f, 0.0f, -0.1f, -0.1f, -0.2f, -1.4f, -2.9f, -1.4f, -1.6f, -1.8f, -0.2f, 0.4f, -0.7f, -0.9f, -2.6f } };
    dyna::OpenMuted<float> accentSpeedDb { 0.5f, 0.0f };
    dyna::OpenMuted<float> gainSpeedDb { -0.3f, 0.3f };
    dyna::OpenMuted<float> delaySpeedMs { 0.0f, 0.0f };   ///< start delay and sample skip
    dyna::OpenMuted<float> releaseFadeDelaySpeedMs { 0.0f, 0.0f };
    dyna::OpenMuted<float> releaseFadeOutSpeedMs { 0.0f, 33.333f };
    dyna::OpenMuted<float> releaseCrossfadeSpeedMs { 0.0f, 0.0f };
    dyna::OpenMuted<float> speedRangeMs { 421.717f, 173.853f };

    static constexpr const DynaSpeedData& getInstance() noexcept { return dyna::instanceOf<DynaSpeedData>; }
};

/** The "tension" control: each value is the change at "tension" 1 (the negative change at 0). */
struct DynaTensionData
{
    std::array<dyna::Bands, 8> tensionEqDb { {
        {},
        { -1.7f, 1.9f, -0.8f, 1.5f, -1.1f, 1.7f, -0.7f, 1.4f, -0.6f, 1.6f, -0.5f, 1.9f, -0.7f, 1.5f, 0.0f, -1.5f },
        { -1.6f, 1.8f, -1.0f, 1.5f, -1.2f, 2.0f, -1.0f, 2.0f, -0.3f, 2.0f, -0.9f, 2.0f, 0.0f, 1.6f, 0.0f, -1.8f },
        { -1.9f, 1.8f, -1.1f, 1.5f, -1.9f, 1.5f, -1.6f, 1.4f, -0.7f, 1.3f, -1.3f, 1.2f, -0.6f, 1.3f, 0.0f, -2.0f },
        { -1.7f, 2.2f, -1.4f, 1.4f, -1.8f, 1.6f, -0.6f, 1.9f, -0.8f, 2.1f, -0.6f, 2.0f, -0.4f, 1.4f, 0.0f, -1.9f },
        { -1.8f, 1.9f, -2.1f, 2.0f, -2.1f, 1.8f, -1.0f, 1.8f, -1.3f, 2.0f, -1.3f, 1.8f, -0.3f, 1.3f, 0.0f, -1.9f },
        { 0.0f, 2.4f, -1.4f, 2.1f, -1.7f, 2.1f, -0.5f, 1.9f, -1.7f, 2.0f, -1.4f, 1.6f, 0.0f, 1.2f, 0.0f, -1.9f },
        { 0.0f, 3.0f, -1.1f, 2.2f, -1.5f, 2.9f, -0.3f, 1.7f, -1.5f, 1.8f, -0.8f, 1.6f, 0.8f, 1.8f, 0.0f, -1.9f },
    } };
    dyna::ByString tensionAccentDb = dyna::strings (0.0f, -0.077f, 0.077f, -0.292f, -0.662f, -0.662f, -0.446f);
    dyna::ByString tensionGainDb {};
    dyna::ByString tensionPitchSemitones {};

    static constexpr const DynaTensionData& getInstance() noexcept { return dyna::instanceOf<DynaTensionData>; }
};

namespace dyna::updn
{
/** The up-stroke equaliser rows: entry 0 common, then strings 1 to 7; rows not listed are 0. */
constexpr std::array<dyna::Bands, 8> makeOpenEq() noexcept
{
    std::array<dyna::Bands, 8> rows {};
    rows[0] = { 1.6f, -0.9f, 1.0f, -0.6f, -2.3f, -1.7f, -2.3f, 0.6f, -3.0f, 0.1f, 0.5f, 0.8f, 0.1f, -1.7f, -2.2f, -2.6f };
    rows[1] = { -0.3f, 0.0f, 0.0f, 0.0f, 0.1f, -0.9f, 0.0f, -0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.2f, 1.6f };
    rows[2] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.7f, 0.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, -0.6f, 0.6f, 2.3f };
    rows[3] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.8f, 0.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f, -0.5f, 0.4f, 1.4f };
    rows[4] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, -0.9f, 0.4f, 0.8f };
    rows[7] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.9f, 0.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.2f, 0.0f, 1.8f };
    return rows;
}

constexpr std::array<dyna::Bands, 8> makeMutedEq() noexcept
{
    std::array<dyna::Bands, 8> rows {};
    rows[0] = { 0.7f, -2.2f, 1.1f, 0.1f, -1.6f, -1.0f, -1.7f, -2.6f, -0.3f, 0.2f, 0.5f, -0.7f, -1.3f, -2.9f, -3.0f, -3.0f };
    rows[1] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, -1.3f, -1.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    rows[2] = { -0.176f, -2.647f, 0.0f, 0.0f, 0.0f, -2.471f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    rows[5] = { 0.706f, 0.0f, -0.882f, -1.059f, 0.0f, 0.0f, 0.0f, -0.738f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    return rows;
}
} // namespace dyna::updn

/** What an up-stroke changes. In these by-string arrays entry 0 is a common entry, added for every
    string together with the string's own entry. */
struct DynaUpDnData
{
    using EqRows = std::array<dyna::Bands, 8>;

    dyna::OpenMuted<EqRows> upEqDb { dyna::updn::makeOpenEq(), dyna::updn::makeMutedEq() };
    dyna::OpenMuted<dyna::ByString> upAccentDb {
        { -0.008f, 0.0f, -0.084f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.617f, 0.107f, 0.555f, -0.86f, -0.161f, -0.734f, 0.0f, 0.0f } };
    dyna::OpenMuted<dyna::ByString> upGainDb {
        { 0.21f, 0.0f, -0.062f, 0.0f, 0.0f, 0.0f, 0.0f, -0.41f },
        { -1.067f, -2.275f, -2.973f, -1.881f, -0.537f, -0.734f, 0.0f, 0.0f } };
    dyna::OpenMuted<float> upSkipFrames { 0.0f, 26.5f };   ///< added to the main layer's start

    static constexpr const DynaUpDnData& getInstance() noexcept { return dyna::instanceOf<DynaUpDnData>; }
};
