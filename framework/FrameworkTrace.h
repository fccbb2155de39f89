#pragma once

namespace pellum
{
/** The framework's trace lines: singleton creation and deletion, the message thread's start and
    end, the GUI layer's shutdown. They go to standard error, where the application and the
    plug-ins send them (hosts and the tests read them there). A command-line tool turns them off
    at start unless its user asked for them (`--verbose`): it prints only what it was asked for. */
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
    trace lines on when there was one, off otherwise. Returns whether there was one. */
bool takeVerboseFlag (int& argc, char** argv) noexcept;
} // namespace FrameworkTrace
} // namespace pellum
