// The entry point JUCE's plug-in wrappers call to build the test instrument.
#include "TestPlugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestPlugin();
}
