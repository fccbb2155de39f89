// The editor base without a display: change deliveries become one named call per changed
// parameter, GUI writes do not echo, "fetchAllParameters" reaches every widget, learn reports.

#include "AllocationCounter.h"
#include "PluginTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>

using namespace pbtest;

namespace
{
/** A widget's broadcast object that counts the notifications it receives by name. */
struct Widget
{
    Object broadcast;
    std::map<juce::String, int> calls;
    std::vector<int> learned;

    Widget (AudioPluginEditor& editor, int numParams)
    {
        for (int i = 0; i < numParams; ++i)
            for (const juce::String prefix : { "paramValueChanged", "paramMidiMapChanged" })
            {
                const auto name = prefix + juce::String (i);
                broadcast.getRawFunctor (juce::Identifier (name)) = [this, name] (helper::DynamicMethodParamStack&) { ++calls[name]; };
            }
        broadcast.getRawFunctor ("midiLearnHasLearnedSomething") = [this] (helper::DynamicMethodParamStack& s)
        {
            learned.push_back (s.arg<int> (0));
        };
        // Broadcast objects link opposite to the component tree: the editor's under the widget's.
        Object::linkToParent (&editor.getBroadcastObject(), &broadcast);
    }

    int total() const
    {
        int n = 0;
        for (const auto& [name, count] : calls)
            n += count;
        return n;
    }
};

class EditorBase : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    TestPlugin plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { plugin.createEditor() };
    AudioPluginEditor& editor { dynamic_cast<AudioPluginEditor&> (*editorHolder) };
    Widget widget { editor, plugin.getNumParams() };

    void fetchAll()
    {
        int scratch = 0;
        helper::DynamicMethodParamStack s;
        s.setResult (&scratch);
        editor.callDynamicMethod ("fetchAllParameters", s);
    }

    void deliverAll() { editor.deliverPendingNotifications(); }
};
} // namespace

TEST_F (EditorBase, FetchAllParametersReachesEveryWidgetOnce)
{
    fetchAll();
    const auto n = plugin.getNumParams();
    EXPECT_EQ ((int) widget.calls.size(), 2 * n);
    EXPECT_EQ (widget.total(), 2 * n);
}

TEST_F (EditorBase, FiveWritesGiveOneNotificationPerParameter)
{
    deliverAll();
    fetchAll();
    widget.calls.clear();

    for (int i = 0; i < 5; ++i)
    {
        plugin.setParameterValue (0, false, true, 0.1f * (float) i);
        plugin.setParameterValue (3, false, true, 0.05f * (float) i);
    }
    deliverAll();
    EXPECT_EQ (widget.calls["paramValueChanged0"], 1);
    EXPECT_EQ (widget.calls["paramValueChanged3"], 1);
    EXPECT_EQ (widget.total(), 2);
}

TEST_F (EditorBase, GuiWritesDoNotEchoUntilAnotherDeliveryOrAFetch)
{
    deliverAll();
    fetchAll();
    widget.calls.clear();

    // The GUI's setter: the host hears of it, the editor gets no message.
    int index = 2, scratch = 0;
    float v = 0.9f;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &index).setArg (1, &v).setResult (&scratch);
    editor.callDynamicMethod ("setParameterFloat", s);  // bubbles up to the plug-in
    EXPECT_EQ (valueOf (plugin, "mode"), 0.9f);
    deliverAll();
    EXPECT_EQ (widget.total(), 0);

    // The next delivery caused by another change reports it too.
    plugin.getParameters()[0]->setValue (0.2f);
    deliverAll();
    EXPECT_EQ (widget.calls["paramValueChanged0"], 1);
    EXPECT_EQ (widget.calls["paramValueChanged2"], 1);
}

TEST_F (EditorBase, ControllerMovesNotifyBothParametersAndLearnReports)
{
    deliverAll();
    fetchAll();
    widget.calls.clear();

    const auto gain = plugin.findParameter ("gain");
    const auto mode = plugin.findParameter ("mode");
    plugin.assignController (7, mode, true);  // moves from gain to mode
    deliverAll();
    EXPECT_EQ (widget.calls["paramMidiMapChanged" + juce::String (gain)], 1);
    EXPECT_EQ (widget.calls["paramMidiMapChanged" + juce::String (mode)], 1);
    EXPECT_EQ (widget.total(), 2);

    // A controller captured by a block is reported with its slot, and learning ends.
    plugin.prepareToPlay (48000.0, 64);
    plugin.learnState = AudioPlugin::learnWaiting;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 1), 0);
    runBlock (plugin, midi, 64);
    deliverAll();
    EXPECT_EQ (widget.learned, std::vector<int> { 74 });
    EXPECT_EQ (plugin.learnState.load(), (int) AudioPlugin::learnIdle);

    // Learning started again before the delivery: the delivery stops it without a report.
    plugin.learnState = AudioPlugin::learnWaiting;
    plugin.editorEpochs.learn.fetch_add (1);
    deliverAll();
    EXPECT_EQ (plugin.learnState.load(), (int) AudioPlugin::learnIdle);
    EXPECT_EQ (widget.learned.size(), 1u);
}

TEST_F (EditorBase, TheEditorStopsListeningWhenItGoesAndTheNextOneCatchesUp)
{
    deliverAll();
    widget.calls.clear();
    editorHolder.reset();
    plugin.setParameterValue (0, false, true, 0.3f);
    EXPECT_EQ (widget.total(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> next { plugin.createEditor() };
    auto& nextEditor = dynamic_cast<AudioPluginEditor&> (*next);
    Widget nextWidget { nextEditor, plugin.getNumParams() };
    nextEditor.deliverPendingNotifications();
    EXPECT_EQ (widget.total(), 0);
    EXPECT_EQ (nextWidget.calls["paramValueChanged0"], 1);
}

TEST_F (EditorBase, NotifyingFromTheAudioPathNeitherAllocatesNorPostsMessages)
{
    deliverAll();
    widget.calls.clear();
    const auto valuesBefore = plugin.editorEpochs.values.load();
    const auto mapsBefore = plugin.editorEpochs.midiMaps.load();
    gvn::test::AllocationCounter counter;
    plugin.setParameterValue (1, false, true, 0.7f);
    plugin.assignController (9, 1, false);
    EXPECT_NE (plugin.editorEpochs.values.load(), valuesBefore);
    EXPECT_NE (plugin.editorEpochs.midiMaps.load(), mapsBefore);
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (counter.count(), 0u);
    }
    counter.pause();
    deliverAll();
    EXPECT_EQ (widget.calls["paramValueChanged1"], 1);
    EXPECT_EQ (widget.calls["paramMidiMapChanged1"], 1);
}

TEST_F (EditorBase, EveryOpenEditorIsNotifiedOfEveryChange)
{
    std::unique_ptr<juce::AudioProcessorEditor> secondHolder { plugin.createEditor() };
    auto& second = dynamic_cast<AudioPluginEditor&> (*secondHolder);
    Widget secondWidget { second, plugin.getNumParams() };

    const auto mode = plugin.findParameter ("mode");
    plugin.setParameterValue (0, false, true, 0.2f);
    plugin.assignController (7, mode, true);  // moves from gain (0) to mode

    // The first editor's delivery must not take the change away from the second.
    deliverAll();
    second.deliverPendingNotifications();
    for (auto* w : { &widget, &secondWidget })
    {
        EXPECT_EQ (w->calls["paramValueChanged0"], 1);
        EXPECT_EQ (w->calls["paramMidiMapChanged0"], 1);
        EXPECT_EQ (w->calls["paramMidiMapChanged" + juce::String (mode)], 1);
    }

    // Nothing new: neither editor calls anything again.
    widget.calls.clear();
    secondWidget.calls.clear();
    second.deliverPendingNotifications();
    deliverAll();
    EXPECT_EQ (widget.total() + secondWidget.total(), 0);

    // A learnt controller is reported once, by whichever editor looks first.
    plugin.prepareToPlay (48000.0, 64);
    plugin.learnState = AudioPlugin::learnWaiting;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 5), 0);
    runBlock (plugin, midi, 64);
    second.deliverPendingNotifications();
    deliverAll();
    EXPECT_EQ (secondWidget.learned, std::vector<int> { 21 });
    EXPECT_TRUE (widget.learned.empty());
}

TEST (EditorBaseLearn, ACaptureWithNoEditorOpenWaitsAndIsNotReportedByTheNextEditor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    plugin.learnState = AudioPlugin::learnWaiting;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 5), 0);
    runBlock (plugin, midi, 64);
    EXPECT_EQ (plugin.learnState.load(), 30);  // captured, waiting in the learn state

    std::unique_ptr<juce::AudioProcessorEditor> holder { plugin.createEditor() };
    auto& editor = dynamic_cast<AudioPluginEditor&> (*holder);
    Widget widget { editor, plugin.getNumParams() };
    editor.deliverPendingNotifications();
    EXPECT_TRUE (widget.learned.empty()) << "the learn page must not open unasked";
    EXPECT_EQ (plugin.learnState.load(), 30);

    // A capture while this editor is open is reported as usual.
    plugin.learnState = AudioPlugin::learnWaiting;
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 31, 5), 0);
    runBlock (plugin, midi, 64);
    editor.deliverPendingNotifications();
    EXPECT_EQ (widget.learned, std::vector<int> { 31 });
}
