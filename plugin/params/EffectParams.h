#pragma once

// The plug-in's effect rack as construction builds it: the 102 effect instances (three of each of
// the 34 types), their 984 parameter declarations in two groups and their registration with the
// chain. The instrument plug-in and the effects-only plug-in both call these, in this order,
// from their constructors (on the constructing thread, before the first prepareToPlay):
//
//   EffectInstances effects (*this, ampOversampling);   // after parameters 0-49 and the
//                                                         // oversampling factor are known
//   declareEffectParametersFirst (*this, &effects);     // 50-751: Boost .. AMP, bound
//   registerEffectsFirst (chain, effects);              // chain positions 0-56 (handleInit runs)
//   ... the instrument's 752-766 ...
//   declareEffectParametersLast (*this, &effects);      // 767-1048: WahX .. MetalBall, bound
//   registerEffectsLast (chain, effects);               // chain positions 57-101
//
// The rows themselves are in EffectParamTable.h.

#include "EffectParamTable.h"
#include "RackEffect.h"

#include <array>
#include <string>

namespace EffectRack
{
class RackEffectSystem;
}

namespace gvn::params
{
/** The 102 effect instances of one plug-in, held by chain position: instance n (1 to 3) of the
    type with identifier T sits at 3 x (T - 123476) + n - 1. Each is told `owner` as the holder of
    its parameters. The AMP instances get the oversampling factor. Throws std::bad_alloc. Not for
    the audio thread. The chain takes its own references when the instances are registered. */
class EffectInstances
{
public:
    static constexpr int count = EffectRack::numRackEffectTypes * EffectRack::instancesPerRackEffectType;

    EffectInstances (AudioPlugin& owner, int ampOversampling);

    /** The instance at a chain position (0 to 101). */
    EffectRack::RackEffect* atPosition (int position) const noexcept { return effects[(size_t) position].get(); }

    /** Instance `instance` (1 to 3) of a type, or null for an identifier outside the rack. */
    EffectRack::RackEffect* instanceOf (int typeID, int instance) const noexcept;

private:
    std::array<EffectRack::RackEffect::Ptr, count> effects;
};

/** Creates an effect of a rack type (null for an unknown identifier); `instance` (1 to 3) names
    the copy where the effect keeps per-copy state, `ampOversampling` is the AMP's factor. */
EffectRack::RackEffect* createRackEffect (int typeID, int instance, int ampOversampling);

/** Empty when createRackEffect makes, for every type of the rack's type table, an effect that
    answers the type's ID; else the first fault, naming the function and the type. The programs
    that build the instrument during the build (gorvanth-presetgen) stop on it first. */
std::string rackEffectCaseProblem();

/** Declares the parameters of the first nineteen effect types, internal indices 50 to 751 (the
    plug-in must hold exactly 50), each three times, bound to the instances' copies 1, 2, 3 when
    `effects` is given, timed events off. Construction only. */
void declareEffectParametersFirst (AudioPlugin& plugin, EffectInstances* effects);

/** Declares the parameters of the last fifteen effect types, 767 to 1048 (the plug-in must hold
    exactly 767), the same way. Construction only. */
void declareEffectParametersLast (AudioPlugin& plugin, EffectInstances* effects);

/** Registers the instances of the first nineteen types with the chain (positions 0 to 56, in
    position order); each instance's handleInit installs its value texts. Right after
    declareEffectParametersFirst, on an empty chain. Construction only. */
void registerEffectsFirst (EffectRack::RackEffectSystem& chain, const EffectInstances& effects);

/** Registers the instances of the last fifteen types (positions 57 to 101). Right after
    declareEffectParametersLast. Construction only. */
void registerEffectsLast (EffectRack::RackEffectSystem& chain, const EffectInstances& effects);
} // namespace gvn::params
