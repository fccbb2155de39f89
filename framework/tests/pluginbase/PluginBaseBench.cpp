// The cost of building one block's event queue: a plug-in with 1500 event parameters, with all
// of them changed before the block, and with bursts of 1000 MIDI events at one sample position.
// Prints the mean time per block for each case. Run by hand: build/framework/pluginbase_bench

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "APlugEventQueue.h"
#include "AudioPlugin.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
// Stands in for a real instrument whose processing is only the draining of the queue, so the
// measured time is mostly the base class building events and handing them out.
class BenchPlugin : public AudioPlugin
{
public:
    explicit BenchPlugin (int numParams)
        : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // The first 800 parameters are visible to the host, the first 100 sit on controllers 0 to
        // 99, and sections cycle through 0, 1 and 2. The controller case below relies on that
        // mapping.
        for (int i = 0; i < numParams; ++i)
            addParameter ("p" + juce::String (i), { "" }, 1, i < 800, 0.0f, i < 100 ? i : (int) MIDI::none, i % 3);
    }
    // Runs here because the members of this class are gone by the time the base destructor starts.
    ~BenchPlugin() override { stopProcessing(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // Adds up over all the cases, warm-up blocks included, and is never reset.
    int popped = 0;

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }
    void process (juce::AudioBuffer<float>&, APlugEventQueue& queue) override
    {
        int kind = 0, position = 0;
        ParamChange change;
        juce::MidiMessage message;
        while (queue.popEvent (kind, change, message, position))
            ++popped;
    }
};

void run (const char* name, BenchPlugin& plugin, const std::function<void (juce::MidiBuffer&)>& fill)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    constexpr int warmUp = 20, blocks = 500;
    double total = 0.0;
    for (int b = 0; b < warmUp + blocks; ++b)
    {
        // The fill stays outside the timed span, so setting parameters or writing MIDI is not part
        // of the result.
        fill (midi);
        const auto start = std::chrono::steady_clock::now();
        plugin.processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        // Of the 520 blocks the first 20 run without being counted, and the sum is divided by the
        // other 500.
        if (b >= warmUp)
            total += std::chrono::duration<double, std::micro> (end - start).count();
    }
    std::printf ("%-52s %9.2f us per block\n", name, total / blocks);
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    // A result of 0 or more ends the program with that exit code; a negative one means carry on.
    if (const int r = benchargs::check (argc, argv, "usage: pluginbase_bench [--verbose]\nThe cost of building one block's event queue.\n"); r >= 0)
        return r;
    BenchPlugin plugin (1500);
    plugin.prepareToPlay (48000.0, 512);

    run ("1500 parameters, none changed, no MIDI", plugin, [] (juce::MidiBuffer& m) { m.clear(); });
    run ("1500 parameters, all changed, no MIDI", plugin, [&] (juce::MidiBuffer& m)
    {
        m.clear();
        // Values run from 0 to 6/7, so they stay inside the range 0 to 1.
        for (int i = 0; i < plugin.getNumParams(); ++i)
            plugin.setParameterValue (i, false, false, (float) (i % 7) / 7.0f);
    });
    run ("1000 note-ons at one position", plugin, [] (juce::MidiBuffer& m)
    {
        m.clear();
        for (int i = 0; i < 1000; ++i)
            m.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), 100);
    });
    run ("1000 note-ons and note-offs at one position", plugin, [] (juce::MidiBuffer& m)
    {
        m.clear();
        for (int i = 0; i < 1000; ++i)
            m.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100)
                                   : juce::MidiMessage::noteOff (1, i % 128), 100);
    });
    run ("1000 mapped controllers at one position", plugin, [] (juce::MidiBuffer& m)
    {
        m.clear();
        // Controllers 0 to 99 are the ones the first 100 parameters own, so each is hit ten times
        // per block.
        for (int i = 0; i < 1000; ++i)
            m.addEvent (juce::MidiMessage::controllerEvent (1, i % 100, i % 128), 100);
    });
    run ("1000 mixed events spread over the block", plugin, [] (juce::MidiBuffer& m)
    {
        m.clear();
        // Positions run from 0 to 499, two events on each, which keeps them inside the 512
        // samples.
        for (int i = 0; i < 1000; ++i)
            m.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 90), i / 2);
    });
    std::printf ("events popped: %d\n", plugin.popped);
    return 0;
}
