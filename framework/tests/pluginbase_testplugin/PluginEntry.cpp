// The entry point JUCE's plug-in wrappers call to build the test instrument.
#include "TestPlugin.h"

#include "FrameworkTrace.h"

namespace
{
// In a host the framework's trace lines are written only when asked (GORVANTH_VERBOSE=1, or a
// debug build): from the moment the binary is loaded, and again for every instance made, so a
// host process that sets the variable late still gets them.
[[maybe_unused]] const bool traceSwitchAtLoad = pellum::FrameworkTrace::takeEnvironmentSwitch();
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    pellum::FrameworkTrace::takeEnvironmentSwitch();
    return new TestPlugin();
}
