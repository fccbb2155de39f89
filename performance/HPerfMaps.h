#pragma once

#include "HPerf.h"
#include "HPerfNames.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

/** The seventeen classes of sample sets that the sampler asks about. */
enum class HPerfSet
{
    o2m, m2o, opn, pkn, pknHarm, pknSuper, first, gliss, powerGliss, hmrOnPlOff,
    legSlide, tapping, morph, release, idea, pinchHarm, plus
};

/** Membership rule of one class: whole techniques, whole motions, and a run of special values. */
struct HPerfSetRule
{
    HPerfSet set;                  ///< the class this row describes
    std::string_view name;         ///< its class name, as in "O2MMap"
    std::uint8_t techniques;       ///< bit t: every named grid value of technique t belongs
    std::uint64_t motions;         ///< bit m: every named grid value of motion m belongs
    int firstSpecial;              ///< first special member (a value 1600 to 1631), or 0 for none
    int lastSpecial;               ///< last special member, or -1 for none
    bool containsEmpty;            ///< the answer for -2 ("empty")
};

namespace HPerfSetRules
{
/** Technique bit mask from technique names. */
consteval std::uint8_t techniques (std::initializer_list<std::string_view> names)
{
    std::uint8_t mask = 0;
    for (auto n : names)
        mask = (std::uint8_t) (mask | (1u << HPerfNames::technique (n)));
    return mask;
}

/** Motion bit mask from motion names. */
consteval std::uint64_t motions (std::initializer_list<std::string_view> names)
{
    std::uint64_t mask = 0;
    for (auto n : names)
        mask |= std::uint64_t (1) << HPerfNames::motion (n);
    return mask;
}

/** Special value from its name. */
consteval int special (std::string_view name) { return HPerfNames::special (name).value; }

/** The seventeen rules, in HPerfSet order. Nothing but what a rule names is a member; values
    without a name never are. */
inline constexpr std::array<HPerfSetRule, 17> all { {
    { HPerfSet::o2m, "O2MMap", techniques ({ "o2m" }), 0, 0, -1, false },
    { HPerfSet::m2o, "M2OMap", techniques ({ "m2o" }), 0, 0, -1, false },
    { HPerfSet::opn, "OpnMap", techniques ({ "m2o", "opn" }), 0, special ("opnnormalrel"), special ("softviolinattack"), false },
    { HPerfSet::pkn, "PknMap", techniques ({ "pkn", "pknharm", "pknsuper" }), 0, 0, -1, false },
    { HPerfSet::pknHarm, "PknHarmMap", techniques ({ "pknharm" }), 0, 0, -1, false },
    { HPerfSet::pknSuper, "PknSuperMap", techniques ({ "pknsuper" }), 0, 0, -1, false },
    { HPerfSet::first, "FirstMap", 0, motions ({ "first" }), 0, -1, false },
    { HPerfSet::gliss, "GlissMap", 0,
      motions ({ "glsdn1", "glsdn2", "glsdn3", "glsdn5", "glsdn7", "glsup1", "glsup2", "glsup3", "glsup5", "glsup7" }), 0, -1, false },
    { HPerfSet::powerGliss, "PowerGlissMap", 0,
      motions ({ "pwrglsdn1", "pwrglsdn2", "pwrglsdn3", "pwrglsdn5", "pwrglsdn7",
                 "pwrglsup1", "pwrglsup2", "pwrglsup3", "pwrglsup5", "pwrglsup7" }), 0, -1, false },
    { HPerfSet::hmrOnPlOff, "HmrOnPlOffMap", 0, motions ({ "hmron1", "hmron2", "ploff1", "ploff2" }), 0, -1, false },
    { HPerfSet::legSlide, "LegSlideMap", 0, motions ({ "legdnslide", "legupslide" }), 0, -1, false },
    { HPerfSet::tapping, "TappingMap", 0, motions ({ "tapping" }), 0, -1, false },
    { HPerfSet::morph, "MorphMap", 0, motions ({ "down_morph", "same_morph", "upper_morph" }), 0, -1, false },
    { HPerfSet::release, "ReleaseMap", 0, 0, special ("harmnormalrel"), special ("opnreldown"), true },
    { HPerfSet::idea, "IdeaMap", 0, 0, special ("idea00"), special ("ideaharm18"), false },
    { HPerfSet::pinchHarm, "PinchHarmMap", 0, 0, special ("pinchharm"), special ("pinchharm"), false },
    { HPerfSet::plus, "PlusMap", 0, 0, 0, -1, false },
} };

/** The rule of one class. */
constexpr const HPerfSetRule& of (HPerfSet set) noexcept { return all[(size_t) set]; }
} // namespace HPerfSetRules

/** One class of sample sets as a constant flag table over the values 0 to 1631.

    contains() is one comparison and one byte read: safe on any thread, the audio thread
    included. The table is a Singleton of priority 100, built at load (or on first use), and
    never changes. */
template <HPerfSet Set>
class HPerfSetMap
{
public:
    /** True when the value belongs to the class. -2 belongs to ReleaseMap only; -1 and other
        values outside 0 to 1631 belong to no class. */
    static bool contains (HPerf value) noexcept
    {
        if (value.isInTable())
            return instance().m_flags[(size_t) value.value] != 0;

        return value.isEmpty() && HPerfSetRules::of (Set).containsEmpty;
    }

    /** Fills the flags from the class's rule; use contains() instead. */
    HPerfSetMap() noexcept;

private:
    static const HPerfSetMap& instance() noexcept;

    std::array<std::uint8_t, HPerf::tableSize> m_flags {};
};

using O2MMap = HPerfSetMap<HPerfSet::o2m>;                ///< technique "o2m"
using M2OMap = HPerfSetMap<HPerfSet::m2o>;                ///< technique "m2o"
using OpnMap = HPerfSetMap<HPerfSet::opn>;                ///< open sets: "m2o", "opn" and the open specials
using PknMap = HPerfSetMap<HPerfSet::pkn>;                ///< every "pkn" technique
using PknHarmMap = HPerfSetMap<HPerfSet::pknHarm>;        ///< technique "pknharm"
using PknSuperMap = HPerfSetMap<HPerfSet::pknSuper>;      ///< technique "pknsuper"
using FirstMap = HPerfSetMap<HPerfSet::first>;            ///< motion "first"
using GlissMap = HPerfSetMap<HPerfSet::gliss>;            ///< the glides
using PowerGlissMap = HPerfSetMap<HPerfSet::powerGliss>;  ///< the power glides
using HmrOnPlOffMap = HPerfSetMap<HPerfSet::hmrOnPlOff>;  ///< hammer-ons and pull-offs
using LegSlideMap = HPerfSetMap<HPerfSet::legSlide>;      ///< legato slides
using TappingMap = HPerfSetMap<HPerfSet::tapping>;        ///< motion "tapping"
using MorphMap = HPerfSetMap<HPerfSet::morph>;            ///< the morph motions
using ReleaseMap = HPerfSetMap<HPerfSet::release>;        ///< release sets (and -2)
using IdeaMap = HPerfSetMap<HPerfSet::idea>;              ///< "idea00" to "ideaharm18"
using PinchHarmMap = HPerfSetMap<HPerfSet::pinchHarm>;    ///< "pinchharm"
using PlusMap = HPerfSetMap<HPerfSet::plus>;              ///< empty class

/** Questions that combine the classes. */
struct HPerfMaps
{
    /** The compound articulation test: true for the grid sets of m2o, mut, o2m and opn
        except the morphs, for "idea00" to "idea10", "idea12", "ideaharm13" to "ideaharm16"
        and "pinchharm". False for -2 and for values outside 0 to 1631. Safe on any thread. */
    static bool isCompoundPerf (HPerf value) noexcept;

    /** Membership in a class chosen at run time (for tools and reports). */
    static bool contains (HPerfSet set, HPerf value) noexcept;
};
