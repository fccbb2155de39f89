/*
 * Builds a fixed list of 24 parameter specs for four cabinets, and hands callers one shared copy
 * that is made on first use.
 */
#pragma once

// The parameter table of one Cabinets instance, as the plug-in declares it (test and bench use).

#include "RackTestHost.h"

namespace EffectRack
{
inline std::vector<RackParamSpec> makeCabinetsTable()
{
    // The filler names repeat every ten entries, so entry 3 and entry 13 are both "Type3": look a
    // type up by index, not by text. The two entries added after the loop bring the list to 512.
    juce::StringArray types;
    for (int i = 0; i < 510; ++i)
        types.add ("Type" + juce::String (i % 10));
    types.add ({});
    types.add ({});
    const juce::StringArray sw { "off", "on" };
    auto choice = [&] (const char* n) { return RackParamSpec { n, types, 0.0f, true }; };
    auto swt = [&] (const char* n) { return RackParamSpec { n, sw, 0.0f, true }; };
    // A continuous parameter has no choices, so its string list holds just the unit.
    auto cont = [&] (const char* n, const char* unit, float def) { return RackParamSpec { n, { unit }, def, true }; };
    // Cabinets 1 and 2 come before 3 and 4 within each group, so "Cabinets 1 Delay" sits at index
    // 12.
    return {
        choice ("Cabinets 1 Type"), choice ("Cabinets 2 Type"), swt ("Cabinets 1 Phase"), swt ("Cabinets 2 Phase"),
        swt ("Cabinets 1 On"), swt ("Cabinets 2 On"), choice ("Cabinets 3 Type"), choice ("Cabinets 4 Type"),
        swt ("Cabinets 3 Phase"), swt ("Cabinets 4 Phase"), swt ("Cabinets 3 On"), swt ("Cabinets 4 On"),
        cont ("Cabinets 1 Delay", " ms", 0.0f), cont ("Cabinets 2 Delay", " ms", 0.0f),
        cont ("Cabinets 1 Vol", " db", 0.5f), cont ("Cabinets 1 Pan", "", 0.5f),
        cont ("Cabinets 2 Vol", " db", 0.5f), cont ("Cabinets 2 Pan", "", 0.5f),
        cont ("Cabinets 3 Delay", " ms", 0.0f), cont ("Cabinets 4 Delay", " ms", 0.0f),
        cont ("Cabinets 3 Vol", " db", 0.5f), cont ("Cabinets 3 Pan", "", 0.5f),
        cont ("Cabinets 4 Vol", " db", 0.5f), cont ("Cabinets 4 Pan", "", 0.5f),
    };
}

inline const std::vector<RackParamSpec>& cabinetsTable()
{
    static const auto table = makeCabinetsTable();
    return table;
}
} // namespace EffectRack
