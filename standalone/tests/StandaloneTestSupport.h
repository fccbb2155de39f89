#pragma once

#include "OfflineAudioDevice.h"
#include "StandalonePluginHolder.h"

#include <functional>

namespace gvn::standalonetest
{
/** The generated demo library ("small"), made once per build tree, with "SamplePath.txt" of the
    program's per-user folder pointing at it. Returns the folder. */
juce::File demoLibrary();

/** True once the shared sample patch finished loading (waits up to `seconds`). */
bool waitForLibrary (double seconds = 60.0);

/** Holder options whose only device type is OfflineDeviceType with these device names. */
StandalonePluginHolder::Options offlineOptions (OfflineOutput& output, juce::StringArray deviceNames = { "Offline output" });

/** Polls `done` every 5 ms, up to `seconds`. */
bool waitUntil (const std::function<bool()>& done, double seconds = 10.0);
} // namespace gvn::standalonetest
