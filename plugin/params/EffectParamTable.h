#pragma once

#include "ParamDecl.h"

#include <span>

namespace EffectRack
{
class RackEffect;
}

namespace gvn::params
{
/** Where the effect parameters sit among the plug-in's parameters. */
namespace EffectParamRange
{
enum : int
{
    firstGroupBegin = 50,    ///< "Boost On 1": the first of the first nineteen types (Boost .. AMP)
    firstGroupEnd = 752,     ///< one past "AMP Level 3"; the instrument's "pitch" follows
    lastGroupBegin = 767,    ///< "Wah X On 1": the first of the last fifteen types (WahX .. MetalBall)
    lastGroupEnd = 1049      ///< one past "MetalBall Level 3": the plug-in's parameter count
};
}

/** The parameters of one effect type: its type identifier, the prefix of its parameter names and
    one row per effect-local parameter, in local order (local 0 first).

    A row's name is the base name; the declared name is "prefix base n" for instance n
    ("Boost Bottom Gain 2"). Every row has save mode 1, no default controller, section 2 and no
    flags: effects read their values in place, never through timed events. */
struct EffectTypeParams
{
    int typeID;
    const char* prefix;
    std::span<const ParamDecl> rows;
};

/** The 34 effect types in declaration order (Boost, Screamer, Overdrive, Compressor, PEQ, EQ12,
    Cabinets, Wahwah, ... AMP, then WahX ... MetalBall). This order, the rows' order and the rows'
    names are the saved-state and automation format: never reorder or rename a row. */
std::span<const EffectTypeParams> effectTypeParams();

/** The first nineteen types (internal indices 50 to 751) and the last fifteen (767 to 1048). */
std::span<const EffectTypeParams> effectTypeParamsFirstGroup();
std::span<const EffectTypeParams> effectTypeParamsLastGroup();

/** The table entry of a type identifier, or null for one outside the rack's types. */
const EffectTypeParams* findEffectTypeParams (int typeID) noexcept;

/** The declared name of local `local` of instance `instance`: "prefix base instance". */
juce::String effectParamName (const EffectTypeParams& type, int local, int instance);

/** Declares every row of `type` once per entry of `instances` (the copies of one row in a row,
    numbered firstInstance, firstInstance + 1, ...), binds each copy to its instance right after the
    copies are declared (RackEffect::addParamIndex; a null entry is declared but not bound) and
    clears their timed-events flag. Local k of the i-th entry gets F + count x k + i, F being the
    returned index of the first declaration. Construction only: before the instances are registered
    with a chain and before the first prepareToPlay. */
int declareEffectParameters (AudioPlugin& plugin, const EffectTypeParams& type,
                             std::span<EffectRack::RackEffect* const> instances, int firstInstance = 1);
} // namespace gvn::params
