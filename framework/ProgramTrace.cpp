// Linked into every command-line tool and benchmark (gorvanth_add_tool, gorvanth_add_benchmark):
// the framework's trace lines are off from the program's start unless its user asked for them,
// with "--verbose" among the arguments or GORVANTH_VERBOSE=1. A program prints only what it was
// asked for, whatever its main() does; a main that takes "--verbose" out of its arguments
// (FrameworkTrace::takeVerboseFlag) leaves the switch as it is set here.
#include "FrameworkTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** Whether the process's own command line (/proc/self/cmdline: the arguments, each ended by a
    zero byte) holds "--verbose" after the program's name. */
bool verboseOnTheCommandLine() noexcept
{
    std::FILE* file = std::fopen ("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return false;
    std::string argument;
    bool first = true, verbose = false;
    for (int c = std::fgetc (file); c != EOF; c = std::fgetc (file))
    {
        if (c != 0)
        {
            argument += (char) c;
            continue;
        }
        verbose = verbose || (! first && argument == "--verbose");
        first = false;
        argument.clear();
    }
    std::fclose (file);
    return verbose;
}

// Before the program's own static objects, which may already make framework singletons.
__attribute__ ((constructor (101))) void traceOnlyWhenAsked() noexcept
{
    const char* variable = std::getenv (pellum::FrameworkTrace::environmentVariable);
    const bool asked = verboseOnTheCommandLine() || (variable != nullptr && std::strcmp (variable, "1") == 0);
    pellum::FrameworkTrace::setEnabled (asked);
}
} // namespace
