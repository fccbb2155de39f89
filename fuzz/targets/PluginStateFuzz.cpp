// Plug-in state from a host or a preset file, loaded into the plug-in base's test instrument:
// setStateInformation, and then the state it holds must save and load back unchanged.

#include "TestPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>

namespace
{
TestPlugin& plugin()
{
    // One instrument for the whole run (the GUI layer started once, as in a host); every input
    // starts from the factory state.
    static juce::ScopedJuceInitialiser_GUI juce;
    static auto* instance = [] { auto* p = new TestPlugin(); p->prepareToPlay (48000.0, 64); return p; }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = plugin();
    p.factoryResetParameters (-1);
    p.setStateInformation (data, (int) size);

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    if (first != second)
        std::abort();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return 0;
}
