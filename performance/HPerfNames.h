#pragma once

#include "HPerf.h"

#include <array>
#include <string>
#include <string_view>

/** The sample-set name tables: technique and motion name parts, and the special block.

    A grid value's name is technique "_" ("chord" | "solo") "_" motion "_" ("fast" | "slow");
    every combination of the 7 techniques, 2 voicings, 36 motions and 2 speeds has one (1008
    names). The 32 special values carry the names listed below at 1600 + index. These tables
    are the only place the names are written; the mapper, the dump program and the tests
    all generate from them. */
namespace HPerfNames
{
/** Technique field 0 to 6. */
inline constexpr std::array<std::string_view, HPerf::numTechniques> techniques {
    "m2o", "mut", "o2m", "opn", "pkn", "pknharm", "pknsuper"
};

/** Motion field 0 to 35. */
inline constexpr std::array<std::string_view, HPerf::numMotions> motions {
    "attup",     "first",     "glsdn1",    "glsdn2",    "glsdn3",    "glsdn5",
    "glsdn7",    "glsup1",    "glsup2",    "glsup3",    "glsup5",    "glsup7",
    "hmron1",    "hmron2",    "legdn",     "legdnslide", "legup",    "legupslide",
    "ploff1",    "ploff2",    "pwrglsdn1", "pwrglsdn2", "pwrglsdn3", "pwrglsdn5",
    "pwrglsdn7", "pwrglsup1", "pwrglsup2", "pwrglsup3", "pwrglsup5", "pwrglsup7",
    "same",      "tapping",   "down_morph", "empty",    "same_morph", "upper_morph"
};

/** Voicing part by solo flag. */
inline constexpr std::array<std::string_view, 2> voicings { "chord", "solo" };

/** Speed part by slow flag. */
inline constexpr std::array<std::string_view, 2> speeds { "fast", "slow" };

/** The special block, index 0 to 31 (value 1600 + index). */
inline constexpr std::array<std::string_view, HPerf::numSpecials> specials {
    "noise",       "resonance",  "harmnormalrel", "harmreldown", "mutnormalrel", "opnnormalrel",
    "opnrhrel",    "opnreldown", "idea00",        "idea01",      "idea02",       "idea03",
    "idea04",      "idea05",     "idea06",        "idea07",      "idea08",       "idea09",
    "idea10",      "idea11",     "idea12",        "ideaharm13",  "ideaharm14",   "ideaharm15",
    "ideaharm16",  "ideaharm17", "ideaharm18",    "picktrmlo",   "pinchharm",    "softviolinattack",
    "foreverchordtail", "foreversolotail"
};

/** Name of the stand-alone value -2. */
inline constexpr std::string_view emptyName = "empty";

/** Name of the stand-alone value -1. */
inline constexpr std::string_view unknownName = "unknown";

/** Number of values that carry a name: 7 x 2 x 36 x 2 grid names plus the special block. */
inline constexpr int numNamed = HPerf::numTechniques * 2 * HPerf::numMotions * 2 + HPerf::numSpecials;

namespace detail
{
    template <std::size_t N>
    consteval int indexIn (const std::array<std::string_view, N>& table, std::string_view name)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (table[i] == name)
                return (int) i;

        throw "name is not in the table";   // turns a misspelt name into a compile error
    }
}

/** Technique field of a technique name part, resolved at compile time. */
consteval int technique (std::string_view name) { return detail::indexIn (techniques, name); }

/** Motion field of a motion name part, resolved at compile time. */
consteval int motion (std::string_view name) { return detail::indexIn (motions, name); }

/** The special value of a special name, resolved at compile time. */
consteval HPerf special (std::string_view name) { return HPerf::special (detail::indexIn (specials, name)); }

/** The name of a value: the composed grid name, the special name, or empty for a value without one
    (-2 and -1 included: their names parse, but they have no entry in the value-to-name table). */
std::string nameOf (HPerf value);
} // namespace HPerfNames
