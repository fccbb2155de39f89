#pragma once

#include <juce_core/juce_core.h>

namespace gvn::test
{
/** True for a line of the framework's trace (FrameworkTrace): a counted singleton made or deleted
    ("CountedSingleton create:" / "delete:"), the message thread started or ended ("message thread
    create good" / "delete good"), the GUI layer's shutdown ("shutdown GUI begin" / "end"). */
inline bool isFrameworkTraceLine (const juce::String& line)
{
    return line.startsWith ("CountedSingleton") || line.startsWith ("message thread") || line.startsWith ("shutdown GUI");
}
} // namespace gvn::test
