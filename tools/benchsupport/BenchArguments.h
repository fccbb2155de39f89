#pragma once

// A benchmark's command line, looked at before anything runs or is written.

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace benchargs
{
/** True for an argument that is a number ("-3", "-0.5"), not an option. */
inline bool isNumber (const char* arg) noexcept
{
    return arg[0] == '-' && (arg[1] == '.' || (arg[1] >= '0' && arg[1] <= '9'));
}

/** "--help" or "-h" anywhere: the usage on standard output, answer 0. An argument that starts
    with '-' and is neither one of `options` nor a number: the argument and the usage on standard
    error, answer 2. Otherwise -1: the bench goes on. "--verbose" is always known (the framework's
    trace switch). */
inline int check (int argc, char** argv, const char* usage, std::initializer_list<const char*> options = {})
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::fputs (usage, stdout);
            return 0;
        }
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '-' || isNumber (argv[i]) || std::strcmp (argv[i], "--verbose") == 0)
            continue;
        bool known = false;
        for (const char* option : options)
            known = known || std::strcmp (argv[i], option) == 0;
        if (! known)
        {
            std::fprintf (stderr, "unknown option %s\n%s", argv[i], usage);
            return 2;
        }
    }
    return -1;
}
} // namespace benchargs
