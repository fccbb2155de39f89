#pragma once

namespace pellum
{
/** The framework's trace lines: singleton creation and deletion, the message thread's start and
    end, the GUI layer's shutdown. They go to standard error, where the application sends them
    (the tests read them there). Every command-line tool and benchmark has them off from its start
    unless its user asked for them (`--verbose`, or the environment variable below set to "1";
    ProgramTrace.cpp, which each of them links): it prints only what it was asked for. A plug-in
    binary does the same with the environment (takeEnvironmentSwitch): in a host it prints them
    only when asked. */
namespace FrameworkTrace
{
/** Writes `text` and a line end to standard error and flushes it, unless tracing is off. */
void line (const char* text) noexcept;

/** Writes `prefix` directly followed by `suffix`, as one line. */
void line (const char* prefix, const char* suffix) noexcept;

/** Turns the trace lines on (the default) or off for the whole process. */
void setEnabled (bool enabled) noexcept;

bool isEnabled() noexcept;

/** For a command-line tool's main(): removes every "--verbose" from the arguments and turns the
    trace lines on when there was one (otherwise leaves them as they are: off in a tool unless
    asked for, see above). Returns whether there was one. */
bool takeVerboseFlag (int& argc, char** argv) noexcept;

/** The environment variable that asks a plug-in binary for the trace lines: "1" turns them on,
    "0" off; unset or anything else leaves the build's default (on in a debug build, else off).
    A tool or benchmark has them on when it is "1". */
inline constexpr const char* environmentVariable = "GORVANTH_VERBOSE";

/** For a plug-in binary, which has no command line: turns the trace lines on or off by
    environmentVariable and the build (see there). Returns whether they are on. */
bool takeEnvironmentSwitch() noexcept;
} // namespace FrameworkTrace
} // namespace pellum
