#pragma once

#include <array>
#include <vector>

namespace EffectRack
{
/** The sixteen built-in AMP impulse responses (speaker and microphone of each amplifier, 2048
    samples at 96 kHz), made by the generator in AmpImpulseResponses.cpp from one voicing row per
    response. Entry order: "AmericanAMP", "Armageddon", "BassAMP", "BritishAMP", "Flamethrower",
    "LaserGun", "MetalClean", "MetalSolo", "OverdriveBlue", "OverdriveRed", "OverdriveWhite",
    "OverdriveYellow", "SoftDistortion", "Wooden1", "Wooden2", "Wooden3". */
struct AmpImpulseResponse
{
    static constexpr int length = 2048;
    static constexpr double rate = 96000.0;

    const char* name;
    const std::vector<float>* samples;   ///< shared between entries that use the same voicing
};

/** Generates the responses on first use (thread-safe) and keeps them for the process. */
const std::array<AmpImpulseResponse, 16>& ampImpulseResponses();

/** The voicing of one loudspeaker-and-microphone response. */
struct CabinetVoicing
{
    double highPassHz;       ///< the closed cabinet's low cut (second order)
    double resonanceHz, resonanceDb;  ///< cone resonance in the box
    double presence1Hz, presence1Db;  ///< cone presence peaks
    double presence2Hz, presence2Db;
    double breakupHz, breakupDepthDb; ///< cone break-up notch
    double lowPassHz;        ///< steep top end (fourth order)
    double micDelaySamples;  ///< off-axis microphone: a short comb from the cone edge reflection
};

/** Renders one response from its voicing (2048 samples at 96 kHz, faded out over the last 512). */
std::vector<float> renderCabinetResponse (const CabinetVoicing& voicing);
} // namespace EffectRack
