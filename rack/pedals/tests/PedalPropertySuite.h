#pragma once

// The property checks every pedal of the rack passes, as one parameterised suite over a table
// of registered pedal types (the checks are in PedalPropertySuite.cpp). A pedal group runs it by
// adding one file with its instantiation to rack_pedals_tests:
//
//     INSTANTIATE_TEST_SUITE_P (DrivePedals, PedalPropertySuite,
//                               ::testing::ValuesIn (pedalSuiteCases (drivePedalTypes(), 16.0f)), suiteCaseName);

#include "PedalTypes.h"
#include "RackEffectChecks.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>

namespace EffectRack::pedaltest
{
/** One pedal of the suite: its type row and the bound its output keeps for noise of amplitude
    0.9 at every parameter corner. */
struct PedalSuiteCase
{
    const PedalTypeInfo* type;
    float bound;
    /** False for pedals whose reset keeps state on purpose (a free-running LFO phase, smoothers
        that keep the output continuous): the reset check does not apply to them. */
    bool resetClears = true;
};

inline checks::EffectUnderTest underTest (const PedalTypeInfo& type)
{
    return { type.make };
}

/** Suite cases for every type of a table; `bounds` overrides the default bound per name. */
inline std::vector<PedalSuiteCase> pedalSuiteCases (const std::vector<PedalTypeInfo>& types, float defaultBound,
                                                     const std::map<std::string, float>& bounds = {},
                                                     const std::set<std::string>& resetKeepsState = {})
{
    std::vector<PedalSuiteCase> cases;
    for (const auto& t : types)
    {
        const auto it = bounds.find (t.name);
        cases.push_back ({ &t, it != bounds.end() ? it->second : defaultBound, resetKeepsState.count (t.name) == 0 });
    }
    return cases;
}

inline std::string suiteCaseName (const ::testing::TestParamInfo<PedalSuiteCase>& info)
{
    return info.param.type->name;
}

/** Test names and failure messages show the pedal's name. */
inline void PrintTo (const PedalSuiteCase& c, std::ostream* os)
{
    *os << c.type->name << " (bound " << c.bound << ")";
}

class PedalPropertySuite : public ::testing::TestWithParam<PedalSuiteCase>
{
};
} // namespace EffectRack::pedaltest
