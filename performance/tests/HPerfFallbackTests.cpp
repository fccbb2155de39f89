/*
 * Checks the table that gives an HPerf value its fallback value and a mode number, by applying the
 * same rules to names. HPerfMapper turns a value into its name, oracle looks up or rewrites that
 * name, and the result is compared with the name of the table's fallback, so these tests also rely
 * on the mapper. Following fallbacks one after another forms a chain that must end at the empty
 * value. Values without a name get fixed answers, which differ inside and outside the table.
 */
#include "HPerfFallbackData.h"
#include "HPerfMapper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// A misspelt name makes fromString throw, which fails the test instead of comparing with a wrong
// value.
HPerf perf (const char* name)
{
    return HPerfMapper::fromString (name);
}

std::string nameOf (HPerf value)
{
    // toString gives empty text for nameless values, so the empty value needs its own text to be
    // told apart from a gap such as HPerf (7).
    if (value.isEmpty())
        return "(none)";
    return HPerfMapper::toString (value);
}

// The rules, written on names: what each named set falls back to ("" = none), and its mode.
struct Expected
{
    std::string fallback;
    // Named values use 1 or 2; 0 is the answer for values without a name.
    int mode;
};

Expected oracle (const std::string& name)
{
    // Names outside the technique_voicing_motion_speed pattern, each written out. The two numbered
    // runs are separate: ideaharm13 ends its own chain and does not go on to idea12.
    static const std::map<std::string, Expected> specials {
        { "noise", { "", 2 } },          { "resonance", { "", 2 } },
        { "harmnormalrel", { "opnnormalrel", 1 } }, { "harmreldown", { "opnreldown", 1 } },
        { "mutnormalrel", { "", 2 } },   { "opnnormalrel", { "", 2 } },
        { "opnrhrel", { "opnnormalrel", 2 } }, { "opnreldown", { "opnnormalrel", 2 } },
        { "idea00", { "", 1 } },         { "idea01", { "idea00", 1 } },   { "idea02", { "idea01", 1 } },
        { "idea03", { "idea02", 1 } },   { "idea04", { "idea03", 1 } },   { "idea05", { "idea04", 1 } },
        { "idea06", { "idea05", 1 } },   { "idea07", { "idea06", 1 } },   { "idea08", { "idea07", 1 } },
        { "idea09", { "idea08", 1 } },   { "idea10", { "idea09", 1 } },   { "idea11", { "idea10", 1 } },
        { "idea12", { "idea11", 1 } },   { "ideaharm13", { "", 1 } },     { "ideaharm14", { "ideaharm13", 1 } },
        { "ideaharm15", { "ideaharm14", 1 } }, { "ideaharm16", { "ideaharm15", 1 } },
        { "ideaharm17", { "ideaharm16", 1 } }, { "ideaharm18", { "ideaharm17", 1 } },
        { "picktrmlo", { "", 1 } },      { "pinchharm", { "", 1 } },      { "softviolinattack", { "", 1 } },
        { "foreverchordtail", { "", 2 } }, { "foreversolotail", { "", 2 } },
    };
    // A technique listed here steps to another technique and keeps its motion. The others, mut,
    // opn and pkn, step by motion instead.
    static const std::map<std::string, std::string> techniqueSteps {
        { "m2o", "opn" }, { "o2m", "mut" }, { "pknharm", "pkn" }, { "pknsuper", "pknharm" }
    };
    // An empty target ends the chain. Each of the 36 motions needs an entry, because the lookup
    // below uses at(), which throws on a missing key.
    static const std::map<std::string, std::string> motionSteps {
        { "attup", "pwrglsup1" }, { "first", "" }, { "glsdn1", "ploff1" }, { "glsdn2", "glsdn1" },
        { "glsdn3", "glsdn2" }, { "glsdn5", "glsdn3" }, { "glsdn7", "glsdn5" }, { "glsup1", "hmron1" },
        { "glsup2", "glsup1" }, { "glsup3", "glsup2" }, { "glsup5", "glsup3" }, { "glsup7", "glsup5" },
        { "hmron1", "first" }, { "hmron2", "hmron1" }, { "legdn", "same" }, { "legdnslide", "pwrglsdn1" },
        { "down_morph", "" }, { "same_morph", "" }, { "legup", "same" }, { "legupslide", "pwrglsup1" },
        { "ploff1", "first" }, { "ploff2", "ploff1" }, { "pwrglsdn1", "legdn" }, { "pwrglsdn2", "pwrglsdn1" },
        { "pwrglsdn3", "pwrglsdn2" }, { "pwrglsdn5", "pwrglsdn3" }, { "pwrglsdn7", "pwrglsdn5" },
        { "pwrglsup1", "legup" }, { "pwrglsup2", "pwrglsup1" }, { "pwrglsup3", "pwrglsup2" },
        { "pwrglsup5", "pwrglsup3" }, { "pwrglsup7", "pwrglsup5" }, { "same", "first" }, { "tapping", "hmron1" },
        { "empty", "" }, { "upper_morph", "" },
    };

    // This must come first: these names have no speed suffix, so the cuts below would split them
    // in meaningless places.
    if (auto s = specials.find (name); s != specials.end())
        return s->second;

    const auto speedAt = name.size() - 5;   // "_fast" or "_slow"
    const auto stem = name.substr (0, speedAt);

    // Speed is given up before anything else: pkn_solo_glsup3_fast goes to its slow twin, with
    // technique and motion unchanged.
    if (name.substr (speedAt) == "_fast")
        return { stem + "_slow", 2 };

    // Only the first two underscores separate fields, since a motion may contain one itself. In
    // pkn_solo_down_morph they are at 3 and 8, which leaves down_morph whole.
    const auto firstBreak = stem.find ('_');
    const auto secondBreak = stem.find ('_', firstBreak + 1);
    const auto technique = stem.substr (0, firstBreak);
    const auto voicing = stem.substr (firstBreak + 1, secondBreak - firstBreak - 1);
    const auto motion = stem.substr (secondBreak + 1);

    // Technique steps come before motion steps, so pknsuper_chord_tapping_slow passes through
    // pknharm and pkn before tapping becomes hmron1.
    if (auto t = techniqueSteps.find (technique); t != techniqueSteps.end())
        return { t->second + "_" + voicing + "_" + motion + "_slow", 2 };

    const auto& next = motionSteps.at (motion);
    return { next.empty() ? "" : technique + "_" + voicing + "_" + next + "_slow", 2 };
}

// Sets visited from a value until -2, the start included; -1 when it runs longer than the table.
int chainLength (HPerf start)
{
    int length = 0;
    // The start counts as 1 and the empty value as nothing. A chain without repeats cannot visit
    // more values than the table holds, so a larger count means a cycle.
    for (auto v = start; ! v.isEmpty(); v = HPerfFallbackData::fallbackOf (v))
        if (++length > HPerf::tableSize)
            return -1;
    return length;
}
} // namespace

TEST (HPerfFallbackTest, EveryValueFollowsTheRules)
{
    for (int v = 0; v < HPerf::tableSize; ++v)
    {
        const HPerf value (v);

        if (! value.hasName())
        {
            // HPerf (0) is a real named set, not the empty value, so a gap inside the table still
            // leads to a chain. Values outside the table fall back to the empty value instead.
            EXPECT_EQ (HPerfFallbackData::fallbackOf (value), HPerf (0)) << v;
            EXPECT_EQ (HPerfFallbackData::modeOf (value), 0) << v;
            continue;
        }

        const std::string name = HPerfMapper::toString (value);
        const auto expected = oracle (name);
        const auto fallback = HPerfFallbackData::fallbackOf (value);

        EXPECT_EQ (nameOf (fallback), expected.fallback.empty() ? "(none)" : expected.fallback) << name;
        EXPECT_EQ (HPerfFallbackData::modeOf (value), expected.mode) << name;
    }
}

TEST (HPerfFallbackTest, EveryChainEndsAndTheLongestRunsFromIdea12)
{
    int longest = 0;
    HPerf longestStart;

    // Starting below 0 and running 8 past the end walks values outside the table as well.
    for (int v = -2; v < HPerf::tableSize + 8; ++v)
    {
        const int length = chainLength (HPerf (v));
        ASSERT_GE (length, 0) << "chain from " << v << " never ends";

        // Strictly greater keeps the first start of a given length. The grid values come before
        // idea12, so one of them with a chain of 13 would be reported in its place.
        if (length > longest)
        {
            longest = length;
            longestStart = HPerf (v);
        }
    }

    // idea12 down to idea00 makes 13 values. Grid names reach 11 at most, as from
    // pknsuper_chord_pwrglsup7_fast: one speed step, two technique steps, then seven motion steps
    // down to first.
    EXPECT_EQ (longest, 13);
    EXPECT_EQ (longestStart, perf ("idea12"));
    EXPECT_EQ (HPerfFallbackData::longestChain(), 13);

    for (int v : { -1000, -3, -1, 1632, 4096, 1 << 30 })
    {
        EXPECT_EQ (HPerfFallbackData::fallbackOf (HPerf (v)), HPerf::empty()) << v;
        EXPECT_EQ (HPerfFallbackData::modeOf (HPerf (v)), 0) << v;
    }
}

TEST (HPerfFallbackTest, EdgeCases)
{
    auto next = [] (const char* name) { return nameOf (HPerfFallbackData::fallbackOf (perf (name))); };

    EXPECT_EQ (next ("pkn_solo_glsup3_fast"), "pkn_solo_glsup3_slow");
    EXPECT_EQ (next ("pkn_solo_glsup3_slow"), "pkn_solo_glsup2_slow");
    EXPECT_EQ (next ("m2o_chord_same_slow"), "opn_chord_same_slow");
    EXPECT_EQ (next ("opn_chord_same_slow"), "opn_chord_first_slow");
    EXPECT_EQ (next ("opn_chord_first_slow"), "(none)");
    EXPECT_EQ (next ("pknsuper_chord_tapping_slow"), "pknharm_chord_tapping_slow");
    EXPECT_EQ (next ("pknharm_chord_tapping_slow"), "pkn_chord_tapping_slow");
    EXPECT_EQ (next ("pkn_chord_tapping_slow"), "pkn_chord_hmron1_slow");
    EXPECT_EQ (next ("harmnormalrel"), "opnnormalrel");
    // This ties the bare numbers in the oracle to their constants: mode 1 is modeOtherLayersFirst
    // and mode 2 is modeSameLayer.
    EXPECT_EQ (HPerfFallbackData::modeOf (perf ("harmnormalrel")), HPerfFallbackData::modeOtherLayersFirst);
    EXPECT_EQ (next ("opnnormalrel"), "(none)");
    EXPECT_EQ (HPerfFallbackData::modeOf (perf ("opnnormalrel")), HPerfFallbackData::modeSameLayer);
    // The low three bits select the technique and 7 is unassigned, so this value is a gap inside
    // the table.
    EXPECT_EQ (HPerfFallbackData::fallbackOf (HPerf (7)), HPerf (0));
    EXPECT_EQ (HPerfFallbackData::modeOf (HPerf (7)), 0);
}
