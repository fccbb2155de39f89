/*
 * Builds the effect rack's objects and connects them to the parameter table and the chain.
 * EffectInstances makes each copy through createRackEffect and files it by chain position; the
 * declare functions then fetch copies by type and number to bind their parameters, and the
 * register functions hand the same objects to the chain by position. Parameter indices and chain
 * positions both come from counts held by the plug-in and the chain, so each step relies on the
 * earlier ones having run exactly once and in order.
 */
#include "EffectParams.h"

#include "AudioPlugin.h"
#include "RackEffectSystem.h"

#include "Amp.h"
#include "BassGuy.h"
#include "BigBuff.h"
#include "Boost.h"
#include "Brit800.h"
#include "Cabinets.h"
#include "Chorus.h"
#include "Compressor.h"
#include "DriveSound.h"
#include "EQ12.h"
#include "Flanger.h"
#include "FullOD.h"
#include "FuzzFuzz.h"
#include "HReverb.h"
#include "HammerMetal.h"
#include "MainTank.h"
#include "MetalBall.h"
#include "Octave.h"
#include "Overdrive.h"
#include "PEQ.h"
#include "Phaser.h"
#include "PingpongDelay.h"
#include "PitchPedal.h"
#include "Screamer.h"
#include "Stepper.h"
#include "SuperDrunk.h"
#include "Talker.h"
#include "TapDelay.h"
#include "TenderRev.h"
#include "Tremolo.h"
#include "Utility.h"
#include "Voc30.h"
#include "WahX.h"
#include "Wahwah.h"

namespace gvn::params
{
using namespace EffectRack;

// Returns a bare new object, so the caller must put it in a RackEffect::Ptr at once, as both
// callers here do. Only AMP and Cabinets use the extra arguments.
RackEffect* createRackEffect (int typeID, int instance, int ampOversampling)
{
    switch (typeID)
    {
        case 123476: return new Boost();
        case 123477: return new Screamer();
        case 123478: return new Overdrive();
        case 123479: return new EQ12();
        case 123480: return new PEQ();
        case 123481: return new AMP (ampOversampling);
        case 123482: return new Cabinets (instance);
        case 123483: return new Tremolo();
        case 123484: return new Flanger();
        case 123485: return new Chorus();
        case 123486: return new Phaser();
        case 123487: return new Wahwah();
        case 123488: return new Talker();
        case 123489: return new Compressor();
        case 123490: return new PingpongDelay();
        case 123491: return new TapDelay();
        case 123492: return new HReverb();
        case 123493: return new Stepper();
        case 123494: return new Utility();
        case 123495: return new WahX();
        case 123496: return new PitchPedal();
        case 123497: return new Octave();
        case 123498: return new HammerMetal();
        case 123499: return new FullOD();
        case 123500: return new FuzzFuzz();
        case 123501: return new MainTank();
        case 123502: return new DriveSound();
        case 123503: return new SuperDrunk();
        case 123504: return new BigBuff();
        case 123505: return new Voc30();
        case 123506: return new TenderRev();
        case 123507: return new BassGuy();
        case 123508: return new Brit800();
        case 123509: return new MetalBall();
        default: return nullptr;
    }
}

// Makes one throwaway effect per table entry and compares the ID it reports, so both a forgotten
// case and a swapped one are found. It stops at the first mismatch.
std::string rackEffectCaseProblem()
{
    for (const auto& type : rackEffectTypes)
    {
        const RackEffect::Ptr effect (createRackEffect (type.typeID, 1, 1));
        // The null test comes first, so getTypeID is only called on a real object.
        if (effect == nullptr || effect->getTypeID() != type.typeID)
            return "createRackEffect (plugin/params/EffectParams.cpp) has no case for effect type " + std::to_string (type.typeID) + " \""
                   + type.displayName + "\""
                   + (effect == nullptr ? std::string() : " (its case makes an effect of type " + std::to_string (effect->getTypeID()) + ")");
    }
    return {};
}

EffectInstances::EffectInstances (AudioPlugin& owner, int ampOversampling)
{
    for (const auto& type : rackEffectTypes)
        for (int n = 1; n <= instancesPerRackEffectType; ++n)
        {
            auto* effect = createRackEffect (type.typeID, n, ampOversampling);
            // The next line uses the pointer, so every table type needs a case in
            // createRackEffect.
            jassert (effect != nullptr && effect->getTypeID() == type.typeID);
            effect->setParamHost (&owner);
            // The slot comes from the ID, not from the loop order: Cabinets (123482), copy 2, goes
            // to 3 x 6 + 2 - 1 = 19.
            effects[(size_t) rackEffectIndexInSystem (type.typeID, n)] = effect;
        }
}

RackEffect* EffectInstances::instanceOf (int typeID, int instance) const noexcept
{
    // Checked before the position is worked out, because copy 4 of Boost would give 3, which is
    // Screamer's first slot.
    if (findRackEffectType (typeID) == nullptr || instance < 1 || instance > instancesPerRackEffectType)
        return nullptr;
    return atPosition (rackEffectIndexInSystem (typeID, instance));
}

namespace
{
void declareGroup (AudioPlugin& plugin, std::span<const EffectTypeParams> group, EffectInstances* effects)
{
    for (const auto& type : group)
    {
        // Starts as all nulls, so without instances the parameters are still declared, at the same
        // indices, but stay unbound.
        std::array<RackEffect*, instancesPerRackEffectType> copies {};
        if (effects != nullptr)
            for (int n = 1; n <= instancesPerRackEffectType; ++n)
                copies[(size_t) n - 1] = effects->instanceOf (type.typeID, n);
        declareEffectParameters (plugin, type, copies);
    }
}

void registerPositions (RackEffectSystem& chain, const EffectInstances& effects, int begin, int end)
{
    // The chain numbers effects by arrival, so its count must equal `begin` for each effect to
    // land on its own position.
    jassert (chain.getNumRegistered() == begin);
    for (int position = begin; position < end; ++position)
        chain.addEffect (effects.atPosition (position));
}

// 19 x 3 = 57, the slot of WahX copy 1. It must agree with the number of types in
// effectTypeParamsFirstGroup.
constexpr int firstGroupPositions = 19 * instancesPerRackEffectType;
} // namespace

void declareEffectParametersFirst (AudioPlugin& plugin, EffectInstances* effects)
{
    jassert (plugin.getNumParams() == EffectParamRange::firstGroupBegin);
    declareGroup (plugin, effectTypeParamsFirstGroup(), effects);
}

void declareEffectParametersLast (AudioPlugin& plugin, EffectInstances* effects)
{
    jassert (plugin.getNumParams() == EffectParamRange::lastGroupBegin);
    declareGroup (plugin, effectTypeParamsLastGroup(), effects);
}

void registerEffectsFirst (RackEffectSystem& chain, const EffectInstances& effects)
{
    registerPositions (chain, effects, 0, firstGroupPositions);
}

void registerEffectsLast (RackEffectSystem& chain, const EffectInstances& effects)
{
    registerPositions (chain, effects, firstGroupPositions, EffectInstances::count);
}
} // namespace gvn::params
