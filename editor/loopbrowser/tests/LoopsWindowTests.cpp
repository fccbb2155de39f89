// The loops window over a real loop library in a temp folder and a real instrument: the lists'
// fill and sort, the row handlers, file drop, export bytes and the preview's stop and restore.
#include "PythonMido.h"
#include "LoopsWindow.h"

#include "LoopTestSupport.h"
#include "ProcessorTestSupport.h"
#include "StarterLoops.h"
#include "VorlakPlugin.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // JUCE's own, in juce_events
}

using namespace gvn::looptest;

namespace
{
/** Delivers what is queued (rows and editors are let go of after their own event). */
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

std::string parametersOf (AudioPlugin& p)
{
    TSVSerializer s;
    p.saveParametersTo (s, -1);
    return s.toText();
}

std::vector<juce::String> rowNames (const LoopRowList& list)
{
    std::vector<juce::String> names;
    for (int i = 0; i < list.size(); ++i)
        names.push_back (list.row (i)->name());
    return names;
}

struct LoopsWindowTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    LoopsFolder folder;
    std::unique_ptr<VorlakPlugin> plugin = gvn::plugintest::makeLoaded();
    std::unique_ptr<LoopCollectionModel> model;
    LoopPreviewController preview;
    std::unique_ptr<LoopsWindow> window;
    std::vector<juce::String> messages;
    float tempo = 97.0f;

    void open (bool starter)
    {
        if (starter)
            StarterLoops::install (folder.root);
        model = std::make_unique<LoopCollectionModel> (folder.root);
        window = std::make_unique<LoopsWindow> (LoopBrowserLinks { *model, preview, *plugin, [this] { return tempo; } });
        window->showMessage = [this] (const juce::String& m) { messages.push_back (m); };
        window->startExternalDrag = [] (const juce::StringArray&) { return true; };
    }

    void TearDown() override
    {
        window.reset();
        pumpMessages();
    }

    juce::File midiFileOnDisk (const juce::String& name)
    {
        auto f = juce::File (folder.dir.path().string()).getChildFile (name);
        auto bytes = midiFile (0, 480, { track (ev (0, { 0x90, 0x40, 0x64 }) + ev (480, { 0x80, 0x40, 0 })) });
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }
};
} // namespace

TEST (LoopGroupSort, CodePointOrderWithCleanAndAmbientsMovedToTheSixthPlace)
{
    struct Case { juce::StringArray in; juce::StringArray out; };
    const std::vector<Case> cases {
        { { "b", "a", "B", "ab", "A" }, { "A", "B", "a", "ab", "b" } },
        { { "Rock", "Clean", "Metal", "Ambients" }, { "Metal", "Rock", "Clean", "Ambients" } },
        { { "a", "b", "c", "d", "e", "f", "g", "Clean", "Ambients" }, { "a", "b", "c", "d", "Clean", "Ambients", "e", "f", "g" } },
        { { "clean", "Clean" }, { "clean", "Clean" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (sortedGroupNames (c.in), c.out) << c.in.joinIntoString (",");
}

TEST_F (LoopsWindowTest, StarterContentFillsBothListsSortedFromTheModel)
{
    open (true);
    EXPECT_EQ (rowNames (window->groupList), (std::vector<juce::String> { "Metal", "Rock", "Clean", "Ambients" }));
    EXPECT_EQ (window->loopList.size(), 0);
    EXPECT_FALSE (window->dragButton.isEnabled());

    window->groupList.handleSelect (*window->groupList.find ("Clean"));
    EXPECT_EQ (model->selectedGroup(), "Clean");
    EXPECT_EQ (window->groupList.selected(), window->groupList.find ("Clean"));
    EXPECT_TRUE (window->groupList.find ("Clean")->nameBar.renameButton.isVisible());
    EXPECT_EQ (rowNames (window->loopList),
               (std::vector<juce::String> { "Arpeggio Em7 Cmaj7", "Funk stabs E9", "Strum G D Em C", "Triads walk up A" }));
    EXPECT_EQ (window->loopList.find ("Strum G D Em C")->tempoLabel.getText(), "96");
    EXPECT_EQ (window->groupList.find ("Clean")->starsBar.stars, 4);

    window->loopList.handleSelect (*window->loopList.find ("Funk stabs E9"));
    EXPECT_EQ (model->selectedLoop(), "Funk stabs E9");
    EXPECT_TRUE (window->dragButton.isEnabled());
}

TEST_F (LoopsWindowTest, RenameRateAndDeleteGoThroughTheModelAndKeepTheTempo)
{
    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Ambients"));
    auto* row = window->loopList.find ("Swell Dadd9");
    ASSERT_NE (row, nullptr);
    window->loopList.handleSelect (*row);

    window->loopList.handleRename (*row, "Swell two");
    EXPECT_EQ (row->name(), "Swell two");
    EXPECT_TRUE (model->loops().contains ("Swell two"));
    window->loopList.handleRate (*row, 1);
    EXPECT_EQ (row->starsBar.stars, 1);
    std::int8_t stars = 0;
    float bpm = 0;
    ASSERT_TRUE (model->getLoopProps ("Swell two", stars, bpm));
    EXPECT_EQ (stars, 1);
    EXPECT_EQ (bpm, 70.0f);

    // A taken name is refused with the model's message and the row stays.
    window->loopList.handleRename (*row, "Arpeggio Am9");
    EXPECT_EQ (row->name(), "Swell two");
    ASSERT_EQ (messages.size(), 1u);

    window->loopList.handleDelete (*row);
    EXPECT_EQ (window->loopList.find ("Swell two"), nullptr);
    EXPECT_FALSE (model->loops().contains ("Swell two"));
    EXPECT_EQ (window->loopList.selected(), nullptr);

    window->groupList.handleRate (*window->groupList.find ("Rock"), 2);
    EXPECT_EQ (model->groups()["Rock"].stars, 2);
    window->groupList.handleDelete (*window->groupList.find ("Ambients"));
    EXPECT_EQ (window->groupList.find ("Ambients"), nullptr);
    EXPECT_EQ (window->loopList.size(), 0);
    pumpMessages();
}

TEST_F (LoopsWindowTest, NewGroupThenDroppedFilesBecomeNumberedNewLoopsWithHostTempo)
{
    open (false);
    window->createNewGroup();
    EXPECT_EQ (model->selectedGroup(), "new group");
    window->createNewGroup();
    EXPECT_EQ (model->selectedGroup(), "new group (0)");

    auto mid = midiFileOnDisk ("a.mid");
    for (auto expected : { "new loop", "new loop (0)", "new loop (1)" })
    {
        window->loopScroll.filesDropped ({ mid.getFullPathName() }, 0, 0);
        EXPECT_EQ (model->selectedLoop(), expected);
        ASSERT_NE (window->loopList.selected(), nullptr);
        EXPECT_EQ (window->loopList.selected()->name(), expected);
    }
    std::int8_t stars = 0;
    float bpm = 0;
    ASSERT_TRUE (model->getLoopProps ("new loop", stars, bpm));
    EXPECT_EQ (bpm, 97.0f);

    window->loopScroll.filesDropped ({ mid.getFullPathName(), mid.getFullPathName() }, 0, 0);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "only one file is allowed");
    EXPECT_EQ (window->loopList.size(), 3);

    auto junk = juce::File (folder.dir.path().string()).getChildFile ("junk.mid");
    junk.replaceWithText ("not midi at all, really not");
    window->loopScroll.filesDropped ({ junk.getFullPathName() }, 0, 0);
    EXPECT_EQ (messages.size(), 2u);
    EXPECT_EQ (window->loopList.size(), 3);
}

TEST_F (LoopsWindowTest, TheExportedFileIsNotTakenBackByTheLoopList)
{
    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Rock"));
    window->loopList.handleSelect (*window->loopList.find ("Riff in E"));
    window->dragSelectedLoopOut();
    auto file = model->exportTempFile().getFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (window->loopScroll.isInterestedInFileDrag ({ file.getFullPathName() }));
    EXPECT_TRUE (window->loopScroll.isInterestedInFileDrag ({ "/tmp/other.mid" }));
    juce::MidiFile back;
    juce::FileInputStream in (file);
    ASSERT_TRUE (back.readFrom (in));
    EXPECT_EQ (back.getNumTracks(), 1);
}

TEST (LoopExport, TheExampleLoopIsWrittenByteForByte)
{
    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage (0x90, 0x40, 0x64), 0);
    events.addEvent (juce::MidiMessage (0x80, 0x40, 0x00), 480);
    events.addEvent (juce::MidiMessage (0x90, 0x43, 0x64), 480);
    events.addEvent (juce::MidiMessage (0x80, 0x43, 0x00), 960);
    auto bytes = loopMidiFileBytes ("Riff A", events, 480);
    const std::vector<std::uint8_t> expected {
        0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0, 0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 0x20,
        0x00, 0x90, 0x40, 0x64, 0x00, 0xFF, 0x03, 0x06, 0x52, 0x69, 0x66, 0x66, 0x20, 0x41,
        0x83, 0x60, 0x80, 0x40, 0x00, 0x00, 0x90, 0x43, 0x64, 0x83, 0x60, 0x80, 0x43, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    EXPECT_EQ (std::vector<std::uint8_t> (b, b + bytes.getSize()), expected);
}

TEST_F (LoopsWindowTest, ClosingTheWindowWhilePreviewingRestoresTheUsersParameters)
{
    const auto before = parametersOf (*plugin);
    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Rock"));
    window->loopList.handleSelect (*window->loopList.find ("Chug palm muted"));
    window->setPlaying (true);
    EXPECT_TRUE (preview.getState().playing);
    EXPECT_TRUE (preview.getState().parametersSaved);
    window->loopList.handleSelect (*window->loopList.find ("Riff in E"));
    window.reset();
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_FALSE (preview.getState().parametersSaved);
    EXPECT_EQ (parametersOf (*plugin), before);
}

TEST_F (LoopsWindowTest, PlayStopAndSyncDriveThePreviewRecord)
{
    const auto before = parametersOf (*plugin);
    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Clean"));
    window->loopList.handleSelect (*window->loopList.find ("Funk stabs E9"));
    window->syncButton.on = false;
    window->syncChanged();
    EXPECT_FALSE (preview.getState().syncToHost);
    EXPECT_EQ (preview.getState().bpm, 104.0f);
    window->setPlaying (true);
    EXPECT_EQ (preview.getState().events.getNumEvents() > 0, true);
    window->setPlaying (false);
    EXPECT_TRUE (preview.getState().stopPending);
    EXPECT_EQ (parametersOf (*plugin), before);
}

TEST_F (LoopsWindowTest, AnExportedStarterLoopReadsBackInMido)
{
    const juce::String python = gvn::test::pythonWithMido();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-mido is not installed (apt-get install python3-mido)";

    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Clean"));
    window->loopList.handleSelect (*window->loopList.find ("Strum G D Em C"));
    const auto file = window->exportSelectedLoop();
    ASSERT_TRUE (file.existsAsFile()) << model->lastError();

    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    ASSERT_TRUE (model->getSelectedLoopContent (events, tpq, settings));
    int notes = 0;
    for (auto* e : events)
        notes += e->message.isNoteOn() ? 1 : 0;

    juce::ChildProcess mido;
    ASSERT_TRUE (mido.start (juce::StringArray { python, "-c",
        "import sys, mido\nf = mido.MidiFile(sys.argv[1])\n"
        "print(f.type, f.ticks_per_beat, len(f.tracks), f.tracks[0].name, sum(1 for m in f.tracks[0] if m.type == 'note_on' and m.velocity > 0))",
        file.getFullPathName() }));
    const auto out = mido.readAllProcessOutput().trim();
    EXPECT_EQ (out, "1 " + juce::String (tpq) + " 1 Strum G D Em C " + juce::String (notes));
}

TEST_F (LoopsWindowTest, OpeningAndClosingFiftyTimesDuringAPreviewKeepsTheUsersParameters)
{
    const auto before = parametersOf (*plugin);
    open (true);
    window->groupList.handleSelect (*window->groupList.find ("Metal"));
    window->loopList.handleSelect (*window->loopList.find ("Gallop E"));
    for (int i = 0; i < 50; ++i)
    {
        window->setPlaying (true);
        window->loopList.handleDelete (*window->loopList.row (0)); // a row deleted from its own event
        window.reset();
        window = std::make_unique<LoopsWindow> (LoopBrowserLinks { *model, preview, *plugin, [this] { return tempo; } });
        window->showMessage = [this] (const juce::String& m) { messages.push_back (m); };
        if (window->loopList.size() == 0)
        {
            window->createNewGroup();
            window->loopScroll.filesDropped ({ midiFileOnDisk ("b.mid").getFullPathName() }, 0, 0);
        }
        else
            window->loopList.handleSelect (*window->loopList.row (0));
    }
    pumpMessages();
    window.reset();
    EXPECT_EQ (parametersOf (*plugin), before);
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_TRUE (messages.empty()) << messages.front();
}

TEST (LoopNameFilter, TypedNamesLoseSlashesColonsAndQuotesAndStopAt127Characters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LoopNameBar bar;
    bar.label.setText ("x", juce::dontSendNotification);
    bar.beginRename();
    ASSERT_NE (bar.editor, nullptr);
    bar.editor->setText ({}, false);
    bar.editor->insertTextAtCaret ("a/b:c\"d'e Riff-2 (x)");
    EXPECT_EQ (bar.editor->getText(), "abcde Riff-2 (x)");
    bar.editor->setText ({}, false);
    bar.editor->insertTextAtCaret (juce::String::repeatedString ("z", 200));
    EXPECT_EQ (bar.editor->getText().length(), 127);
    bar.endRename (false);
}
