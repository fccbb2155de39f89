/*
 * Gates trace output on one atomic flag that the writers test before touching stderr. The argument
 * and environment helpers set that flag. Relaxed ordering suffices because the flag publishes no
 * other data.
 */
#include "FrameworkTrace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellum::FrameworkTrace
{
namespace
{
// The function-local static is built on first use, so the flag is ready even for calls from other
// files' static constructors.
std::atomic<bool>& enabledFlag() noexcept
{
    static std::atomic<bool> enabled { true };
    return enabled;
}
} // namespace

void line (const char* text) noexcept
{
    line (text, "");
}

void line (const char* prefix, const char* suffix) noexcept
{
    if (! isEnabled())
        return;
    std::fprintf (stderr, "%s%s\n", prefix, suffix);
    std::fflush (stderr);
}

void setEnabled (bool enabled) noexcept
{
    enabledFlag().store (enabled, std::memory_order_relaxed);
}

bool isEnabled() noexcept
{
    return enabledFlag().load (std::memory_order_relaxed);
}

bool takeVerboseFlag (int& argc, char** argv) noexcept
{
    bool verbose = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--verbose") == 0)
            verbose = true;
        else
            argv[kept++] = argv[i];
    }
    // Keeps argv[argc] null after compacting in place: {tool, --verbose, x} becomes {tool, x,
    // null} with argc 2.
    if (kept < argc)
        argv[kept] = nullptr;
    argc = kept;
    if (verbose)
        setEnabled (true);
    return verbose;
}
bool takeEnvironmentSwitch() noexcept
{
#ifdef NDEBUG
    bool on = false;
#else
    bool on = true;
#endif
    if (const char* value = std::getenv (environmentVariable))
    {
        if (std::strcmp (value, "1") == 0)
            on = true;
        else if (std::strcmp (value, "0") == 0)
            on = false;
    }
    setEnabled (on);
    return on;
}
} // namespace pellum::FrameworkTrace
