/*
 * Checks the sets of HPerf values against rules written a second time as plain arithmetic.
 * mapCases gives each set a grid rule, a range of special values and a member count; oracleMember
 * evaluates such a row, and the first test compares it with both lookup routes for every value of
 * the table. The other tests go from names to values through HPerfMapper and compare
 * isCompoundPerf with compoundOracle. The rows must keep the order of HPerfSetRules::all, because
 * one index walks both lists.
 */
#include "HPerfMapper.h"
#include "HPerfMaps.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
struct MapCase
{
    const char* name;
    std::function<bool (HPerf)> contains;
    std::function<bool (int technique, int motion)> gridTest;   // on a named grid value
    int firstSpecial, lastSpecial;                               // special members; first > last for none
    int members;                                                 // the count the rules give
};

template <typename Map>
std::function<bool (HPerf)> askMap()
{
    // The lambda hides the map type, so different types with a static contains fit in one column
    // of the table.
    return [] (HPerf v) { return Map::contains (v); };
}

const std::vector<MapCase>& mapCases()
{
    // The counts follow from the grid: 7 techniques, 36 motions and two further free bits. A rule
    // on one technique therefore holds 36 * 4 = 144 values and a rule on one motion 7 * 4 = 28.
    // OpnMap takes two techniques and 25 special values: 288 + 25 = 313.
    static const std::vector<MapCase> cases {
        { "O2MMap", askMap<O2MMap>(), [] (int t, int) { return t == 2; }, 1, 0, 144 },
        { "M2OMap", askMap<M2OMap>(), [] (int t, int) { return t == 0; }, 1, 0, 144 },
        { "OpnMap", askMap<OpnMap>(), [] (int t, int) { return t == 0 || t == 3; }, 1605, 1629, 313 },
        { "PknMap", askMap<PknMap>(), [] (int t, int) { return t >= 4 && t <= 6; }, 1, 0, 432 },
        { "PknHarmMap", askMap<PknHarmMap>(), [] (int t, int) { return t == 5; }, 1, 0, 144 },
        { "PknSuperMap", askMap<PknSuperMap>(), [] (int t, int) { return t == 6; }, 1, 0, 144 },
        { "FirstMap", askMap<FirstMap>(), [] (int, int m) { return m == 1; }, 1, 0, 28 },
        { "GlissMap", askMap<GlissMap>(), [] (int, int m) { return m >= 2 && m <= 11; }, 1, 0, 280 },
        { "PowerGlissMap", askMap<PowerGlissMap>(), [] (int, int m) { return m >= 20 && m <= 29; }, 1, 0, 280 },
        { "HmrOnPlOffMap", askMap<HmrOnPlOffMap>(), [] (int, int m) { return m == 12 || m == 13 || m == 18 || m == 19; }, 1, 0, 112 },
        { "LegSlideMap", askMap<LegSlideMap>(), [] (int, int m) { return m == 15 || m == 17; }, 1, 0, 56 },
        { "TappingMap", askMap<TappingMap>(), [] (int, int m) { return m == 31; }, 1, 0, 28 },
        { "MorphMap", askMap<MorphMap>(), [] (int, int m) { return m == 32 || m == 34 || m == 35; }, 1, 0, 84 },
        { "ReleaseMap", askMap<ReleaseMap>(), [] (int, int) { return false; }, 1602, 1607, 6 },
        { "IdeaMap", askMap<IdeaMap>(), [] (int, int) { return false; }, 1608, 1626, 19 },
        { "PinchHarmMap", askMap<PinchHarmMap>(), [] (int, int) { return false; }, 1628, 1628, 1 },
        { "PlusMap", askMap<PlusMap>(), [] (int, int) { return false; }, 1, 0, 0 },
    };
    return cases;
}

bool oracleMember (const MapCase& map, int v)
{
    // Technique sits in the low three bits and motion in bits 4 to 9; bits 3 and 10 take no part
    // in the rules. For 1598 this gives 1598 & 7 = 6 and 99 & 63 = 35, the highest pair on the
    // grid.
    const int t = v & 7, m = (v >> 4) & 63;

    if (v >= 0 && v <= 1598)
        return t <= 6 && m <= 35 && map.gridTest (t, m);

    // The empty range 1 to 0 matches nothing, so a map without special members refuses every value
    // that gets here.
    return v >= map.firstSpecial && v <= map.lastSpecial;
}

std::set<std::string> mapsHolding (const char* name)
{
    const auto value = HPerfMapper::fromString (name);
    std::set<std::string> holding;

    for (const auto& map : mapCases())
        if (map.contains (value))
            holding.insert (map.name);

    return holding;
}

// Closed form of the compound test over the named values.
bool compoundOracle (int v)
{
    const int t = v & 7, m = (v >> 4) & 63;

    // A value that fails these bounds falls through to the special values, which start at 1608 and
    // so cannot be mistaken for grid values.
    if (v >= 0 && v <= 1598 && t <= 6 && m <= 35)
        return t <= 3 && m != 32 && m != 34 && m != 35;

    return (v >= 1608 && v <= 1618) || v == 1620 || (v >= 1621 && v <= 1624) || v == 1628;
}
} // namespace

TEST (HPerfMapsTest, EveryMapHoldsExactlyTheMembersOfItsRule)
{
    // One index reads both lists below, so a difference in length has to end the test before the
    // loop.
    ASSERT_EQ (mapCases().size(), HPerfSetRules::all.size());

    for (size_t i = 0; i < mapCases().size(); ++i)
    {
        const auto& map = mapCases()[i];
        const auto set = HPerfSetRules::all[i].set;
        EXPECT_EQ (HPerfSetRules::all[i].name, map.name);

        int members = 0;

        for (int v = 0; v < HPerf::tableSize; ++v)
        {
            const bool member = map.contains (HPerf (v));
            ASSERT_EQ (member, oracleMember (map, v)) << map.name << " value " << v << " \""
                                                      << HPerfMapper::toString (HPerf (v)) << "\"";
            ASSERT_EQ (HPerfMaps::contains (set, HPerf (v)), member);
            // Reads as an implication: a member must have a name, while a value that is not a
            // member may have one or not.
            ASSERT_TRUE (! member || HPerf (v).hasName()) << map.name << " holds unnamed " << v;
            members += member ? 1 : 0;
        }

        EXPECT_EQ (members, map.members) << map.name;

        // -2 belongs to ReleaseMap only; -1 and other values outside the table to none.
        EXPECT_EQ (map.contains (HPerf::empty()), std::string (map.name) == "ReleaseMap") << map.name;
        EXPECT_EQ (HPerfMaps::contains (set, HPerf::empty()), map.contains (HPerf::empty()));

        // 1 << 20 has technique 0 and motion 0 once masked, so a lookup that only looked at the
        // bits would wrongly put it in M2OMap and OpnMap.
        for (int v : { -1, -3, 1632, 2047, 1 << 20 })
            EXPECT_FALSE (map.contains (HPerf (v))) << map.name << " value " << v;
    }
}

TEST (HPerfMapsTest, EdgeCases)
{
    using Maps = std::set<std::string>;

    EXPECT_EQ (mapsHolding ("m2o_chord_glsdn1_fast"), (Maps { "M2OMap", "OpnMap", "GlissMap" }));
    EXPECT_EQ (mapsHolding ("pknsuper_solo_upper_morph_slow"), (Maps { "PknSuperMap", "PknMap", "MorphMap" }));
    EXPECT_EQ (mapsHolding ("mut_solo_legdn_slow"), Maps {});
    EXPECT_EQ (mapsHolding ("pinchharm"), (Maps { "PinchHarmMap", "OpnMap" }));
    EXPECT_EQ (mapsHolding ("picktrmlo"), Maps { "OpnMap" });
    EXPECT_EQ (mapsHolding ("softviolinattack"), Maps { "OpnMap" });
    // The special range of OpnMap starts at 1605, inside the release values 1602 to 1607. That is
    // why this release is in both maps and mutnormalrel, which lies below 1605, is in ReleaseMap
    // alone.
    EXPECT_EQ (mapsHolding ("opnreldown"), (Maps { "ReleaseMap", "OpnMap" }));
    EXPECT_EQ (mapsHolding ("mutnormalrel"), Maps { "ReleaseMap" });
    EXPECT_EQ (mapsHolding ("idea05"), (Maps { "IdeaMap", "OpnMap" }));

    for (const char* alone : { "noise", "resonance", "foreverchordtail", "foreversolotail" })
        EXPECT_EQ (mapsHolding (alone), Maps {}) << alone;

    // 7, 575, 1023 and 1599 have 7 in the technique bits, one more than the grid allows. 576 has
    // technique 0 but motion 36, just past the last one.
    for (int unnamed : { 7, 575, 576, 1023, 1599 })
        for (const auto& map : mapCases())
            EXPECT_FALSE (map.contains (HPerf (unnamed))) << map.name << " " << unnamed;
}

TEST (HPerfMapsTest, CompoundTestEqualsItsClosedForm)
{
    for (int v = 0; v < HPerf::tableSize; ++v)
    {
        // The closed form is stated for named values only, so the gaps in the table are not
        // compared.
        if (! HPerf (v).hasName())
            continue;

        ASSERT_EQ (HPerfMaps::isCompoundPerf (HPerf (v)), compoundOracle (v))
            << v << " \"" << HPerfMapper::toString (HPerf (v)) << "\"";
    }

    auto compound = [] (const char* name) { return HPerfMaps::isCompoundPerf (HPerfMapper::fromString (name)); };

    EXPECT_TRUE (compound ("pinchharm"));
    EXPECT_FALSE (compound ("idea11"));
    EXPECT_TRUE (compound ("idea12"));
    EXPECT_TRUE (compound ("ideaharm16"));
    EXPECT_FALSE (compound ("ideaharm17"));
    EXPECT_FALSE (compound ("harmnormalrel"));
    EXPECT_FALSE (compound ("noise"));
    EXPECT_FALSE (compound ("resonance"));
    EXPECT_FALSE (compound ("foreverchordtail"));
    EXPECT_TRUE (compound ("m2o_chord_glsdn1_fast"));
    EXPECT_TRUE (compound ("mut_solo_legdn_slow"));
    EXPECT_FALSE (compound ("pkn_chord_glsdn1_fast"));
    EXPECT_FALSE (compound ("opn_solo_same_morph_slow"));
    EXPECT_FALSE (HPerfMaps::isCompoundPerf (HPerf::empty()));
    EXPECT_FALSE (HPerfMaps::isCompoundPerf (HPerf::unknown()));
    EXPECT_FALSE (HPerfMaps::isCompoundPerf (HPerf (1632)));
}
