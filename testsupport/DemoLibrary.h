#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gvn::test
{
/** The generated demo library ("small"), made once per build tree and shared by every test program
    that plays the instrument, with "SamplePath.txt" of the program's per-user folder pointing at it.
    Returns the folder. */
juce::File demoLibrary();

/** True once the instrument's shared sample patch finished loading (waits up to `seconds`). */
bool waitForLibrary (double seconds = 60.0);

/** Polls `done` every 5 ms, up to `seconds`. */
bool waitUntil (const std::function<bool()>& done, double seconds = 10.0);
} // namespace gvn::test
