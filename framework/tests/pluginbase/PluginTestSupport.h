#pragma once

#include "TestPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace pbtest
{
/** A plug-in with no parameters of its own: tests add what they need. */
class BarePlugin : public AudioPlugin
{
public:
    BarePlugin() : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}
    ~BarePlugin() override { stopProcessing(); }

    /** Adds a continuous parameter of a section with a factory controller; returns its index. */
    int addContinuous (const juce::String& name, int controller = MIDI::none, int section = 0, float factory = 0.0f)
    {
        addParameter (name, { "" }, 1, true, factory, controller, section);
        return getNumParams() - 1;
    }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }
};

/** A prepared test plug-in. */
inline std::unique_ptr<TestPlugin> makePrepared (int blockSize = 512)
{
    auto p = std::make_unique<TestPlugin>();
    p->prepareToPlay (48000.0, blockSize);
    return p;
}

/** Runs one block of `numSamples` with the given MIDI. */
inline void runBlock (AudioPlugin& p, juce::MidiBuffer& midi, int numSamples = 512)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    p.processBlock (buffer, midi);
}

/** Runs one block without MIDI. */
inline void runBlock (AudioPlugin& p, int numSamples = 512)
{
    juce::MidiBuffer midi;
    runBlock (p, midi, numSamples);
}

/** The value of a named parameter. */
inline float valueOf (AudioPlugin& p, const char* name)
{
    return p.parameter (p.findParameter (name)).value.load();
}
} // namespace pbtest
