#pragma once

#include "APlugEventQueue.h"
#include "AudioPlugin.h"
#include "AudioPluginEditor.h"

#include <vector>

/** The test instrument of the plug-in base: a dozen parameters of every kind, several sections,
    one hidden from the host, one with the controller only in its state. It plays a constant
    output equal to the "gain" value last delivered to it as a block event, so hosted automation
    can be heard, and it can record the events it pops. */
class TestPlugin : public AudioPlugin
{
public:
    /** One row of the parameter table. */
    struct ParamSpec
    {
        const char* name;
        int numChoices;          ///< 1 continuous (unit " dB"), 2 switch, else a choice list
        int storeMode;
        bool hostVisible;
        float factory;           ///< the factory value (continuous) or choice / on (others)
        int factoryController;
        int section;
    };

    /** The parameter table, in index order. */
    static const std::vector<ParamSpec>& table();

    /** The choice texts the table gives a parameter with n choices. */
    static juce::StringArray choicesFor (const ParamSpec& spec);

    /** A popped event as the test plug-in saw it. */
    struct Event
    {
        int kind = 0;
        int position = 0;
        int paramIndex = -1;
        float value = 0.0f;
        juce::uint8 bytes[3] {};
        int size = 0;
    };

    TestPlugin();
    ~TestPlugin() override;

    /** Records popped events into `recorded` (its capacity is reserved here). */
    void startRecording (size_t capacity);

    std::vector<Event> recorded;
    bool recording = false;

    /** Every message handleMidiMessage saw, in order (recording only). */
    std::vector<juce::MidiMessage> handled;

    /** Hook counters and the order of the state hooks. */
    int prepareCalls = 0;
    int processCalls = 0;
    juce::uint32 mxcsrInProcess = 0;   ///< the floating-point control register during the last block
    juce::StringArray hookLog;

    /** The extra state key this plug-in writes and reads ("test_extra"), and whether loading is allowed. */
    int extraValue = 0;
    bool allowExtraLoad = true;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

protected:
    juce::AudioProcessorEditor* createPluginEditor() override;
    void prepare (int samplesPerBlock, double rate) override;
    void process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue) override;
    void handleMidiMessage (const juce::MidiMessage& message) override;
    void beginStateLoad (int section) override;
    void endStateLoad (int section) override;
    void saveExtraState (int section, TSVSerializer& store) override;
    void saveResetExtraState (int section, TSVSerializer& store) override;
    bool canLoadExtraState (int section, const TSVSerializer& store) override;
    void loadExtraState (int section, const TSVSerializer& store) override;

private:
    float level = 0.0f;
};

/** The editor of the test plug-in: the editor base with a size. */
class TestEditor : public AudioPluginEditor
{
public:
    explicit TestEditor (AudioPlugin& p) : AudioPluginEditor (p) { setSize (200, 100); }
};
