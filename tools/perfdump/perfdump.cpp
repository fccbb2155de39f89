// Prints every sample-set identifier, one line each: value, name, the classes that hold it,
// the compound test, the search mode and the fallback chain down to -2.
//
// The output is checked in as performance/tests/golden/perfdump.txt and compared by the test
// "perfdump_golden". After an intended change to the tables, regenerate it on purpose:
//
//     build/tools/perfdump/perfdump > performance/tests/golden/perfdump.txt
//
// and review the diff before committing it.

#include <HPerfFallbackData.h>
#include <HPerfMapper.h>
#include <HPerfMaps.h>
#include <HPerfNames.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string nameColumn (HPerf value)
{
    if (value.isEmpty())
        return "- (\"" + std::string (HPerfNames::emptyName) + "\")";

    if (value == HPerf::unknown())
        return "- (\"" + std::string (HPerfNames::unknownName) + "\")";

    const std::string name = HPerfMapper::toString (value);
    return name.empty() ? "-" : name;
}

std::string setsColumn (HPerf value)
{
    std::string sets;

    for (const auto& rule : HPerfSetRules::all)
        if (HPerfMaps::contains (rule.set, value))
            sets.append (sets.empty() ? "" : ",").append (rule.name);

    return sets.empty() ? "-" : sets;
}

std::string chainColumn (HPerf value)
{
    std::string chain;
    auto next = HPerfFallbackData::fallbackOf (value);

    for (int steps = 0; steps <= HPerf::tableSize; ++steps)
    {
        chain.append (chain.empty() ? "" : ">").append (std::to_string (next.value));

        if (next.isEmpty())
            return chain;

        next = HPerfFallbackData::fallbackOf (next);
    }

    return chain + ">(cycle)";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1)
    {
        const bool help = argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0);
        std::fprintf (help ? stdout : stderr, "usage: %s > perfdump.txt\n"
                                              "Prints every sample-set identifier with its name, classes, compound test,\n"
                                              "search mode and fallback chain, one line each.\n", argv[0]);
        return help ? 0 : 2;
    }

    std::printf ("# value  name  classes  compound  mode  fallback chain (to -2)\n");

    for (int v = HPerf::emptyValue; v < HPerf::tableSize; ++v)
    {
        const HPerf value (v);
        std::printf ("%5d  %-34s  %-36s  compound=%d  mode=%d  fallback=%s\n",
                     v,
                     nameColumn (value).c_str(),
                     setsColumn (value).c_str(),
                     HPerfMaps::isCompoundPerf (value) ? 1 : 0,
                     (int) HPerfFallbackData::modeOf (value),
                     chainColumn (value).c_str());
    }

    return 0;
}
