// The factory JUCE's plug-in wrappers call: one VorlakPlugin per plug-in instance.
#include "VorlakPlugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlakPlugin();
}
