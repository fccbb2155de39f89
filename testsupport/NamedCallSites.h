#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace gvn::test
{
/** One place in the source that calls a named method by a name fixed in the code. */
struct NamedCallSite
{
    std::string name;   ///< the method name, as the call passes it
    std::string file;   ///< relative to the source root
    int line = 0;
};

/** Every named-method call in the program's own sources (tests, benchmarks and fuzz targets
    left out) whose name is fixed in the code: a string literal passed to `callDynamicMethod`, to
    the editor's `NamedCalls::ask` / `call` / `callOnto`, to a page's or widget's `ask` / `tell`, or
    to `callOnBroadcast`, directly, as `juce::Identifier ("...")`, or through a variable of the same
    file initialised with a literal. Names made at run time (an index appended) are not fixed in
    the code and are left out. */
std::vector<NamedCallSite> collectNamedCallSites (const std::filesystem::path& sourceRoot);

/** The names the program's own sources register handlers for with a literal: `getRawFunctor
    ("...")` (also through `juce::Identifier ("...")`) and the plug-ins' `bind ("...", handler)`. */
std::set<std::string> collectRegisteredNames (const std::filesystem::path& sourceRoot);
} // namespace gvn::test
