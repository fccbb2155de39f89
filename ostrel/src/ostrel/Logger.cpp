/*
 * Sends each message through one static pointer, to the logger it names or else to standard error.
 */
#include "Logger.h"

#include <cstdio>

namespace ostrel
{
Logger* Logger::currentLogger = nullptr;

void Logger::setCurrentLogger (Logger* logger) noexcept
{
    currentLogger = logger;
}

Logger* Logger::getCurrentLogger() noexcept
{
    return currentLogger;
}

void Logger::writeToLog (const String& message)
{
    if (currentLogger != nullptr)
        currentLogger->writeMessage (message);
    else
        outputDebugString (message);
}

void Logger::outputDebugString (const String& text)
{
    // Written by byte count and not as a format string, so a percent sign in the text comes out as
    // it stands.
    std::fwrite (text.toRawUTF8(), 1, text.getByteOffsetOfEnd(), stderr);
    std::fwrite ("\n", 1, 1, stderr);
    std::fflush (stderr);
}

void logAssertion (const char* sourceFile, int line) noexcept
{
    // Deliberately silent: the report has no observable effect.
    (void) sourceFile;
    (void) line;
}
} // namespace ostrel
