/*
 * Turns each rule of HPerfSetRules into a flag table and answers membership questions from it. A
 * table's constructor runs isMember over the values 0 to 1631, so later lookups only read a byte.
 * HPerfMaps adds the choice of class at run time and the compound test.
 */
#include "HPerfMaps.h"

#include <Singleton.h>

#include <utility>

namespace
{
constexpr bool rulesInSetOrder()
{
    for (size_t i = 0; i < HPerfSetRules::all.size(); ++i)
        if ((size_t) HPerfSetRules::all[i].set != i)
            return false;

    return true;
}

static_assert (rulesInSetOrder(), "one rule per class, in HPerfSet order");

// Special values are tested by range and grid values by bits, where either the technique or the
// motion is enough. The run 0 to -1 matches no special value; ReleaseMap's run is 1602 to 1607.
bool isMember (const HPerfSetRule& rule, HPerf value) noexcept
{
    if (! value.hasName())
        return false;

    if (value.isSpecial())
        return rule.firstSpecial <= value.value && value.value <= rule.lastSpecial;

    // Motions go up to 35, so the shifted one must be 64 bits wide.
    return (rule.techniques & (1u << value.technique())) != 0
        || (rule.motions & (std::uint64_t (1) << value.motion())) != 0;
}
} // namespace

template <HPerfSet Set>
HPerfSetMap<Set>::HPerfSetMap() noexcept
{
    const auto& rule = HPerfSetRules::of (Set);

    for (int v = 0; v < HPerf::tableSize; ++v)
        m_flags[(size_t) v] = isMember (rule, HPerf (v)) ? 1 : 0;
}

template <HPerfSet Set>
const HPerfSetMap<Set>& HPerfSetMap<Set>::instance() noexcept
{
    return Singleton<const HPerfSetMap<Set>, false, 100>::getInstance();
}

// The header only declares the constructor and instance(), so a new class needs its own line here
// to link.
template class HPerfSetMap<HPerfSet::o2m>;
template class HPerfSetMap<HPerfSet::m2o>;
template class HPerfSetMap<HPerfSet::opn>;
template class HPerfSetMap<HPerfSet::pkn>;
template class HPerfSetMap<HPerfSet::pknHarm>;
template class HPerfSetMap<HPerfSet::pknSuper>;
template class HPerfSetMap<HPerfSet::first>;
template class HPerfSetMap<HPerfSet::gliss>;
template class HPerfSetMap<HPerfSet::powerGliss>;
template class HPerfSetMap<HPerfSet::hmrOnPlOff>;
template class HPerfSetMap<HPerfSet::legSlide>;
template class HPerfSetMap<HPerfSet::tapping>;
template class HPerfSetMap<HPerfSet::morph>;
template class HPerfSetMap<HPerfSet::release>;
template class HPerfSetMap<HPerfSet::idea>;
template class HPerfSetMap<HPerfSet::pinchHarm>;
template class HPerfSetMap<HPerfSet::plus>;

namespace
{
template <size_t... I>
bool containsIn (HPerfSet set, HPerf value, std::index_sequence<I...>) noexcept
{
    // Stays false for a set outside the enum. In the fold, the true after the comma stops the
    // search at the matching class even when its answer is false.
    bool answer = false;
    ((set == (HPerfSet) I ? (answer = HPerfSetMap<(HPerfSet) I>::contains (value), true) : false) || ...);
    return answer;
}
} // namespace

bool HPerfMaps::contains (HPerfSet set, HPerf value) noexcept
{
    return containsIn (set, value, std::make_index_sequence<HPerfSetRules::all.size()>());
}

bool HPerfMaps::isCompoundPerf (HPerf value) noexcept
{
    using HPerfNames::special;

    if (value.isSpecial())
    {
        // Tested first because pinchharm lies outside the idea run and would be refused below.
        if (value == special ("pinchharm"))
            return true;

        if (MorphMap::contains (value) || PknMap::contains (value) || ReleaseMap::contains (value) || PlusMap::contains (value))
            return false;

        if (value == special ("noise") || value == special ("picktrmlo"))
            return false;

        if (! IdeaMap::contains (value))
            return false;

        // Nineteen ideas reach this line; three are refused, which leaves 16.
        return ! (value == special ("idea11") || value == special ("ideaharm17") || value == special ("ideaharm18"));
    }

    if (! value.isInTable())
        return false;

    return ! PknMap::contains (value) && ! MorphMap::contains (value);
}
