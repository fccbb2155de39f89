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

/** The trace switch's value when nobody asked for the trace: unset in a release build (its
    default), "0" in a debug build (whose default is on). */
inline const char* traceNotAskedFor() noexcept
{
#ifdef NDEBUG
    return nullptr;
#else
    return "0";
#endif
}
} // namespace gvn::test
