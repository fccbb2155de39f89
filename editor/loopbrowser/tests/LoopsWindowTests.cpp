// The loops window over a real loop library in a temp folder and a real instrument: the lists'
// fill and sort, the rows' named events and their handlers, file drop, export bytes, the buttons
// and the preview's stop and restore.
#include "PythonMido.h"
#include "LoopsWindow.h"

#include "FormWidgets.h"
#include "LoopTestSupport.h"
#include "RenderThread.h"
#include "ProcessorTestSupport.h"
#include "StarterLoops.h"
#include "VorlakPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace juce
{
// The signature must match JUCE's own definition exactly, since a wrong one is noticed only when
// linking.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // JUCE's own, in juce_events
}

using namespace gvn::looptest;

namespace
{
/** Delivers what is queued (rows are let go of after their own event). */
void pumpMessages()
{
    // With `true` the call returns false as soon as the queue is empty, which ends the loop; with
    // `false` it could wait for a message that never comes. Messages that handlers post while this
    // runs are delivered too.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// Gives the plug-in's parameters as one text, so that a test can take it before and after a
// preview and compare the two strings to see whether anything changed.
std::string parametersOf (AudioPlugin& p)
{
    TSVSerializer s;
    p.saveParametersTo (s, -1);
    return s.toText();
}

// Works for the group list and the loop list alike, as it needs only `size()` and `row
// (i)->name()`. The names come in row order, so comparing the result checks the sort as well as
// the contents.
template <class List>
std::vector<juce::String> rowNames (const List& list)
{
    std::vector<juce::String> names;
    for (int i = 0; i < list.size(); ++i)
        names.push_back (list.row (i)->name());
    return names;
}

// Builds the event by hand, with `at` relative to `c`. The press position equals the event
// position and the drag flag is false, so a handler sees one plain click. `origin` is the
// component on which the press began, `c` itself unless given.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Component* origin = nullptr)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             origin != nullptr ? origin : &c, juce::Time(), at, juce::Time(), 1, false);
}

/** A press (and release) at `at` inside `c`, as the mouse would give them. */
void press (juce::Component& c, juce::Point<float> at = { 3.0f, 3.0f }) { c.mouseDown (mouseAt (c, at)); }
// Needed for the small buttons, which act on release; name bars, star bars and the play and sync
// buttons already act on the press, so `press` is enough for them.
void click (juce::Component& c, juce::Point<float> at = { 3.0f, 3.0f })
{
    c.mouseDown (mouseAt (c, at));
    c.mouseUp (mouseAt (c, at));
}

/** A press on star `k` (1 to 5) of a rating bar: the star is where the press starts. */
void pressStar (LoopStarsBar& bar, int k)
{
    // Stars are counted from 1 and the array from 0, so star 5 is `starButtons[4]`; `k` outside 1
    // to 5 would index past the five stars.
    auto& star = *bar.starButtons[k - 1];
    bar.mouseDown (mouseAt (star, { 4.0f, 4.0f }, &star));
}

// The window works on the model, the preview and the plug-in by reference through its links, so
// they must outlive it. `TearDown` therefore ends the window first, and the members are declared
// so that JUCE itself is started first and shut down last.
struct LoopsWindowTest : ::testing::Test
{
    // Stays the first member: the plug-in and the window below need a running JUCE message manager
    // both when they are built and when they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    LoopsFolder folder;
    std::unique_ptr<VorlakPlugin> plugin = gvn::plugintest::makeLoaded();
    std::unique_ptr<LoopCollectionModel> model;
    LoopPreviewController preview;
    /** The preview the window drives: the fixture's own, or the plug-in's (which its player plays). */
    LoopPreviewController* windowPreview = &preview;
    std::unique_ptr<LoopsWindow> window;
    // Filled by the links' `showMessage` and `confirm` in place of dialogs. They are not emptied
    // between steps, so the counts that tests expect are running totals.
    std::vector<juce::String> messages, questions;
    // The answer given to each confirmation: false stands for cancel, and the action passed along
    // is then not run.
    bool answerOk = true;
    // Read through a lambda whenever the window asks for the host tempo, so a loop dropped in gets
    // the value held at that moment.
    float tempo = 97.0f;
    int drags = 0;

    // Installs the starter loops before the model is built over the folder, so the model finds
    // them on disk from the start. With `starter` false the tests begin from an empty library.
    void open (bool starter)
    {
        if (starter)
            StarterLoops::install (folder.root);
        model = std::make_unique<LoopCollectionModel> (folder.root);
        reopen();
    }

    // Builds a new window over the same model, preview and plug-in. A test that checks closing
    // must reset `window` first: the assignment below builds the new window before it destroys the
    // old one, so both would exist for a moment.
    void reopen()
    {
        LoopBrowserLinks links { *model, *windowPreview, *plugin, [this] { return tempo; } };
        links.showMessage = [this] (const juce::String& m) { messages.push_back (m); };
        // Answers at once, inside the call, so a delete is complete when `deleteRow` returns. The
        // row is thereby removed while its own button's event is still running, which is why tests
        // pump messages afterwards.
        links.confirm = [this] (const juce::String& q, std::function<void()> ok)
        {
            questions.push_back (q);
            if (answerOk)
                ok();
        };
        window = std::make_unique<LoopsWindow> (links);
        // Replaces the system drag by a counter and reports a successful end before it returns, so
        // whatever the window does after a drag has been done once the click returns.
        window->startExternalDrag = [this] (const juce::StringArray&, std::function<void (bool)> onEnd)
        {
            ++drags;
            onEnd (true);
            return true;
        };
    }

    void TearDown() override
    {
        // The window goes first and the queue is emptied after it, while the model, the preview
        // and JUCE are still there for any message that remains.
        window.reset();
        pumpMessages();
    }

    LoopGroupList& groups() { return window->groupList(); }
    LoopList& loops() { return window->loopList(); }
    // The row must exist: `find` gives a null pointer for an unknown name, and it is dereferenced
    // here without a check.
    LoopNameBar& groupBar (const juce::String& name) { return *groups().find (name)->nameBar; }
    LoopNameBar& loopBar (const juce::String& name) { return *loops().find (name)->nameBar; }
    void selectGroup (const juce::String& name) { press (groupBar (name)); }
    void selectLoop (const juce::String& name) { press (loopBar (name)); }
    void deleteRow (LoopNameBar& bar) { click (bar.deleteButton); }

    // Goes the way of the user: the rename button opens the editor, the text is put in without a
    // change notification, and `commitRename` is called directly. A refused name shows up in
    // `messages`, not as a result here.
    void rename (LoopNameBar& bar, const juce::String& typed)
    {
        click (bar.renameButton);
        bar.editor->setText (typed, false);
        bar.commitRename();
    }

    // Writes a file with a single note one quarter long: on at tick 0, off 480 ticks later, at 480
    // ticks per quarter. A second call with the same name replaces the file.
    juce::File midiFileOnDisk (const juce::String& name)
    {
        auto f = juce::File (folder.dir.path().string()).getChildFile (name);
        auto bytes = midiFile (0, 480, { track (ev (0, { 0x90, 0x40, 0x64 }) + ev (480, { 0x80, 0x40, 0 })) });
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }
};
} // namespace

// Code-point order puts all capitals before small letters, so "Zebra" precedes "acoustic". In the
// seven-name case the other five sort to Blues, Djent, Funk, Metal, Rock; Clean and Ambients then
// take the fifth and sixth places and Rock moves to the seventh. With fewer than six names, as in
// the second case, the two simply end the list.
TEST (LoopGroupSort, CodePointOrderWithCleanAndAmbientsMovedToTheSixthPlace)
{
    struct Case { juce::StringArray in; juce::StringArray out; };
    const std::vector<Case> cases {
        { { "b", "a", "B", "ab", "A" }, { "A", "B", "a", "ab", "b" } },
        { { "Rock", "Clean", "Metal", "Ambients" }, { "Metal", "Rock", "Clean", "Ambients" } },
        { { "Ambients", "Blues", "Clean", "Djent", "Funk", "Metal", "Rock" }, { "Blues", "Djent", "Funk", "Metal", "Clean", "Ambients", "Rock" } },
        { { "a", "b", "c", "d", "e", "f", "g", "Clean", "Ambients" }, { "a", "b", "c", "d", "Clean", "Ambients", "e", "f", "g" } },
        { { "acoustic", "Zebra", "clean" }, { "Zebra", "acoustic", "clean" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (sortedGroupNames (c.in), c.out) << c.in.joinIntoString (",");
}

TEST_F (LoopsWindowTest, TheWindowAndItsPartsSitWhereTheyBelong)
{
    open (false);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 719, 467));
    EXPECT_EQ (window->closeButton.getBounds(), juce::Rectangle<int> (681, 22, 15, 15));
    EXPECT_EQ (window->groupScrollList->getBounds(), juce::Rectangle<int> (28, 65, 261, 333));
    EXPECT_EQ (window->loopScrollList->getBounds(), juce::Rectangle<int> (301, 65, 394, 375));
    EXPECT_EQ (window->addButton->getBounds(), juce::Rectangle<int> (36, 45, 15, 15));
    EXPECT_EQ (window->playButton->getBounds(), juce::Rectangle<int> (28, 405, 67, 37));
    EXPECT_EQ (window->syncButton->getBounds(), juce::Rectangle<int> (102, 405, 67, 37));
    EXPECT_EQ (window->loadButton->getBounds(), juce::Rectangle<int> (176, 405, 98, 35));
    EXPECT_EQ (window->groupScrollList->viewport->getScrollBarThickness(), 13);
    // Both lists are 14 pixels narrower than their frames (261 - 14 = 247 here, 394 - 14 below),
    // which leaves room for the 13 pixel scroll bar.
    EXPECT_EQ (groups().getBounds(), juce::Rectangle<int> (0, 0, 247, 333)) << "as tall as its frame when empty";
    EXPECT_EQ (loops().getWidth(), 394 - 14);

    // Thirty groups: 19 pixels a row, the list taller than its frame.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (model->createGroup ("g" + juce::String (i), 1));
    // The groups were made in the model directly, past the window's events, so the list has to be
    // told to read them.
    groups().refresh();
    // 30 rows of 19 pixels make 570, more than the frame's 333, so the row count now sets the
    // height.
    EXPECT_EQ (groups().getHeight(), 570);
    auto& row = *groups().row (2);
    // Row 2 starts at 2 * 19 = 38, and the 243 pixels leave a margin of 2 on either side of the
    // 247 wide list.
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (2, 38, 243, 19));
    EXPECT_EQ (row.nameBar->getBounds(), juce::Rectangle<int> (0, 0, 156, 19));
    EXPECT_EQ (row.starsBar->getBounds(), juce::Rectangle<int> (156, 0, 86, 19));
    // Stars are 18 wide but stand 17 apart: the fifth starts at 4 * 17 = 68 and ends at 86, the
    // bar's width. Neighbours therefore share one column of pixels.
    EXPECT_EQ (row.starsBar->starButtons[4]->getBounds(), juce::Rectangle<int> (68, 0, 18, 17));
    EXPECT_EQ (row.starsBar->getComponentAt (17, 5), row.starsBar->starButtons[1]) << "the overlap belongs to the right-hand star";
}

TEST_F (LoopsWindowTest, StarterContentFillsBothListsSortedFromTheModel)
{
    open (true);
    // Only four groups, so Clean and Ambients come last, after the two sorted names.
    EXPECT_EQ (rowNames (groups()), (std::vector<juce::String> { "Metal", "Rock", "Clean", "Ambients" }));
    // No group is selected yet, so there are no loops to list and nothing to export.
    EXPECT_EQ (loops().size(), 0);
    EXPECT_FALSE (window->loadButton->active);

    selectGroup ("Clean");
    EXPECT_EQ (model->selectedGroup(), "Clean");
    EXPECT_EQ (groups().selected(), groups().find ("Clean"));
    EXPECT_TRUE (groupBar ("Clean").renameButton.isVisible());
    EXPECT_TRUE (groupBar ("Clean").deleteButton.isVisible());
    EXPECT_EQ (rowNames (loops()),
               (std::vector<juce::String> { "Arpeggio Em7 Cmaj7", "Funk stabs E9", "Strum G D Em C", "Triads walk up A" }));
    EXPECT_EQ (loops().find ("Strum G D Em C")->tempoLabel.getText(), "96");
    EXPECT_EQ (groups().find ("Clean")->starsBar->stars, 4);
    EXPECT_EQ (loops().find ("Strum G D Em C")->nameBar->getBounds(), juce::Rectangle<int> (0, 0, 222, 19));
    // The label starts at 308, which leaves 308 - 222 = 86 pixels behind the name for the stars,
    // the same width as in a group row.
    EXPECT_EQ (loops().find ("Strum G D Em C")->tempoLabel.getBounds(), juce::Rectangle<int> (308, 0, 68, 19));

    selectLoop ("Funk stabs E9");
    EXPECT_EQ (model->selectedLoop(), "Funk stabs E9");
    EXPECT_TRUE (window->loadButton->active) << "checkDragActivatedState reached the window";

    // Another group: the loop list is rebuilt without a mark, the export button goes inactive.
    selectGroup ("Rock");
    EXPECT_FALSE (groupBar ("Clean").selected);
    EXPECT_EQ (loops().selected(), nullptr);
    EXPECT_FALSE (window->loadButton->active);

    // The already marked bar raises nothing; a refused selection marks nothing.
    press (groupBar ("Rock"));
    EXPECT_EQ (groups().selected(), groups().find ("Rock"));
    // Deleted in the model only, so the list still shows the row. Pressing it asks for a loop that
    // no longer exists; the model refuses, the row stays unmarked and one message appears.
    ASSERT_TRUE (model->deleteLoop ("Riff in E"));
    selectLoop ("Riff in E");
    EXPECT_EQ (loops().selected(), nullptr);
    // The single message belongs to the refused loop; the press on the already marked group added
    // none.
    EXPECT_EQ (messages.size(), 1u);
}

TEST_F (LoopsWindowTest, RenameRateAndDeleteGoThroughTheModelAndKeepTheTempo)
{
    open (true);
    selectGroup ("Ambients");
    selectLoop ("Swell Dadd9");
    // The pointer stays good through renames and ratings, because they change the row in place; it
    // must not be used after the confirmed delete below.
    auto* row = loops().find ("Swell Dadd9");

    rename (*row->nameBar, "Swell two");
    EXPECT_EQ (row->name(), "Swell two");
    EXPECT_TRUE (model->loops().contains ("Swell two"));
    EXPECT_FALSE (row->nameBar->editing);
    EXPECT_TRUE (row->nameBar->renameButton.isVisible()) << "marked: the buttons come back";
    pressStar (*row->starsBar, 1);
    EXPECT_EQ (row->starsBar->stars, 1);
    EXPECT_TRUE (row->starsBar->starButtons[0]->lit);
    EXPECT_FALSE (row->starsBar->starButtons[1]->lit);
    std::int8_t stars = 0;
    float bpm = 0;
    ASSERT_TRUE (model->getLoopProps ("Swell two", stars, bpm));
    EXPECT_EQ (stars, 1);
    // The loop's tempo has to survive both the rename and the new rating, although neither of them
    // names it.
    EXPECT_EQ (bpm, 70.0f);

    // A taken name is refused with the model's message and the row keeps its name.
    rename (*row->nameBar, "Arpeggio Am9");
    EXPECT_EQ (row->name(), "Swell two");
    ASSERT_EQ (messages.size(), 1u);

    // Cancelled, then confirmed delete of the marked loop.
    answerOk = false;
    // A cancelled delete still asks its question, which is why two equal questions are expected
    // below, but it leaves the loop alone.
    deleteRow (*row->nameBar);
    EXPECT_TRUE (model->loops().contains ("Swell two"));
    answerOk = true;
    deleteRow (*row->nameBar);
    EXPECT_EQ (questions, (std::vector<juce::String> { "Are you sure you want to delete loop?", "Are you sure you want to delete loop?" }));
    EXPECT_EQ (loops().find ("Swell two"), nullptr);
    EXPECT_FALSE (model->loops().contains ("Swell two"));
    EXPECT_EQ (loops().selected(), nullptr);
    // The deleted row is already out of the list, but the object itself is let go of only when the
    // queue runs.
    pumpMessages();

    // Groups: rating, a rename to a taken name, delete (the loop list is rebuilt empty).
    pressStar (*groups().find ("Rock")->starsBar, 2);
    EXPECT_EQ (model->groups()["Rock"].stars, 2);
    rename (groupBar ("Ambients"), "Rock");
    EXPECT_NE (groups().find ("Ambients"), nullptr);
    // A running total: one message from the refused loop rename and one from this refused group
    // rename.
    EXPECT_EQ (messages.size(), 2u);
    deleteRow (groupBar ("Ambients"));
    EXPECT_EQ (questions.back(), "Are you sure you want to delete group?");
    EXPECT_EQ (groups().find ("Ambients"), nullptr);
    EXPECT_EQ (loops().size(), 0);
    pumpMessages();
}

TEST_F (LoopsWindowTest, TheNameBarRaisesARenameOnlyForANewNonBlankName)
{
    open (true);
    selectGroup ("Clean");
    selectLoop ("Funk stabs E9");
    auto& bar = loopBar ("Funk stabs E9");
    struct Case { juce::String typed; bool renamed; };
    // The order matters, since all cases use the same bar and the last one changes its name; the
    // two refused ones expect the starting name. The last differs from it only by the outer
    // spaces, yet that counts as a new name.
    const Case cases[] = { { "Funk stabs E9", false }, { "   ", false }, { " Funk stabs E9 ", true } };
    for (auto& c : cases)
    {
        rename (bar, c.typed);
        EXPECT_EQ (bar.label.getText(), c.renamed ? c.typed : juce::String ("Funk stabs E9")) << "'" << c.typed << "'";
        EXPECT_FALSE (bar.editor->isVisible());
    }
    EXPECT_TRUE (model->loops().contains (" Funk stabs E9 ")) << "sent untrimmed";

    // Escape closes without an event.
    click (bar.renameButton);
    bar.editor->setText ("other", false);
    // `endRename` only closes the editor, whereas `commitRename` also sends the typed text.
    bar.endRename();
    EXPECT_EQ (bar.label.getText(), " Funk stabs E9 ");
    EXPECT_TRUE (messages.empty());

    // A press elsewhere in the window commits.
    click (bar.renameButton);
    bar.editor->setText ("Funk two", false);
    // The press goes to the window itself, outside the bar, and must reach the open editor from
    // there.
    window->mouseDown (mouseAt (*window, { 5.0f, 5.0f }));
    EXPECT_EQ (bar.label.getText(), "Funk two");
    EXPECT_FALSE (bar.editing);
}

TEST_F (LoopsWindowTest, AStarPressRaisesTheRatingOnlyWhenItDiffers)
{
    open (true);
    auto& bar = *groups().find ("Clean")->starsBar;
    ASSERT_EQ (bar.stars, 4);
    pressStar (bar, 4);
    EXPECT_EQ (model->groups()["Clean"].stars, 4);
    pressStar (bar, 5);
    EXPECT_EQ (model->groups()["Clean"].stars, 5);
    EXPECT_EQ (bar.stars, 5);

    // Shown values: 7 lights five, -1 none, and a press on the fifth of seven rates 5.
    LoopStarsBar loose (false);
    for (auto [n, lit] : { std::pair { 7, 5 }, { -1, 0 }, { 3, 3 } })
    {
        loose.setStars (n);
        int count = 0;
        for (auto* s : loose.starButtons)
            count += s->lit ? 1 : 0;
        EXPECT_EQ (count, lit) << n;
    }
    // The bar keeps 7 as its value and limits only what it lights. A press on the fifth star
    // therefore differs from the value and raises 5; had the value been cut to 5, the press would
    // raise nothing and `raised` would stay -1.
    loose.setStars (7);
    int raised = -1;
    // The rating is the event's second argument, hence index 1. `template` is required because the
    // type of `p` depends on the generic lambda.
    loose.getRawFunctor (loopBrowserEventNames.loopRateEvent) = [&raised] (auto& p) { raised = p.template arg<int> (1); };
    pressStar (loose, 5);
    EXPECT_EQ (raised, 5);
    // The press starts on the bar itself and not on a star, so no event is raised and the previous
    // 5 stays.
    loose.mouseDown (mouseAt (loose, { 40.0f, 18.0f })) ;   // below the stars
    EXPECT_EQ (raised, 5);
}

TEST_F (LoopsWindowTest, ButtonsClickOnlyWhenReleasedInsideEdgesIncluded)
{
    CloseButton button;
    button.setSize (15, 15);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    struct Case { float x, y; bool counts; };
    // The release area includes the far edge: (15, 15) counts on a button of 15 by 15, although
    // JUCE's own rectangles would leave that point out. The press is always at (7, 7), so only the
    // place of release decides.
    for (auto c : { Case { 15, 15, true }, Case { 0, 0, true }, Case { 16, 7, false }, Case { 7, -1, false } })
    {
        const int before = clicks;
        button.mouseDown (mouseAt (button, { 7, 7 }));
        EXPECT_TRUE (button.pressed);
        button.mouseUp (mouseAt (button, { c.x, c.y }));
        EXPECT_FALSE (button.pressed);
        EXPECT_EQ (clicks - before, c.counts ? 1 : 0) << c.x << "," << c.y;
    }
    DeleteButton unset;
    unset.setSize (15, 15);
    // A button calls its `onClick` without checking it, and an empty `std::function` throws, so
    // every button needs a handler before it can be clicked.
    EXPECT_THROW (click (unset), std::bad_function_call);

    // The add button raises "loopGroupAddEvent": three presses make three groups in an empty library.
    open (false);
    // The first free name carries no number, and numbering then starts from 0. Each new group is
    // also selected and marked at once.
    for (auto expected : { "new group", "new group (0)", "new group (1)" })
    {
        click (*window->addButton);
        EXPECT_EQ (model->selectedGroup(), expected);
        EXPECT_EQ (groups().selected(), groups().find (expected));
    }
    // The folder name carries the rating after the group's name; a new group starts with three
    // stars.
    EXPECT_TRUE (folder.root.getChildFile ("new group (1) star3").isDirectory());
    // A folder made behind the model's back refuses the next name.
    ASSERT_TRUE (model->deleteGroup ("new group"));
    ASSERT_TRUE (folder.root.getChildFile ("new group star3").createDirectory());
    click (*window->addButton);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "Directory for group \"new group\" already exists.");
}

TEST_F (LoopsWindowTest, NewGroupThenDroppedFilesBecomeNumberedNewLoopsWithHostTempo)
{
    open (false);
    window->newGroup();
    EXPECT_EQ (model->selectedGroup(), "new group");
    window->newGroup();
    EXPECT_EQ (model->selectedGroup(), "new group (0)");

    auto& drop = *window->loopScrollList;
    auto mid = midiFileOnDisk ("a.mid");
    // The same file dropped three times makes three loops: the new loop's name does not come from
    // the file, and repeats get a number as groups do.
    for (auto expected : { "new loop", "new loop (0)", "new loop (1)" })
    {
        drop.fileDragEnter ({ mid.getFullPathName() }, 5, 5);
        EXPECT_TRUE (drop.dragHover);
        drop.filesDropped ({ mid.getFullPathName() }, 0, 0);
        EXPECT_FALSE (drop.dragHover);
        EXPECT_EQ (model->selectedLoop(), expected);
        ASSERT_NE (loops().selected(), nullptr);
        EXPECT_EQ (loops().selected()->name(), expected);
        EXPECT_TRUE (window->loadButton->active);
    }
    std::int8_t stars = 0;
    float bpm = 0;
    ASSERT_TRUE (model->getLoopProps ("new loop", stars, bpm));
    // The tempo is the fixture's host tempo at the time of the drop.
    EXPECT_EQ (bpm, 97.0f);

    // Either file alone would be accepted; together they are refused as a whole and none is
    // imported.
    drop.filesDropped ({ mid.getFullPathName(), mid.getFullPathName() }, 0, 0);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "only one file is allowed");
    EXPECT_EQ (loops().size(), 3);

    auto junk = juce::File (folder.dir.path().string()).getChildFile ("junk.mid");
    // The extension is right and only the content is not MIDI, so the refusal comes from reading
    // the file.
    junk.replaceWithText ("not midi at all, really not");
    drop.filesDropped ({ junk.getFullPathName() }, 0, 0);
    EXPECT_EQ (messages.size(), 2u);
    EXPECT_EQ (loops().size(), 3);
}

TEST_F (LoopsWindowTest, TheLoadButtonDragsTheExportedFileAndKeepsTheLoopsSettings)
{
    open (true);
    click (*window->loadButton);
    EXPECT_EQ (drags, 0) << "inactive: nothing at all";
    EXPECT_FALSE (window->loadButton->pressed);

    selectGroup ("Rock");
    selectLoop ("Riff in E");
    window->playButton->setPlaying (true);
    // Starting the preview with a loop selected puts the user's parameters aside; the checks after
    // the drag depend on that having happened.
    ASSERT_TRUE (preview.getState().parametersSaved);
    click (*window->loadButton);
    EXPECT_EQ (drags, 1);
    auto file = model->exportTempFile().getFile();
    ASSERT_TRUE (file.existsAsFile());
    // The loop list turns away the file it has just sent out, so a drag that ends over the window
    // does not import the loop again; other MIDI files stay welcome.
    EXPECT_FALSE (window->loopScrollList->isInterestedInFileDrag ({ file.getFullPathName() }));
    EXPECT_TRUE (window->loopScrollList->isInterestedInFileDrag ({ "/tmp/other.mid" }));
    juce::MidiFile back;
    juce::FileInputStream in (file);
    ASSERT_TRUE (back.readFrom (in));
    EXPECT_EQ (back.getNumTracks(), 1);

    // After the drag the preview is off with nothing saved, the play button follows.
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_FALSE (preview.getState().parametersSaved);
    // The flag stays up because no audio player runs on the fixture's own preview; the player is
    // what clears it.
    EXPECT_TRUE (preview.getState().stopPending);
    EXPECT_FALSE (window->playButton->playing) << "updatePlayButtonState reached the window";
    // Since the saved parameters were dropped at the drag's end, the plug-in now keeps the loop's
    // settings, and closing the window must not change them.
    const auto loopSettings = parametersOf (*plugin);
    window.reset();
    EXPECT_EQ (parametersOf (*plugin), loopSettings) << "nothing saved to restore";
}

TEST (LoopExport, TheExampleLoopIsWrittenByteForByte)
{
    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage (0x90, 0x40, 0x64), 0);
    // The first note's end and the second note's start share tick 480, and the export has to keep
    // them in this order.
    events.addEvent (juce::MidiMessage (0x80, 0x40, 0x00), 480);
    events.addEvent (juce::MidiMessage (0x90, 0x43, 0x64), 480);
    events.addEvent (juce::MidiMessage (0x80, 0x43, 0x00), 960);
    auto bytes = loopMidiFileBytes ("Riff A", events, 480);
    const std::vector<std::uint8_t> expected {
        0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0, 0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 0x20,
        0x00, 0x90, 0x40, 0x64, 0x00, 0xFF, 0x03, 0x06, 0x52, 0x69, 0x66, 0x66, 0x20, 0x41,
        0x83, 0x60, 0x80, 0x40, 0x00, 0x00, 0x90, 0x43, 0x64, 0x83, 0x60, 0x80, 0x43, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    // Compares contents and length together, so one extra or missing byte anywhere in the file
    // fails the test.
    EXPECT_EQ (std::vector<std::uint8_t> (b, b + bytes.getSize()), expected);
}

TEST_F (LoopsWindowTest, ClosingTheWindowWhilePreviewingRestoresTheUsersParameters)
{
    // Taken before the window opens and any loop is chosen, so it holds the user's own parameters.
    const auto before = parametersOf (*plugin);
    open (true);
    selectGroup ("Rock");
    selectLoop ("Chug palm muted");
    press (*window->playButton);
    EXPECT_TRUE (preview.getState().playing);
    EXPECT_TRUE (preview.getState().parametersSaved);
    // Changing loops during the preview must not save the parameters again, or the first loop's
    // settings would replace the user's and come back on closing.
    selectLoop ("Riff in E");
    window.reset();
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_FALSE (preview.getState().parametersSaved);
    EXPECT_EQ (parametersOf (*plugin), before);
}

TEST_F (LoopsWindowTest, PlayStopAndSyncDriveThePreviewRecord)
{
    const auto before = parametersOf (*plugin);
    open (true);
    selectGroup ("Clean");
    selectLoop ("Funk stabs E9");
    ASSERT_TRUE (window->syncButton->on);
    press (*window->syncButton);
    EXPECT_FALSE (window->syncButton->on);
    EXPECT_FALSE (preview.getState().syncToHost);
    // The loop's own 104, not the fixture's host tempo of 97.
    EXPECT_EQ (preview.getState().bpm, 104.0f);
    press (*window->playButton);
    EXPECT_TRUE (window->playButton->playing);
    EXPECT_GT (preview.getState().events.getNumEvents(), 0);

    // Deleting the group empties the player; the button still shows playing, and stopping then
    // gives the user's parameters back.
    deleteRow (groupBar ("Clean"));
    EXPECT_EQ (preview.getState().events.getNumEvents(), 0);
    EXPECT_EQ (preview.getState().bpm, 0.0f);
    EXPECT_EQ (preview.getState().ticksPerQuarter, 0);
    // Asks the player to start afresh, since what it was playing has been emptied under it.
    EXPECT_TRUE (preview.getState().restartPending);
    EXPECT_TRUE (window->playButton->playing);
    EXPECT_TRUE (preview.getState().playing);
    press (*window->playButton);
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_TRUE (preview.getState().stopPending);
    // The saved parameters outlive the deleted group: they are kept until the stop, which puts
    // them back.
    EXPECT_EQ (parametersOf (*plugin), before);
    pumpMessages();
}

namespace
{
/** Which of the play button's two pictures it paints. */
bool showsPlayingImage (PlayButton& button)
{
    // Scale 1 keeps one snapshot pixel to one image pixel, whatever the screen's scale.
    const auto painted = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    const auto differsFrom = [&] (const juce::Image& image)
    {
        int differing = 0;
        for (int y = 0; y < std::min (image.getHeight(), painted.getHeight()); ++y)
            for (int x = 0; x < std::min (image.getWidth(), painted.getWidth()); ++x)
                differing += painted.getPixelAt (x, y) != image.getPixelAt (x, y) ? 1 : 0;
        return differing;
    };
    return differsFrom (button.playingImage) < differsFrom (button.stoppedImage);
}
} // namespace

TEST_F (LoopsWindowTest, PlayStaysAsTheUserSetItAndThePlayerHoldsTheSelectedLoopOnly)
{
    const auto before = parametersOf (*plugin);
    open (true);
    // An invalid image has no pixels and so no differences, which would make `showsPlayingImage`
    // answer wrongly.
    ASSERT_TRUE (window->playButton->playingImage.isValid() && window->playButton->stoppedImage.isValid());
    const auto play = [this] { press (*window->playButton); };
    // Reads whatever loop the model has selected; `loop` only labels a failure. It must be called
    // while that loop is still selected.
    const auto eventsOf = [this] (const juce::String& loop)
    {
        juce::MidiMessageSequence events;
        std::int16_t tpq = 0;
        TSVSerializer settings;
        EXPECT_TRUE (model->getSelectedLoopContent (events, tpq, settings)) << loop;
        // The hand-over adds a centred pitch bend at time 0 to a loop that has none.
        auto lines = describe (events);
        if (std::none_of (lines.begin(), lines.end(), [] (const std::string& l) { return l.find (" e0 ") != std::string::npos; }))
            lines.push_back ("0 e0 00 40");
        // Events at the same tick may come in a different order on the two sides, so both are
        // sorted as text before they are compared.
        std::sort (lines.begin(), lines.end());
        return lines;
    };
    const auto held = [] (const juce::MidiMessageSequence& events)
    {
        auto lines = describe (events);
        std::sort (lines.begin(), lines.end());
        return lines;
    };
    // `loop`: the loop the player must hold (empty: none; events emptied, tempo 0).
    const struct { const char* step; std::function<void()> act; bool playing; const char* loop; } steps[] = {
        { "play with no group", play, true, "" },
        { "select a group", [this] { selectGroup ("Rock"); }, true, "" },
        { "select a loop while playing", [this] { selectLoop ("Riff in E"); }, true, "Riff in E" },
        { "another loop", [this] { selectLoop ("Strum E A D"); }, true, "Strum E A D" },
        { "another group", [this] { selectGroup ("Metal"); }, true, "" },
        { "a loop of it", [this] { selectLoop ("Gallop E"); }, true, "Gallop E" },
        { "delete another loop", [this] { deleteRow (loopBar ("Chug low B")); }, true, "Gallop E" },
        { "delete the playing loop", [this] { deleteRow (loopBar ("Gallop E")); }, true, "" },
        { "select again", [this] { selectLoop ("Riff in B"); }, true, "Riff in B" },
        { "delete the group", [this] { deleteRow (groupBar ("Metal")); }, true, "" },
        { "select in another group", [this] { selectGroup ("Clean"); selectLoop ("Funk stabs E9"); }, true, "Funk stabs E9" },
        { "make a new group", [this] { window->newGroup(); }, true, "" },
        { "stop in the new group", play, false, "" },
        { "play and stop with no loop", [play] { play(); play(); }, false, "" },
    };
    for (const auto& s : steps)
    {
        s.act();
        // Lets go of the rows deleted by the step before the state is checked.
        pumpMessages();
        const auto& st = preview.getState();
        EXPECT_EQ (window->playButton->playing, s.playing) << s.step;
        EXPECT_EQ (st.playing, s.playing) << s.step;
        EXPECT_EQ (showsPlayingImage (*window->playButton), s.playing) << s.step;
        EXPECT_EQ (model->selectedLoop(), juce::String (s.loop)) << s.step;
        if (juce::String (s.loop).isNotEmpty())
        {
            EXPECT_EQ (held (st.events), eventsOf (s.loop)) << s.step << ": the player holds the selected loop";
            EXPECT_GT (st.bpm, 0.0f) << s.step;
            EXPECT_TRUE (st.parametersSaved) << s.step;
        }
        else
        {
            EXPECT_EQ (st.events.getNumEvents(), 0) << s.step;
            // Comparing addresses works because `s` is a reference into `steps`; a copy would
            // never equal the first element.
            if (&s != &steps[0])   // before any hand-over the tempo is not yet a number
            {
                EXPECT_EQ (st.bpm, 0.0f) << s.step;
                EXPECT_EQ (st.ticksPerQuarter, 0) << s.step;
            }
        }
        if (! s.playing)
        {
            EXPECT_TRUE (st.stopPending) << s.step;
            EXPECT_FALSE (st.parametersSaved) << s.step;
            EXPECT_EQ (parametersOf (*plugin), before) << s.step << ": the user's parameters are back";
        }
    }

    // A preview left running with no loop selected shows playing when the window opens again,
    // and keeps running.
    play();
    window.reset();
    ASSERT_FALSE (preview.getState().playing) << "the window's end stops the preview";
    // Started without a window, so the new window can learn the state only from the preview
    // itself.
    preview.startPreview (*model, *plugin);
    reopen();
    EXPECT_TRUE (window->playButton->playing);
    EXPECT_TRUE (preview.getState().playing);
    EXPECT_TRUE (showsPlayingImage (*window->playButton));
    // The streamed `front()` is evaluated only when the check fails, that is when there is a
    // message to show.
    EXPECT_TRUE (messages.empty()) << messages.front();
}

TEST_F (LoopsWindowTest, PlayWithNoLoopIsSilentUntilALoopIsSelectedWhichThenSounds)
{
    const auto before = parametersOf (*plugin);
    // Set before `open` so that the window and the audio player share one preview; the fixture's
    // own would never be heard.
    windowPreview = &plugin->getLoopPreview();   // the one the plug-in's player plays
    open (true);
    gvn::looptest::RenderThread audio (*plugin, 256);
    // A reference to the live state, so later checks see each change without fetching it again.
    const auto& st = windowPreview->getState();

    // Play with no loop selected: only the flag and the picture; nothing plays, nothing is saved.
    press (*window->playButton);
    EXPECT_TRUE (st.playing);
    EXPECT_TRUE (window->playButton->playing);
    EXPECT_TRUE (showsPlayingImage (*window->playButton));
    EXPECT_EQ (st.events.getNumEvents(), 0);
    EXPECT_FALSE (st.parametersSaved);
    EXPECT_EQ (parametersOf (*plugin), before);
    // Play is on, but with no events the output must stay silent.
    EXPECT_LT (audio.peakOverNextBlocks (40), 1.0e-4f) << "nothing plays";

    // A group, then a loop: the list hands the loop over and the player plays it.
    selectGroup ("Rock");
    EXPECT_TRUE (st.playing) << "a group with no loop selected leaves play on";
    EXPECT_LT (audio.peakOverNextBlocks (20), 1.0e-4f);
    selectLoop ("Riff in E");
    EXPECT_GT (st.events.getNumEvents(), 0);
    EXPECT_TRUE (st.parametersSaved);
    // 2.5 * 48000 / 256 = 468.75, cut to 468 blocks: about two and a half seconds at 48 kHz in
    // which the loop has to be heard.
    EXPECT_GT (audio.peakOverNextBlocks ((int) (2.5 * 48000.0 / 256)), 1.0e-3f) << "the selected loop sounds";

    // Stop: the player stops and the user's parameters are back.
    press (*window->playButton);
    EXPECT_FALSE (st.playing);
    EXPECT_FALSE (showsPlayingImage (*window->playButton));
    EXPECT_EQ (parametersOf (*plugin), before);
    // The peak does not matter here; the blocks give the player the chance to see the stop request
    // and clear it before the next check.
    audio.peakOverNextBlocks (4);
    EXPECT_FALSE (st.stopPending) << "the player took the stop";
    EXPECT_TRUE (messages.empty()) << messages.front();
}

TEST_F (LoopsWindowTest, AnExportedStarterLoopReadsBackInMido)
{
    const juce::String python = gvn::test::pythonWithMido();
    // Without the Python module the test is skipped rather than failed.
    if (python.isEmpty())
        GTEST_SKIP() << "python3-mido is not installed (apt-get install python3-mido)";

    open (true);
    selectGroup ("Clean");
    selectLoop ("Strum G D Em C");
    // Writes the file without starting a drag, so the preview is not touched.
    const auto file = window->loadButton->exportSelectedLoop();
    ASSERT_TRUE (file.existsAsFile()) << model->lastError();

    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    ASSERT_TRUE (model->getSelectedLoopContent (events, tpq, settings));
    int notes = 0;
    for (auto* e : events)
        notes += e->message.isNoteOn() ? 1 : 0;

    juce::ChildProcess mido;
    // The path is passed as a separate argument and read from `sys.argv[1]`, so it needs no
    // quoting inside the script.
    ASSERT_TRUE (mido.start (juce::StringArray { python, "-c",
        "import sys, mido\nf = mido.MidiFile(sys.argv[1])\n"
        "print(f.type, f.ticks_per_beat, len(f.tracks), f.tracks[0].name, sum(1 for m in f.tracks[0] if m.type == 'note_on' and m.velocity > 0))",
        file.getFullPathName() }));
    const auto out = mido.readAllProcessOutput().trim();
    // Python separates the printed values by spaces: file type, ticks per quarter, track count,
    // track name and note count. Track name and resolution must therefore both survive the export.
    EXPECT_EQ (out, "1 " + juce::String (tpq) + " 1 Strum G D Em C " + juce::String (notes));
}

TEST_F (LoopsWindowTest, OpeningAndClosingFiftyTimesDuringAPreviewKeepsTheUsersParameters)
{
    const auto before = parametersOf (*plugin);
    open (true);
    selectGroup ("Metal");
    selectLoop ("Gallop E");
    for (int i = 0; i < 50; ++i)
    {
        // Each round saves the user's parameters and must restore them on closing; one missed
        // restore would carry a loop's settings into the next round and show in the final
        // comparison.
        window->playButton->setPlaying (true);
        deleteRow (*loops().row (0)->nameBar);   // a row deleted from its own event
        window.reset();
        reopen();
        // The deletes use up the group's loops. After that a new group with one dropped file
        // supplies the row that the next round deletes.
        if (loops().size() == 0)
        {
            window->newGroup();
            window->loopScrollList->filesDropped ({ midiFileOnDisk ("b.mid").getFullPathName() }, 0, 0);
        }
        else
            press (*loops().row (0)->nameBar);
    }
    // Messages left by rows whose windows are long gone are delivered here and must do no harm.
    pumpMessages();
    window.reset();
    EXPECT_EQ (parametersOf (*plugin), before);
    EXPECT_FALSE (preview.getState().playing);
    EXPECT_TRUE (messages.empty()) << messages.front();
}

TEST (LoopNameFilter, TypedNamesLoseSlashesColonsAndQuotesAndStopAt127Characters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LoopNameBar bar (false);
    bar.label.setText ("x", juce::dontSendNotification);
    bar.beginRename();
    ASSERT_TRUE (bar.editing);
    // `setText` puts text in past the editor's input filter, while `insertTextAtCaret` goes
    // through it as typing does, so only the inserted text tests the filter.
    bar.editor->setText ({}, false);
    bar.editor->insertTextAtCaret ("a/b:c\"d'e Riff-2 (x)");
    // Only the slash, the colon and both kinds of quote are gone; the spaces, the hyphen, the
    // digit and the brackets stay.
    EXPECT_EQ (bar.editor->getText(), "abcde Riff-2 (x)");
    bar.editor->setText ({}, false);
    // Inserted into an emptied editor, 200 characters are cut to 127 and not refused as a whole.
    bar.editor->insertTextAtCaret (juce::String::repeatedString ("z", 200));
    EXPECT_EQ (bar.editor->getText().length(), 127);
    bar.endRename();
    EXPECT_FALSE (bar.editor->isVisible());
}
