/*
 * Lets a plug-in holder run on offline devices that record into the caller's `OfflineOutput`.
 */
#include "StandaloneTestSupport.h"

namespace gvn::standalonetest
{
StandalonePluginHolder::Options offlineOptions (OfflineOutput& output, juce::StringArray deviceNames)
{
    StandalonePluginHolder::Options o;
    // Holds `output` by reference, so it must outlive the options; the names are copied.
    o.deviceTypes = [&output, deviceNames] (juce::OwnedArray<juce::AudioIODeviceType>& types) {
        types.add (new OfflineDeviceType (output, deviceNames));
    };
    return o;
}
} // namespace gvn::standalonetest
