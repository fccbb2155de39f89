// Plug-in state from a host or a preset file, loaded into the plug-in base's test instrument:
// setStateInformation, and then the state it holds must save and load back unchanged; then the
// same bytes as a state file loaded into one section (0, 2) and into a section number no
// parameter has (-5).

#include "StateRoundTrip.h"
#include "TestPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
TestPlugin& plugin()
{
    // One instrument for the whole run (the GUI layer started once, as in a host); every input
    // starts from the factory state.
    // Destroyed at exit before JUCE and before the module's shutdown chain (both set up earlier).
    static juce::ScopedJuceInitialiser_GUI juce;
    static const auto instance = [] { auto p = std::make_unique<TestPlugin>(); p->prepareToPlay (48000.0, 64); return p; }();
    return *instance;
}

const juce::File& stateFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("gorvanth-fuzz-plugin-state-" + juce::String ((int) ::getpid()) + ".txt");
    static const struct RemovedAtExit
    {
        ~RemovedAtExit() { file.deleteFile(); }
    } removedAtExit;
    return file;
}
} // namespace

// The instrument is built before the first input, so its lasting allocations (the framework's
// pools, JUCE's string pool) are not taken for leaks of an input.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = plugin();
    p.hookLog.clear();   // the hooks log every load: kept, it would grow for the whole run
    p.factoryResetParameters (-1);
    p.setStateInformation (data, (int) size);

    gvn::fuzz::expectStateRoundTrip (p);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    if (! stateFile().replaceWithData (data, size))
        std::abort();
    for (const int section : { 0, 2, -5 })
    {
        p.factoryResetParameters (-1);
        p.loadFromFile (stateFile(), section);
        p.processBlock (buffer, midi);
    }
    p.hookLog.clear();
    return 0;
}
