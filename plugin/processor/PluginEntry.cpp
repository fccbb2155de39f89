// The factory JUCE's plug-in wrappers call: one VorlakPlugin per plug-in instance.
#include "VorlakPlugin.h"

#include "FrameworkTrace.h"

#include <vesk/FFT.h>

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
    // In a host, sizes with no kept plans start from FFTW's estimate and are measured in the
    // background, so a first start plays at once.
    vesk::fft_set_background_measuring (true);
    return new VorlakPlugin();
}
