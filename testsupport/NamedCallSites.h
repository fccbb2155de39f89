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
    left out) whose name is fixed in the code: a call of a function whose name says it calls, asks
    or tells (`callDynamicMethod`, the editor's `NamedCalls::ask` / `call` / `callOnto`, a page's
    `ask` / `tell`, `callWith`, `callOnBroadcast`, ...) whose first or second argument is a name: a
    literal, `juce::Identifier ("...")`, or a `juce::Identifier` constant initialised with a literal
    (reached as `name`, `names().name`, `n.name`, ...). Names made at run time (an index appended)
    are not fixed in the code and are left out, as are prompts' texts. */
std::vector<NamedCallSite> collectNamedCallSites (const std::filesystem::path& sourceRoot);

/** The names the program's own sources register handlers for with a name fixed in the code (the
    forms above): `getRawFunctor (name)` and the plug-ins' `bind (name, handler)`. */
std::set<std::string> collectRegisteredNames (const std::filesystem::path& sourceRoot);
} // namespace gvn::test
