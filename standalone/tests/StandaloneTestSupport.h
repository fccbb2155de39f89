#pragma once

#include "DemoLibrary.h"
#include "OfflineAudioDevice.h"
#include "StandalonePluginHolder.h"

#include <functional>

namespace gvn::standalonetest
{
using gvn::test::demoLibrary;
using gvn::test::waitForLibrary;
using gvn::test::waitUntil;

/** Holder options whose only device type is OfflineDeviceType with these device names. */
StandalonePluginHolder::Options offlineOptions (OfflineOutput& output, juce::StringArray deviceNames = { "Offline output" });
} // namespace gvn::standalonetest
