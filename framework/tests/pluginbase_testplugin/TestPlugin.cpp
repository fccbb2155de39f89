/*
 * Builds a plug-in from a fixed parameter table and makes what its base class does visible to
 * tests. The constructor turns each row into a parameter and then sets the special cases by name.
 * In each block the queue is drained first: a change of parameter 0 sets the output level, events
 * are copied if recording is on, and the buffer is filled with that level. The state hooks write
 * their calls to a shared log, which shows their order, and carry one extra integer for section 2
 * or the whole state.
 */
#include "TestPlugin.h"

#include "TSVSerializer.h"

const std::vector<TestPlugin::ParamSpec>& TestPlugin::table()
{
    // Row order is the parameter index, and processing takes index 0 to be "gain", so add new rows
    // at the end. For lists the factory column is a choice number: 13 means the fourteenth text.
    static const std::vector<ParamSpec> rows {
        // name           choices storeMode host   factory  controller      section
        { "gain",           1,    1,        true,  0.5f,    7,              0 },
        { "mute",           2,    1,        true,  0.0f,    MIDI::none,     0 },
        { "mode",           3,    1,        true,  1.0f,    MIDI::none,     0 },
        { "scale",          22,   1,        true,  13.0f,   MIDI::none,     2 },
        { "preset slot",    41,   1,        true,  40.0f,   MIDI::none,     2 },
        { "tone",           1,    1,        true,  0.25f,   74,             2 },
        { "drive",          1,    1,        true,  0.0f,    1,              2 },
        { "gui page",       3,    1,        false, 2.0f,    MIDI::none,     0 },
        { "sustain",        2,    2,        true,  0.0f,    64,             0 },
        { "bend",           1,    1,        true,  0.5f,    MIDI::pitchBend, 0 },
        { "pressure",       1,    1,        true,  0.0f,    MIDI::aftertouch, 2 },
        { "scratch",        1,    1,        true,  0.75f,   MIDI::none,     -5 },
    };
    return rows;
}

juce::StringArray TestPlugin::choicesFor (const ParamSpec& spec)
{
    // A single text is the unit of a continuous parameter, not a choice.
    if (spec.numChoices == 1)
        return { " dB" };
    if (spec.numChoices == 2)
        return { "off", "on" };
    juce::StringArray texts;
    // Numbers the texts from 0, so "mode" gets "mode 0", "mode 1" and "mode 2".
    for (int k = 0; k < spec.numChoices; ++k)
        texts.add (juce::String (spec.name) + " " + juce::String (k));
    return texts;
}

TestPlugin::TestPlugin()
    : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (const auto& row : table())
    {
        const auto choices = choicesFor (row);
        // The switch call takes no store mode, so "sustain", with two choices but mode 2, has to
        // go through the general choice call.
        if (row.numChoices == 1)
            addParameter (row.name, choices, row.storeMode, row.hostVisible, row.factory, row.factoryController, row.section);
        else if (row.numChoices == 2 && row.storeMode == 1)
            addSwitchParameter (row.name, choices, row.hostVisible, row.factory > 0.5f, row.factoryController, row.section);
        else
            addChoiceParameter (row.name, choices, row.storeMode, row.hostVisible, (int) row.factory, row.factoryController, row.section);
    }

    // The bend controller also plays as MIDI; the sustain slot belongs to "sustain" from the factory.
    parameter (findParameter ("bend")).sendsEvents = false;
    // Looked up by name, so this must follow the loop that adds the parameters.
    parameter (findParameter ("drive")).reclaimController = true;
    parameter (findParameter ("pressure")).keepOnReset = true;
    setControllerOwner (64, findParameter ("sustain"));
}

TestPlugin::~TestPlugin()
{
    // Stops while the recording vectors and the log still exist, since they are destroyed before
    // the base destructor runs.
    stopProcessing();
}

void TestPlugin::startRecording (size_t capacity)
{
    // Clearing first drops events of an earlier recording. The flag goes on last, once both
    // vectors have their room.
    recorded.clear();
    recorded.reserve (capacity);
    handled.clear();
    handled.reserve (capacity);
    recording = true;
}

juce::AudioProcessorEditor* TestPlugin::createPluginEditor()
{
    return new TestEditor (*this);
}

void TestPlugin::prepare (int, double)
{
    ++prepareCalls;
}

void TestPlugin::process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue)
{
    ++processCalls;
    // Read inside the block because the base may change the register only for the length of the
    // call.
    mxcsrInProcess = ScopedDenormalGuard::current();
    int kind = 0, position = 0;
    ParamChange change;
    juce::MidiMessage message;
    while (queue.popEvent (kind, change, message, position))
    {
        // Works whether or not recording is on. With several changes in one block the last wins,
        // and a block without one keeps the earlier level.
        if (kind == 0 && change.paramIndex == 0)
            level = change.snapshot.value.value;

        // Stops at the reserved capacity so that adding an event never reallocates during a block;
        // later events are still popped but not recorded.
        if (recording && recorded.size() < recorded.capacity())
        {
            Event e;
            e.kind = kind;
            e.position = position;
            if (kind == 0)
            {
                e.paramIndex = change.paramIndex;
                e.value = change.snapshot.value.value;
            }
            else
            {
                // The event has room for three bytes, so a longer message, such as a system
                // exclusive one, keeps only its first three.
                e.size = juce::jmin (3, message.getRawDataSize());
                for (int i = 0; i < e.size; ++i)
                    e.bytes[i] = message.getRawData()[i];
            }
            recorded.push_back (e);
        }
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
}

void TestPlugin::handleMidiMessage (const juce::MidiMessage& message)
{
    if (recording && handled.size() < handled.capacity())
        handled.push_back (message);
}

void TestPlugin::beginStateLoad (int section) { hookLog.add ("begin " + juce::String (section)); }
void TestPlugin::endStateLoad (int section) { hookLog.add ("end " + juce::String (section)); }

void TestPlugin::saveExtraState (int section, TSVSerializer& store)
{
    // A save of section 0 alone therefore carries no extra key.
    if (section == 2 || section == -1)
        store.setInt ("test_extra", extraValue);
}

void TestPlugin::saveResetExtraState (int, TSVSerializer&) {}

bool TestPlugin::canLoadExtraState (int section, const TSVSerializer&)
{
    // Logged before the answer is given, so a refused load leaves a trace as well.
    hookLog.add ("check " + juce::String (section));
    return allowExtraLoad;
}

void TestPlugin::loadExtraState (int section, const TSVSerializer& store)
{
    hookLog.add ("load " + juce::String (section));
    // A state without the key sets the value to 0 and does not keep the current one.
    if (section == 2 || section == -1)
        extraValue = store.getInt ("test_extra", 0);
}
