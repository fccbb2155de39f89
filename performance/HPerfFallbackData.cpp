/*
 * Builds a table that tells, for a sample set, which set to try next and in which search mode,
 * from lists of technique steps, motion steps and special rows. The constructor turns these lists
 * into two arrays indexed by value. It also runs at compile time, where the chain from each value
 * is walked and a cycle or a stray entry stops the build. The lookups check a value's range and
 * then read the shared instance, so a caller can follow replacements until -2 without keeping a
 * counter.
 */
#include "HPerfFallbackData.h"

#include "HPerfNames.h"

#include <Singleton.h>

#include <algorithm>
#include <string_view>

namespace
{
using HPerfNames::motion;
using HPerfNames::technique;

// Marks a missing step. It can't be 0, which is a valid index in both the motion and the special
// tables.
constexpr int none = -1;

// Among the "slow" sets, these techniques fall back to another technique (same voicing and
// motion); the others (mut, opn, pkn) step their motion instead.
struct TechniqueStep
{
    int from, to;
};

// Rows are found by their from field, so their order is free, unlike in motionSteps. pknsuper
// takes two steps, to pknharm and then to pkn, before its motion starts to change.
constexpr std::array<TechniqueStep, 4> techniqueSteps { {
    { technique ("m2o"), technique ("opn") },
    { technique ("o2m"), technique ("mut") },
    { technique ("pknharm"), technique ("pkn") },
    { technique ("pknsuper"), technique ("pknharm") },
} };

// The motion steps of the "slow" mut, opn and pkn sets.
struct MotionStep
{
    int from, to;
};

// The constructor indexes this by motion, so the rows must stand in the order of the motion table.
// The longest path is pwrglsup7, 5, 3, 2, 1, then legup, same and first: eight sets.
constexpr std::array<MotionStep, HPerf::numMotions> motionSteps { {
    { motion ("attup"), motion ("pwrglsup1") },
    { motion ("first"), none },
    { motion ("glsdn1"), motion ("ploff1") },
    { motion ("glsdn2"), motion ("glsdn1") },
    { motion ("glsdn3"), motion ("glsdn2") },
    { motion ("glsdn5"), motion ("glsdn3") },
    { motion ("glsdn7"), motion ("glsdn5") },
    { motion ("glsup1"), motion ("hmron1") },
    { motion ("glsup2"), motion ("glsup1") },
    { motion ("glsup3"), motion ("glsup2") },
    { motion ("glsup5"), motion ("glsup3") },
    { motion ("glsup7"), motion ("glsup5") },
    { motion ("hmron1"), motion ("first") },
    { motion ("hmron2"), motion ("hmron1") },
    { motion ("legdn"), motion ("same") },
    { motion ("legdnslide"), motion ("pwrglsdn1") },
    { motion ("legup"), motion ("same") },
    { motion ("legupslide"), motion ("pwrglsup1") },
    { motion ("ploff1"), motion ("first") },
    { motion ("ploff2"), motion ("ploff1") },
    { motion ("pwrglsdn1"), motion ("legdn") },
    { motion ("pwrglsdn2"), motion ("pwrglsdn1") },
    { motion ("pwrglsdn3"), motion ("pwrglsdn2") },
    { motion ("pwrglsdn5"), motion ("pwrglsdn3") },
    { motion ("pwrglsdn7"), motion ("pwrglsdn5") },
    { motion ("pwrglsup1"), motion ("legup") },
    { motion ("pwrglsup2"), motion ("pwrglsup1") },
    { motion ("pwrglsup3"), motion ("pwrglsup2") },
    { motion ("pwrglsup5"), motion ("pwrglsup3") },
    { motion ("pwrglsup7"), motion ("pwrglsup5") },
    { motion ("same"), motion ("first") },
    { motion ("tapping"), motion ("hmron1") },
    { motion ("down_morph"), none },
    { motion ("empty"), none },
    { motion ("same_morph"), none },
    { motion ("upper_morph"), none },
} };

// A row left out at the end would be zero-filled, and a from of 0 fits only index 0, so this
// catches a short list as well as swapped rows.
constexpr bool motionStepsInOrder()
{
    for (size_t i = 0; i < motionSteps.size(); ++i)
        if (motionSteps[i].from != (int) i)
            return false;

    return true;
}

static_assert (motionStepsInOrder(), "one motion step per motion, in field order");

// The special block, row by row.
struct SpecialRow
{
    std::string_view name, fallback;   // empty fallback: none
    std::int32_t mode;
};

// Short names for the rows below; same is a search mode here, not the motion of that name.
constexpr std::int32_t other = HPerfFallbackData::modeOtherLayersFirst;
constexpr std::int32_t same = HPerfFallbackData::modeSameLayer;

// The idea and ideaharm sets form separate chains: ideaharm13 has no fallback, so no ideaharm set
// reaches idea12. Each set has its own mode, so the mode can change along a chain: harmreldown
// (other) goes to opnreldown (same), then to opnnormalrel (same), then to -2.
constexpr std::array<SpecialRow, HPerf::numSpecials> specialRows { {
    { "noise", {}, same },
    { "resonance", {}, same },
    { "harmnormalrel", "opnnormalrel", other },
    { "harmreldown", "opnreldown", other },
    { "mutnormalrel", {}, same },
    { "opnnormalrel", {}, same },
    { "opnrhrel", "opnnormalrel", same },
    { "opnreldown", "opnnormalrel", same },
    { "idea00", {}, other },
    { "idea01", "idea00", other },
    { "idea02", "idea01", other },
    { "idea03", "idea02", other },
    { "idea04", "idea03", other },
    { "idea05", "idea04", other },
    { "idea06", "idea05", other },
    { "idea07", "idea06", other },
    { "idea08", "idea07", other },
    { "idea09", "idea08", other },
    { "idea10", "idea09", other },
    { "idea11", "idea10", other },
    { "idea12", "idea11", other },
    { "ideaharm13", {}, other },
    { "ideaharm14", "ideaharm13", other },
    { "ideaharm15", "ideaharm14", other },
    { "ideaharm16", "ideaharm15", other },
    { "ideaharm17", "ideaharm16", other },
    { "ideaharm18", "ideaharm17", other },
    { "picktrmlo", {}, other },
    { "pinchharm", {}, other },
    { "softviolinattack", {}, other },
    { "foreverchordtail", {}, same },
    { "foreversolotail", {}, same },
} };

// Answers none for an unknown name. The consteval HPerfNames::special can't serve here, because
// the names come from table rows read in a loop and are not constant expressions.
constexpr int specialIndexOf (std::string_view name)
{
    for (size_t i = 0; i < HPerfNames::specials.size(); ++i)
        if (HPerfNames::specials[i] == name)
            return (int) i;

    return none;
}

// Every row stands at its own name's index and names an existing fallback.
constexpr bool specialRowsMatchNames()
{
    for (size_t i = 0; i < specialRows.size(); ++i)
        if (specialRows[i].name != HPerfNames::specials[i]
            || (! specialRows[i].fallback.empty() && specialIndexOf (specialRows[i].fallback) == none))
            return false;

    return true;
}

static_assert (specialRowsMatchNames());
} // namespace

// Writes a fast and a slow entry for each technique, voicing and motion, then the special rows.
// For example, m2o glsdn2 fast leads to m2o glsdn2 slow, opn glsdn2 slow, opn glsdn1 slow, opn
// ploff1 slow, opn first slow and then -2.
constexpr HPerfFallbackData::HPerfFallbackData() noexcept
{
    // Values without a name keep the initial fill: fallback 0, mode 0.
    for (int t = 0; t < HPerf::numTechniques; ++t)
        for (int solo = 0; solo < 2; ++solo)
            for (int m = 0; m < HPerf::numMotions; ++m)
            {
                const auto fast = HPerf::grid (t, solo != 0, m, false);
                const auto slow = HPerf::grid (t, solo != 0, m, true);

                m_fallback[(size_t) fast.value] = slow.value;
                m_mode[(size_t) fast.value] = modeSameLayer;

                // Ends the chain unless a step below replaces it, as for mut with motion first.
                int next = HPerf::emptyValue;
                bool techniqueStepped = false;

                for (const auto& step : techniqueSteps)
                    if (step.from == t)
                    {
                        next = HPerf::grid (step.to, solo != 0, m, true).value;
                        techniqueStepped = true;
                    }

                // A technique step wins over a motion step: m2o glsup7 slow goes to opn glsup7
                // slow, and only from there does the motion step down.
                if (! techniqueStepped && motionSteps[(size_t) m].to != none)
                    next = HPerf::grid (t, solo != 0, motionSteps[(size_t) m].to, true).value;

                m_fallback[(size_t) slow.value] = next;
                m_mode[(size_t) slow.value] = modeSameLayer;
            }

    for (int i = 0; i < HPerf::numSpecials; ++i)
    {
        const auto& row = specialRows[(size_t) i];
        // specialRowsMatchNames has proved that a written fallback exists, so none can only mean
        // an empty one here.
        const int target = row.fallback.empty() ? none : specialIndexOf (row.fallback);
        const auto value = HPerf::special (i).value;

        m_fallback[(size_t) value] = target == none ? HPerf::emptyValue : HPerf::special (target).value;
        m_mode[(size_t) value] = row.mode;
    }
}

namespace
{
// Number of sets on the chain from a value, the start included; 0 when the chain does not end
// within as many steps as there are values (a cycle).
constexpr int chainLength (const HPerfFallbackData& table, int start)
{
    int length = 0;

    for (int v = start; v != HPerf::emptyValue; v = table.fallbackEntry (v))
    {
        // The range test must come before the next table read, since fallbackEntry doesn't check
        // its index. A walk without repeats visits at most tableSize values, so a longer one is a
        // cycle.
        if (v < 0 || v >= HPerf::tableSize || ++length > HPerf::tableSize)
            return 0;
    }

    return length;
}

constexpr int computeLongestChain (const HPerfFallbackData& table)
{
    int longest = 0;

    // Values without a name are walked too. Their entry is 0, so value 0 needs a real entry: left
    // at 0 it would point to itself and fail the build.
    for (int v = 0; v < HPerf::tableSize; ++v)
    {
        const int length = chainLength (table, v);

        // A good chain counts its start and is at least 1 long, which leaves 0 free to mark
        // failure.
        if (length == 0)
            return 0;

        longest = std::max (longest, length);
    }

    return longest;
}

// Must stand below the constructor, whose body is needed for constant evaluation. The constructor
// takes no input, so what is proved on this copy holds for the instance too.
constexpr HPerfFallbackData compileTimeTable;
constexpr int longestChainLength = computeLongestChain (compileTimeTable);

static_assert (longestChainLength != 0, "a fallback chain does not end at -2");
// The longest grid chain has 11 sets: pknsuper pwrglsup7 fast, its slow twin, pknharm slow, then
// the eight pkn motions. Rules that lengthen a chain past 13 must change this number as well.
static_assert (longestChainLength == 13, "the longest chain is idea12 down to idea00");
} // namespace

const HPerfFallbackData& HPerfFallbackData::instance() noexcept
{
    return Singleton<const HPerfFallbackData, false, 100>::getInstance();
}

// The range check guards the array index and also answers -2 for -1 and -2, so a loop over
// replacements stops.
HPerf HPerfFallbackData::fallbackOf (HPerf value) noexcept
{
    return value.isInTable() ? HPerf (instance().m_fallback[(size_t) value.value]) : HPerf::empty();
}

std::int32_t HPerfFallbackData::modeOf (HPerf value) noexcept
{
    return value.isInTable() ? instance().m_mode[(size_t) value.value] : modeUnnamed;
}

// Returns the compile-time constant and doesn't touch the instance.
int HPerfFallbackData::longestChain() noexcept
{
    return longestChainLength;
}
