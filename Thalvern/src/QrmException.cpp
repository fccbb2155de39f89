#include "QrmException.h"

#include <cstring>

namespace qrm
{
Exception::Exception (const juce::String& message, const juce::String& sourceFile, int line)
    : m_message (message + " in file:" + sourceFile + ", line:" + juce::String (line))
{
}

juce::String systemErrorText (int errorNumber)
{
    char buffer[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU variant returns a pointer that may or may not be the buffer.
    const char* text = ::strerror_r (errorNumber, buffer, sizeof (buffer));
    return juce::String::fromUTF8 (text != nullptr ? text : "unknown error");
#else
    if (::strerror_r (errorNumber, buffer, sizeof (buffer)) != 0)
        return "error " + juce::String (errorNumber);
    return juce::String::fromUTF8 (buffer);
#endif
}
} // namespace qrm
