#pragma once

#include <juce_core/juce_core.h>

namespace qrm
{
/** The sample library's own failure: a message that also names the source file and line
    that raised it. Thrown by value. */
class Exception
{
public:
    /** Stores message + " in file:" + sourceFile + ", line:" + line. */
    Exception (const juce::String& message, const juce::String& sourceFile, int line);
    virtual ~Exception() = default;

    /** The full text, source and line included. */
    const juce::String& getMessage() const noexcept { return m_message; }

private:
    juce::String m_message;
};

/** The system's text for an errno value, thread-safe (strerror_r). */
juce::String systemErrorText (int errorNumber);
} // namespace qrm
