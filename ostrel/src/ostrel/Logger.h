#pragma once

#include "String.h"

namespace ostrel
{
/** The library's one diagnostic sink.

    Lines go to the installed logger, or, when none is installed, to standard error (the text,
    a line feed, then a flush). The library never owns or deletes the logger it points to, and a
    logger destroyed while installed stays installed: remove it first. The current-logger pointer
    is not synchronised: install a logger before other threads may log. */
class Logger
{
public:
    Logger() = default;
    virtual ~Logger() = default;

    /** Receives one line. */
    virtual void writeMessage (const String& message) = 0;

    /** Installs a logger; null restores the default sink. The previous one is neither notified nor deleted. */
    static void setCurrentLogger (Logger* logger) noexcept;

    /** The installed logger, or null. */
    static Logger* getCurrentLogger() noexcept;

    /** Hands the line to the installed logger, or writes it to standard error. */
    static void writeToLog (const String& message);

    /** Writes the text, a line feed, then flushes standard error. */
    static void outputDebugString (const String& text);

private:
    static Logger* currentLogger;
};

/** Reports a failed internal check at a source file and line. It has no effect: the caller
    carries on with its own fallback. Kept as one place where a debugger can stop. */
void logAssertion (const char* sourceFile, int line) noexcept;
} // namespace ostrel
