#pragma once

#include <juce_core/juce_core.h>

namespace gvn::test
{
/** A Python that can import mido (Debian's python3-mido): the system's /usr/bin/python3 first,
    even when another python3 comes first on the path, then "python3". Empty when neither can. */
inline juce::String pythonWithMido()
{
    for (const char* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { candidate, "-c", "import mido" }) && probe.waitForProcessToFinish (20000)
            && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}
} // namespace gvn::test
