#pragma once

#include <array>

namespace EffectRack
{
/** One effect type of the rack: its identifier, class name, display name and whether local
    parameter 0 is an on/off switch. */
struct RackEffectTypeInfo
{
    int typeID;
    const char* className;
    const char* displayName;
    bool hasOnOffSwitch;
};

/** The first type identifier; identifiers run consecutively from here. */
inline constexpr int firstRackEffectTypeID = 123476;

/** Number of effect types of the rack. */
inline constexpr int numRackEffectTypes = 34;

/** Instances of each type that the plug-in builds. */
inline constexpr int instancesPerRackEffectType = 3;

/** The one table of effect types, in ascending identifier order. It drives the effect classes'
    identities, the chain's registration order (index in system = 3 x (ID - first) + instance)
    and the editor's name list. */
inline constexpr std::array<RackEffectTypeInfo, numRackEffectTypes> rackEffectTypes { {
    { 123476, "Boost", "Booster", true },
    { 123477, "Screamer", "Screamer", true },
    { 123478, "Overdrive", "Overdrive", true },
    { 123479, "EQ12", "EQ12", true },
    { 123480, "PEQ", "PEQ", true },
    { 123481, "AMP", "AMP", true },
    { 123482, "Cabinets", "Cabinets", false },
    { 123483, "Tremolo", "Tremolo", true },
    { 123484, "Flanger", "Flanger", true },
    { 123485, "Chorus", "Chorus", true },
    { 123486, "Phaser", "Phaser", true },
    { 123487, "Wahwah", "Wahwah", true },
    { 123488, "Talker", "Talker", true },
    { 123489, "Compressor", "Compressor", true },
    { 123490, "PingpongDelay", "Ping Pong Delay", true },
    { 123491, "TapDelay", "Tap Delay", true },
    { 123492, "HReverb", "Reverb", true },
    { 123493, "Stepper", "Stepper", true },
    { 123494, "Utility", "Utility", true },
    { 123495, "WahX", "WahX", true },
    { 123496, "PitchPedal", "PitchPedal", true },
    { 123497, "Octave", "Octave", true },
    { 123498, "HammerMetal", "HammerMetal", true },
    { 123499, "FullOD", "FullOD", true },
    { 123500, "FuzzFuzz", "FuzzFuzz", true },
    { 123501, "MainTank", "MainTank", true },
    { 123502, "DriveSound", "DriveSound", true },
    { 123503, "SuperDrunk", "SuperDrunk", true },
    { 123504, "BigBuff", "BigBuff", true },
    { 123505, "Voc30", "Voc30", true },
    { 123506, "TenderRev", "TenderRev", true },
    { 123507, "BassGuy", "BassGuy", true },
    { 123508, "Brit800", "Brit800", true },
    { 123509, "MetalBall", "MetalBall", true },
} };

/** The table row of a type identifier, or null for an identifier outside the table. */
constexpr const RackEffectTypeInfo* findRackEffectType (int typeID) noexcept
{
    const int row = typeID - firstRackEffectTypeID;
    return row >= 0 && row < numRackEffectTypes ? &rackEffectTypes[(std::size_t) row] : nullptr;
}

/** The row of a type identifier by its class name, or null. */
const RackEffectTypeInfo* findRackEffectTypeByClassName (const char* className) noexcept;

/** The index in system of instance `instance` (1 to 3) of a type: 3 x (ID - first) + instance - 1. */
constexpr int rackEffectIndexInSystem (int typeID, int instance) noexcept
{
    return instancesPerRackEffectType * (typeID - firstRackEffectTypeID) + instance - 1;
}
} // namespace EffectRack
