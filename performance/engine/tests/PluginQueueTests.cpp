// The engine inside a real AudioPlugin: parameters through AudioPluginParameters, events through
// the base's own block queue.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** A plug-in with the instrument's parameter kinds at their declaration indices, whose process
    hook runs the engine. */
class EnginePlugin final : public AudioPlugin
{
public:
    EnginePlugin() : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        const FixtureParameters kinds;
        for (int i = 0; i < FixtureParameters::count; ++i)
        {
            const auto& e = kinds.entries[(size_t) i];
            juce::StringArray choices;
            for (int c = 0; c < e.choices; ++c)
                choices.add (e.choices == 1 ? juce::String() : juce::String (c));
            addParameter ("p" + juce::String (i), choices, 1, true, e.value, MIDI::none, 0);
            parameter (i).converter = e.converter;
        }
    }

    ~EnginePlugin() override { stopProcessing(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    RecordingOutput out;
    RecordingStringPlayer strings { out };
    NoChordDetector chords;
    AudioPluginParameters view { *this };
    VorlakScriptEngine engine { out, view, strings, chords };

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }
    void prepare (int, double rate) override { engine.prepare (rate); }
    void process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue) override { engine.processBlock (buffer, queue, false); }
};

void run (EnginePlugin& p, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    p.processBlock (buffer, midi);
    midi.clear();
}
} // namespace

TEST (EngineInPlugin, NotesPedalAndPickupTravelThroughTheBaseQueue)
{
    auto plugin = std::make_unique<EnginePlugin>();
    plugin->prepareToPlay (44100.0, 64);

    juce::MidiBuffer midi;
    run (*plugin, midi); // the forced events of the first block
    plugin->out.calls.clear();

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);  // 69
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 6);
    midi.addEvent (juce::MidiMessage::noteOn (1, 2, (juce::uint8) 100), 7); // pickup key
    run (*plugin, midi);
    EXPECT_EQ (plugin->parameter (EngineParam::sustainPedal).value.load(), 1.0f);
    EXPECT_FLOAT_EQ (plugin->parameter (EngineParam::pickup).value.load(), 2.0f / 3.0f);

    for (int i = 0; i < 10; ++i)
        run (*plugin, midi);
    EXPECT_TRUE (plugin->engine.currentParamPackage()->has (PackageSwitch::sustainPedal));

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0); // 768: held by the pedal
    for (int i = 0; i < 10; ++i)
        run (*plugin, midi);
    EXPECT_EQ (plugin->engine.countSounding(), 1);

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0); // 1408: lifted
    for (int i = 0; i < 12; ++i)
        run (*plugin, midi);

    EXPECT_EQ (plugin->engine.countSounding(), 0);
    const std::string trace = [&] {
        std::string t;
        for (const auto& c : plugin->out.calls)
            if (std::string (c.op) != "  with")
                t += std::to_string (c.time) + " " + c.op + "\n";
        return t;
    }();
    // In call order: the pickup write comes back at the next block start (128) and is scheduled
    // after the wait; the note closes at 69 + 441; the lifted pedal arrives at 1472 and releases
    // at 1472 + 441.
    EXPECT_EQ (trace, "569 setModeFromTable\n510 playPitched\n1913 stopPitched\n");
}
