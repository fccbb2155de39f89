// Raw MIDI bytes as a host hands them over, into the plug-in base's block processing: MIDI learn,
// the controller map and the block's event queue. The events must come out in position order.
//
// Input: byte 0 picks the block length, whether MIDI learn is waiting and whether an editor is
// counted open (a learn capture is then announced to editors rather than left waiting); then
// events, each a position step, a length (1 to 8) and that many raw bytes.

#include "TestPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
TestPlugin& plugin()
{
    // Destroyed at exit before JUCE and before the module's shutdown chain (both set up earlier).
    static juce::ScopedJuceInitialiser_GUI juce;
    static const auto instance = [] {
        auto p = std::make_unique<TestPlugin>();
        p->prepareToPlay (48000.0, 512);
        p->startRecording (4096);
        return p;
    }();
    return *instance;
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
    if (size == 0)
        return 0;

    auto& p = plugin();
    const int lengths[] = { 1, 16, 64, 512 };
    const int numSamples = lengths[data[0] & 3];
    p.learnState = (data[0] & 4) != 0 ? AudioPlugin::learnWaiting : AudioPlugin::learnIdle;
    // What an open editor does to the audio side (a real editor's timer thread cannot outlive the
    // GUI layer's shutdown at the end of the run).
    p.openEditors.store ((data[0] & 8) != 0 ? 1 : 0);

    juce::MidiBuffer midi;
    int position = 0;
    for (size_t i = 1; i + 2 <= size;)
    {
        position += (int) (int8_t) data[i];
        const auto length = (size_t) (data[i + 1] & 7) + 1;
        i += 2;
        if (i + length > size)
            break;
        midi.addEvent (data + i, (int) length, position);
        i += length;
    }

    p.recorded.clear();
    p.handled.clear();
    juce::AudioBuffer<float> buffer (2, numSamples);
    p.processBlock (buffer, midi);

    for (size_t i = 1; i < p.recorded.size(); ++i)
        if (p.recorded[i].position < p.recorded[i - 1].position || p.recorded[i].position >= numSamples)
            std::abort();
    return 0;
}
