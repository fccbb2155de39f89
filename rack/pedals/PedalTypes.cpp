/*
 * Builds the table that maps each drive pedal's identifier and name to a factory. The table is
 * shared by all callers and lives until the program ends, so they may keep the reference.
 */
#include "PedalTypes.h"

#include "BassGuy.h"
#include "BigBuff.h"
#include "Brit800.h"
#include "DriveSound.h"
#include "FullOD.h"
#include "FuzzFuzz.h"
#include "HammerMetal.h"
#include "MainTank.h"
#include "MetalBall.h"
#include "Overdrive.h"
#include "Screamer.h"
#include "SuperDrunk.h"
#include "TenderRev.h"
#include "Voc30.h"

namespace EffectRack
{
namespace
{
// Gives each pedal class a plain function for the make pointer; the caller owns the result.
template <typename T>
RackEffect* makePedal() { return new T(); }
} // namespace

const std::vector<PedalTypeInfo>& drivePedalTypes()
{
    // Overdrive alone lists own texts, as its handleInit installs decibel texts on knobs 1 and 2.
    // An identifier here must equal the class's getTypeID.
    static const std::vector<PedalTypeInfo> types {
        { 123477, "Screamer", makePedal<Screamer> },
        { 123478, "Overdrive", makePedal<Overdrive>, { 1, 2 } },
        { 123498, "HammerMetal", makePedal<HammerMetal> },
        { 123499, "FullOD", makePedal<FullOD> },
        { 123500, "FuzzFuzz", makePedal<FuzzFuzz> },
        { 123501, "MainTank", makePedal<MainTank> },
        { 123502, "DriveSound", makePedal<DriveSound> },
        { 123503, "SuperDrunk", makePedal<SuperDrunk> },
        { 123504, "BigBuff", makePedal<BigBuff> },
        { 123505, "Voc30", makePedal<Voc30> },
        { 123506, "TenderRev", makePedal<TenderRev> },
        { 123507, "BassGuy", makePedal<BassGuy> },
        { 123508, "Brit800", makePedal<Brit800> },
        { 123509, "MetalBall", makePedal<MetalBall> },
    };
    return types;
}
} // namespace EffectRack
