// The playing page in a real window on an X display (a private Xvfb), over the real plug-in with
// the generated demo library: notes light the neck and the keys, technique keys show their
// texts, MIDI learn through the page, preset files (and the preset choosers over a presets
// folder holding names that are not UTF-8), and screenshots of the page at rest and
// while a chord sounds, and the loops window with the starter loops, renaming a group and empty
// (build/gui-snapshots).
#include "PlayingTestSupport.h"

#include "FormWidgets.h"
#include "GuiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "VorlakEditor.h"
#include "VorlakLookAndFeel.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include "UserDataFolder.h"

#include <TempDir.h>

#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace playingtest;

namespace
{
// Each test drives a live page by hand, with no real timers or audio device. PlayingPageWindow
// builds the plug-in, then a PageHost window over it. play() pushes MIDI and audio blocks through
// the plug-in, deliver() passes the resulting parameter changes to the page,
// page().timerCallback() is one refresh tick, and settle() runs the fades out on a manual clock.
// Tests follow that order before they check: play or set, deliver or tick, then settle where
// visibility matters. Mouse input goes through the host window, and snapshots are taken along the
// way.
constexpr double rate = 48000.0;
// At 48000 Hz one block lasts 256 / 48000 s, about 5.3 ms, which sets the granularity of every
// play() call.
constexpr int blockSize = 256;

// Initialised at namespace scope so that the call runs before any test body opens a window.
const bool display = guitest::useXDisplay();
using guitest::writeSnapshot;

// Drains the message queue without blocking, for work that JUCE posts rather than runs at once,
// such as the callback of a modal box that was just closed.
void pumpMessages()
{
    // The cap of 200 messages ends the loop even when a handler keeps posting new ones.
    for (int i = 0; i < 200; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
        {
            // An empty queue gets a second look after 2 ms, so a message that another thread is
            // about to post is still taken in this call.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;
        }
}

using Mouse = guitest::WindowMouse;

// Depth-first search below parent: each child is tested before its own children, and the first
// match wins. The parent itself is not tested, and the result is nullptr when nothing matches.
template <typename Type>
Type* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChildOfType<Type> (*child))
            return deeper;
    }
    return nullptr;
}

// Fixture with a fresh plug-in, page and window for each test. The members are built in the order
// of their declaration and released in reverse, because each may use the ones above it.
struct PlayingPageWindow : guitest::WindowTest
{
    std::unique_ptr<SharedSingleton<VorlakLookAndFeel, true>::User> lookAndFeel;
    // Time for the fades moves only when settle() advances this clock, so their length does not
    // depend on the machine's load.
    std::unique_ptr<guitest::ManualClock> clock;
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<PageHost> host;

    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip inside the base SetUp returns only from the base, so it has to be checked here
        // too. TearDown still runs after a skip and then resets pointers that are null.
        if (IsSkipped())
            return;
        lookAndFeel = std::make_unique<SharedSingleton<VorlakLookAndFeel, true>::User>();
        clock = std::make_unique<guitest::ManualClock>();

        plugin = gvn::plugintest::makeLoaded (rate, blockSize);
        plugin->setNonRealtime (true);   // notes wait for the disk, whatever the load
        plugin->prepareToPlay (rate, blockSize);

        // The plug-in is passed twice because it plays two roles: the editor's processor and the
        // keyboard state that the page reads.
        host = std::make_unique<PageHost> (*plugin, *plugin);
        // The offset of 20 places the window on the desktop only. The page fills the host from (0,
        // 0), so page coordinates are also host coordinates, which the mouse tests rely on.
        host->setBounds (20, 20, 1075, 557);
        host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host->setVisible (true);
        // Without a native peer, snapshot() would dereference null.
        ASSERT_NE (host->getPeer(), nullptr);
        page().poping();
        settle();
    }

    void TearDown() override
    {
        // The host goes first: its editor and page refer to the plug-in, so they must not outlive
        // it. The clock and the look-and-feel stay until nothing can draw or animate.
        host.reset();
        plugin.reset();
        clock.reset();
        lookAndFeel.reset();
        WindowTest::TearDown();
    }

    PlayingPage& page() { return *host->page; }

    /** Ends every running fade (the transitions' clock is the test's). */
    void settle()
    {
        // At most 100 rounds of 20 ms, which is 2 s of fade time, so a fade that never ends cannot
        // hang the test.
        for (int i = 0; i < 100 && host->actions.base().getNumRunning() > 0; ++i)
        {
            // The clock moves before the callback, otherwise the callback would see no time pass
            // and the fades would not progress.
            clock->advance (20);
            host->actions.base().timerCallback();
        }
    }

    /** Plays `seconds` of blocks, `events` at the start of the first. */
    void play (const std::vector<juce::MidiMessage>& events, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (const auto& m : events)
            midi.addEvent (m, 0);
        // The length is rounded up to whole blocks: 0.25 s is 12000 samples, which takes 47 blocks
        // or 12032 samples.
        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            // Cleared after each block, so the events are heard once and not again at the start of
            // every following block.
            midi.clear();
        }
    }

    juce::Image snapshot()
    {
        // Flushes repaints still waiting in the window before the page is drawn into the image.
        host->getPeer()->performAnyPendingRepaintsNow();
        return host->createComponentSnapshot (host->getLocalBounds(), true, 1.0f);
    }

    /** The named call a controller box makes from its menu's learn entry. */
    void learnFor (int parameter)
    {
        auto* box = page().ctrlBoxFor (parameter);
        ASSERT_NE (box, nullptr);
        // ask() needs a typed place for the result. This call's result is not used.
        int unused = 0;
        // The call goes by name through the box, with the parameter index as its one argument, so
        // no menu has to be opened.
        ask (*box, "popAMidiLearningWindowPlease", unused, parameter);
        ASSERT_NE (page().getLearnPage(), nullptr);
        settle();   // the prompt's fade-in ends: the plug-in waits for a controller
    }

    void turnController (int controller)
    {
        // 0.01 s is 480 samples, so two blocks run and the controller event is in the first.
        play ({ juce::MidiMessage::controllerEvent (1, controller, 64) }, 0.01);
        host->deliver();   // the editor tells the page what was learned
    }

    // The 0 only seeds the result and fixes its type as int; the parameter index is the argument.
    int controllerOf (int parameter) { return ask (*plugin, "getMidiController", 0, parameter); }
};
} // namespace

TEST_F (PlayingPageWindow, NotesLightTheNeckAndKeysWithinTwoTicks)
{
    page().timerCallback();
    settle();
    writeSnapshot (snapshot(), "playing-page-rest.png");
    guitest::writeScaledSnapshots (*host, "scaled-playing-page-rest");

    // An E power chord held: E2, B2, E3.
    const int chord[] = { 40, 47, 52 };
    std::vector<juce::MidiMessage> on;
    for (int n : chord)
        on.push_back (juce::MidiMessage::noteOn (1, n, (juce::uint8) 110));
    play (on, 0.25);

    // Two ticks are the longest delay allowed between the sound and what the page shows.
    page().timerCallback();
    page().timerCallback();
    std::vector<int> sounding;
    // The strings are indexed from 1 to 7 here. Fret 0 counts as sounding, and a negative fret
    // means that the string is silent.
    for (int s = 1; s <= 7; ++s)
        if (page().m_neck.strings[s]->currentFret >= 0)
            sounding.push_back (s);
    EXPECT_GE (sounding.size(), 3u) << "the chord's strings (the plug-in may add an octave)";
    for (int n : chord)
        EXPECT_TRUE (page().m_keyboard.keys[n]->pressed) << n;
    // Key 41 lies right beside the held 40, so this catches a page that lights keys that were not
    // played.
    EXPECT_FALSE (page().m_keyboard.keys[41]->pressed);
    EXPECT_GT (page().m_volKnob.level, 0.0f);
    settle();   // the markers pop in
    for (int s : sounding)
        EXPECT_TRUE (page().m_neck.strings[s]->marker.isVisible()) << s;
    writeSnapshot (snapshot(), "playing-page-chord.png");
    guitest::writeScaledSnapshots (*host, "scaled-playing-page-chord");

    std::vector<juce::MidiMessage> off;
    for (int n : chord)
        off.push_back (juce::MidiMessage::noteOff (1, n));
    // 0.6 s of audio follows the note-offs before the keys are checked again.
    play (off, 0.6);
    page().timerCallback();
    page().timerCallback();
    for (int n : chord)
        EXPECT_FALSE (page().m_keyboard.keys[n]->pressed) << n;
}

TEST_F (PlayingPageWindow, TechniqueTextsFollowTheTechniqueKeys)
{
    struct Case
    {
        int key;
        // A pointer to member lets the table name a text of the page before any page exists; it is
        // applied to the current page with .* below.
        KeyboardText PlayingPage::*text;
    };
    const Case cases[] = { { 31, &PlayingPage::m_tappingText }, { 30, &PlayingPage::m_tremoloText }, { 10, &PlayingPage::m_ideaLightText } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        play ({ juce::MidiMessage::noteOn (1, c.key, (juce::uint8) 100) }, 0.05);
        page().timerCallback();
        // isShown() is checked straight after the tick, while isVisible() waits for settle(): the
        // first is the decision to show, the second the state once the fade has ended.
        EXPECT_TRUE ((page().*c.text).isShown());
        for (const auto& other : cases)
            if (other.key != c.key)
            {
                // Only the text of the held key may show, so the other two are checked in each
                // round.
                EXPECT_FALSE ((page().*other.text).isShown()) << other.key;
            }
        settle();
        EXPECT_TRUE ((page().*c.text).isVisible());

        play ({ juce::MidiMessage::noteOff (1, c.key) }, 0.05);
        page().timerCallback();
        EXPECT_FALSE ((page().*c.text).isShown());
        settle();
        EXPECT_FALSE ((page().*c.text).isVisible());
    }
}

TEST_F (PlayingPageWindow, MidiLearnAssignsAControllerAndAsksBeforeTakingOne)
{
    constexpr int controller = 85;
    // The seed -5 differs from the expected -1, so a call that left the result untouched could not
    // pass as "free".
    ASSERT_EQ (ask (*plugin, "getParamIndexByMidiController", -5, controller), -1) << "the controller starts free";

    // A free controller goes to the parameter at once; the prompt closes.
    learnFor (3);
    guitest::writeScaledSnapshots (*host, "scaled-midi-learn-page");
    turnController (controller);
    EXPECT_EQ (controllerOf (3), controller);
    EXPECT_EQ (page().getLearnPage(), nullptr);
    EXPECT_EQ (page().getOverwritePrompt(), nullptr);
    // turnController() already delivered once, which is how the page learned of the controller.
    // The box's text is checked after one more delivery.
    host->deliver();
    EXPECT_EQ (page().ctrlBoxFor (3)->getText(), "085");

    // Taken: the user is asked; Cancel keeps it where it was.
    learnFor (1);
    turnController (controller);
    // The cast yields null both for a missing prompt and for one of another type, so the assertion
    // covers both.
    auto* prompt = dynamic_cast<juce::AlertWindow*> (page().getOverwritePrompt());
    ASSERT_NE (prompt, nullptr);
    // The prompt names the parameter that holds the controller now, parameter 3, not parameter 1
    // that asks for it.
    EXPECT_EQ (prompt->getProperties()[PlayingPage::messageProperty].toString(), "The MIDI controller you selected is assigned to \"tone knob\". Press OK to overwrite mapping.");
    EXPECT_EQ (page().getLearnPage(), nullptr) << "the learn prompt closes in every case";
    settle();
    writeSnapshot (prompt->createComponentSnapshot (prompt->getLocalBounds()), "playing-page-learn-prompt.png");
    // 0 is the Cancel result and 1, further down, is OK. JUCE hands the result to its callback
    // through the message queue, so the messages must be pumped before the mapping is checked.
    prompt->exitModalState (0);
    pumpMessages();
    EXPECT_EQ (controllerOf (3), controller);
    EXPECT_NE (controllerOf (1), controller);

    // OK moves it.
    learnFor (1);
    turnController (controller);
    prompt = dynamic_cast<juce::AlertWindow*> (page().getOverwritePrompt());
    ASSERT_NE (prompt, nullptr);
    prompt->exitModalState (1);
    pumpMessages();
    EXPECT_EQ (controllerOf (1), controller);
    // A controller belongs to one parameter at a time, so the new assignment has to take it away
    // from the old one.
    EXPECT_NE (controllerOf (3), controller);
    host->deliver();
    EXPECT_EQ (page().ctrlBoxFor (1)->getText(), "085");

    // A press anywhere on the learn prompt closes it; a controller arriving later is ignored.
    learnFor (5);
    // The handler is called directly with a made-up event; the positions are all zero because the
    // place of the press must not matter.
    page().getLearnPage()->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                        page().getLearnPage(), page().getLearnPage(), juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (page().getLearnPage(), nullptr);
    // The same controller again: with learning ended it stays with parameter 1, and no overwrite
    // question appears.
    turnController (controller);
    EXPECT_EQ (controllerOf (1), controller);
    EXPECT_EQ (page().getOverwritePrompt(), nullptr);
}

TEST_F (PlayingPageWindow, APresetSavedChangedAndLoadedRestoresEveryParameter)
{
    gvn::test::TempDir dir;
    auto& p = *plugin;
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    juce::Random random (34);
    std::vector<int> stored;
    for (int i = 0; i < p.getNumParams(); ++i)
        if (p.parameter (i).storeMode == 1 && ! p.parameter (i).keepOnReset && p.parameter (i).section >= -1)
            stored.push_back (i);   // the machine's own settings (sections below -1) are no part of a preset

    for (int i : stored)
        setFromOutside (p, i, random.nextFloat());
    host->deliver();
    std::vector<float> saved;
    // The values are read back from the plug-in rather than kept from the generator, so the test
    // does not depend on a parameter storing exactly what it was sent.
    for (int i : stored)
        saved.push_back (p.parameter (i).value.load());

    const juce::File file (dir.file ("mine.gvn"));
    ASSERT_TRUE (page().savePresetTo (file));
    EXPECT_EQ (page().getPresetMessage(), nullptr);

    // The generator continues with new numbers, so the parameters move away from the saved state
    // and the load has something to restore.
    for (int i : stored)
        setFromOutside (p, i, random.nextFloat());
    ASSERT_TRUE (page().loadPresetFrom (file));
    size_t restored = 0;
    for (size_t k = 0; k < stored.size(); ++k)
    {
        // Exact equality is meant: presets hold the bits of a float as an integer, so no digits
        // are lost in the text.
        const bool same = p.parameter (stored[k]).value.load() == saved[k];
        restored += same ? 1 : 0;
        if (! same)
            ADD_FAILURE() << stored[k] << " " << p.parameter (stored[k]).name << " " << saved[k] << " -> " << p.parameter (stored[k]).value.load();
    }
    EXPECT_EQ (restored, stored.size());

    // The page follows the loaded values.
    host->deliver();
    EXPECT_EQ (page().m_doublingSwitch.m_state, p.parameter (0).value.load() >= 0.5f);
    EXPECT_EQ (page().m_volKnob.m_value, p.parameter (1).value.load());

    // Damaged or foreign files change nothing and say so.
    const auto text = file.loadFileAsString();
    // The inserted text takes over the key and pushes the old value to a line of its own: "vol
    // knob, 123" becomes "vol knob, 2139095040" followed by "x, 123". The file keeps its form, and
    // only the value is out of range.
    const auto outOfRange = text.replace ("\nvol knob\t", "\nvol knob\t2139095040\nx\t");   // the bits of +infinity
    // A value that is not a number loaded as 0 (a silent instrument) before it counted as damage.
    const auto notANumber = text.replace ("\nvol knob\t", "\nvol knob\tnan\nx\t");
    // Four kinds of damage: text that is no preset at all, a file cut to a third with a broken
    // tail, a value out of range, and a value that is not a number.
    const juce::String damaged[] = { "not a preset at all\x01\x02", text.substring (0, text.length() / 3) + "\tbroken", outOfRange,
                                     notANumber };
    for (const auto& bytes : damaged)
    {
        const juce::File bad (dir.file ("bad.gvn"));
        bad.replaceWithText (bytes);
        const bool loaded = page().loadPresetFrom (bad);
        EXPECT_FALSE (loaded);
        auto* message = page().getPresetMessage();
        ASSERT_NE (message, nullptr);
        EXPECT_TRUE (message->getProperties()[PlayingPage::messageProperty].toString().contains ("Nothing was changed")) << message->getProperties()[PlayingPage::messageProperty].toString();
        size_t unchanged = 0;
        // A refused file must leave no partial result, so every stored parameter is compared with
        // the state of the last good load.
        for (size_t k = 0; k < stored.size(); ++k)
            unchanged += p.parameter (stored[k]).value.load() == saved[k] ? 1 : 0;
        EXPECT_EQ (unchanged, stored.size());
        // The loop variable is a reference, so comparing addresses picks out the first entry, and
        // only one screenshot is written.
        if (&bytes == &damaged[0])
            writeSnapshot (message->createComponentSnapshot (message->getLocalBounds()), "playing-page-preset-refused.png");
        message->exitModalState (1);
        pumpMessages();
    }
    // This device never reaches an end of file, so a load that tried to read all of it would not
    // return.
    EXPECT_FALSE (page().loadPresetFrom (juce::File ("/dev/zero"))) << "not a plain file: never read";
    EXPECT_FALSE (page().loadPresetFrom (juce::File (dir.path().string()))) << "a folder";
}

TEST_F (PlayingPageWindow, ThePresetChoosersListAPresetsFolderHoldingNamesThatAreNotUtf8)
{
    // "load" and "save" open JUCE's own chooser on the per-user "presets" folder (this machine
    // has no desktop chooser program); a name from another system's encoding is listed with
    // U+FFFD in place of its stray byte.
    const auto presets = UserDataFolder::root().getChildFile ("presets");
    ASSERT_TRUE (presets.createDirectory());
    // The path is handled as raw bytes because a juce::String holds Unicode text and could not
    // carry the lone byte 0x80 to the file system.
    const auto bytes = presets.getFullPathName().toStdString();
    for (const char* name : { "/lead \x80.gvn", "/clean.gvn" })
    {
        auto* f = std::fopen ((bytes + name).c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }
    const juce::String fffd (juce::CharPointer_UTF8 ("\xEF\xBF\xBD"));

    for (const auto& [verb, open] : { std::pair { "load", &PlayingPage::loadPreset }, { "save", &PlayingPage::savePreset } })
    {
        SCOPED_TRACE (verb);
        (page().*open)();
        // Looked up afresh on each call, since the dialog is gone once it closes and a kept
        // pointer would dangle.
        const auto dialog = [] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); };
        ASSERT_TRUE (guitest::pumpUntil ([&] { return dialog() != nullptr; }, deadline));
        auto* list = findChildOfType<juce::FileListComponent> (*dialog());
        ASSERT_NE (list, nullptr);
        // JUCE scans the folder on a background thread, so the test waits for three rows: the two
        // files made above and the page's default preset.
        ASSERT_TRUE (guitest::pumpUntil ([list] { return list->getModel() != nullptr && list->getModel()->getNumRows() >= 3; }, deadline));
        writeSnapshot (dialog()->createComponentSnapshot (dialog()->getLocalBounds(), true, 1.0f),
                       juce::String ("playing-page-preset-") + verb + "-names-not-utf8.png");
        juce::StringArray names;
        for (int row = 0; row < list->getModel()->getNumRows(); ++row)
        {
            // Selecting a row gives the file behind it, so the names come from the list's data and
            // not from painted text.
            list->selectRow (row);
            names.add (list->getSelectedFile (0).getFileName());
        }
        names.sort (true);
        EXPECT_EQ (names.joinIntoString ("|"), "clean.gvn|default.gvn|lead " + fffd + ".gvn");   // the page's own default beside them
        // Leaves with 0, the cancelled result, so nothing is loaded or saved. The next chooser
        // opens only after this one has gone.
        dialog()->exitModalState (0);
        ASSERT_TRUE (guitest::pumpUntil ([&] { return dialog() == nullptr; }, deadline));
    }
    // Removed through the raw bytes again, as the listed name with U+FFFD is not the name on disk.
    EXPECT_EQ (std::remove ((bytes + "/lead \x80.gvn").c_str()), 0);
    EXPECT_TRUE (presets.getChildFile ("clean.gvn").deleteFile());
}

TEST_F (PlayingPageWindow, ThePluginsEditorShowsThePlayingPageAndRefreshesIt)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    auto* window = dynamic_cast<VorlakEditor*> (editor.get());
    ASSERT_NE (window, nullptr);
    auto* shown = dynamic_cast<PlayingPage*> (window->getPlayingPage());
    ASSERT_NE (shown, nullptr) << "the library is loaded: the playing page at once";
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, 0, 1075, 557));
    EXPECT_TRUE (shown->isTimerRunning());
    EXPECT_EQ (shown->getTimerInterval(), 20);
    EXPECT_EQ (shown->m_downPickingSwitch.m_state, plugin->parameter (7).value.load() >= 0.5f);

    // Its refresh shows a note the plug-in plays.
    play ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, 0.2);
    // The tick is called by hand, so the check does not wait for the editor's running timer.
    shown->timerCallback();
    EXPECT_TRUE (shown->m_keyboard.keys[64]->pressed);
    editor.reset();
}

TEST_F (PlayingPageWindow, ControlsAnswerTheMouseAtTheirPlaces)
{
    Mouse mouse { *host };
    auto& p = *plugin;
    // getBounds() is relative to the parent, so this works only for direct children of the page.
    const auto centre = [&] (juce::Component& c) { return c.getBounds().getCentre(); };

    const bool doubling = page().m_doublingSwitch.m_state;
    mouse.click (centre (page().m_doublingSwitch));
    EXPECT_EQ (p.parameter (0).value.load(), doubling ? 0.0f : 1.0f);

    const float volume = p.parameter (1).value.load();
    // Positive y offsets point down the screen, and dragging down lowers the knob.
    mouse.drag (centre (page().m_volKnob), { { 0, 12 }, { 0, 12 } });
    EXPECT_LT (p.parameter (1).value.load(), volume) << "dragged down";
    EXPECT_EQ (page().m_volKnob.m_value, p.parameter (1).value.load());

    // A slider changed from elsewhere: a press on its thumb starts the drag from the value shown.
    auto& slider = page().m_vibSpeedSlider;
    // The stale 0.1 is set on purpose: if the press did not take over the shown 0.8, the drag
    // would continue from 0.1 and the parameter would drop.
    slider.m_smoothedValue = 0.1f;   // what an earlier drag left
    setFromOutside (p, 15, 0.8f);
    host->deliver();
    // The thumb's bounds are relative to the slider, so the slider's position is added to get a
    // point on the page.
    const auto thumb = slider.getPosition() + slider.m_pointer.getBounds().getCentre();
    // The pointer first arrives with no button held, then the same point is sent with the left
    // button down; that change is what makes it a press.
    mouse.send (thumb, {});
    mouse.send (thumb, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (slider.m_smoothedValue, 0.8f);
    mouse.send (thumb + juce::Point<int> (3, 0), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse.send (thumb + juce::Point<int> (3, 0), {});
    EXPECT_GT (p.parameter (15).value.load(), 0.8f) << "moved right from 0.8, no jump back";

    // The lowest-string button steps "string ctrl"; the higher-frets switch follows on the tick.
    setStepFromOutside (p, 8, 1);
    host->deliver();
    mouse.click (centre (page().m_lowStringButton));
    EXPECT_EQ (stepOf (p, 8), 2);
    mouse.click (centre (page().m_higherFretsSwitch));
    EXPECT_EQ (stepOf (p, 8), 0) << "switched off: automatic";
    page().timerCallback();
    EXPECT_EQ (page().m_lowStringButton.getNumber(), 0);

    // The up-range stepper, clicked twice.
    const int bend = stepOf (p, 32);
    mouse.click (centre (page().m_bendUpLeftButton));
    mouse.click (centre (page().m_bendUpLeftButton));
    // Each click adds one step up to a limit of 12: from 5 the result is 7, and from 11 it is 12,
    // not 13.
    EXPECT_EQ (stepOf (p, 32), juce::jmin (12, bend + 2));
}

TEST_F (PlayingPageWindow, TheLoopsWindowPreviewsEditsAndEmptiesTheLibrary)
{
    // A text copy of the parameters, taken before the window opens. It is compared at the end, so
    // using the loops window must not alter any of them.
    const auto parametersBefore = [this]
    {
        TSVSerializer s;
        plugin->saveParametersTo (s, -1);
        return s.toText();
    }();
    page().m_patternsButton.m_triggerFun();
    settle();
    auto* w = page().m_loopsWindow.get();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (179, 41, 719, 467));
    std::vector<juce::String> messages;
    // Messages are collected instead of shown, so no dialog blocks the test and the end can check
    // that there were none.
    w->links.showMessage = [&messages] (const juce::String& m) { messages.push_back (m); };
    // Every confirmation is answered with yes at once, which lets the deletions below run through.
    w->links.confirm = [] (const juce::String&, std::function<void()> ok) { ok(); };
    ASSERT_GT (w->groupList().size(), 0);

    // Presses at the rows' places in the real window.
    Mouse mouse { *host };
    // The window's controls are nested several levels deep, so their areas are converted to the
    // host's coordinates instead of using getBounds().
    const auto centreOf = [this] (juce::Component& c) { return host->getLocalArea (&c, c.getLocalBounds()).getCentre(); };
    mouse.click (centreOf (*w->groupList().find ("Rock")->nameBar));
    ASSERT_EQ (w->links.model.selectedGroup(), "Rock");
    mouse.click (centreOf (*w->loopList().find ("Riff in E")->nameBar));
    ASSERT_EQ (w->links.model.selectedLoop(), "Riff in E");
    EXPECT_TRUE (w->loadButton->active);
    writeSnapshot (snapshot(), "loops-window-starter.png");

    // The preview plays through the instrument.
    mouse.click (centreOf (*w->playButton));
    EXPECT_TRUE (w->playButton->playing);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    std::set<float> meterLevels;   // what the page's meters show on its ticks while the window is open
    // Written out instead of calling play(), because the buffer's peak is needed after each block
    // and page ticks must fall between the blocks.
    for (int done = 0, block = 0; done < (int) (2.0 * rate); done += blockSize, ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        // Four blocks are 1024 samples, about 21.3 ms. The 375 blocks of the 2 s run give 93
        // ticks.
        if (block % 4 == 3)   // about every 20 ms of audio, as the page's timer
        {
            page().timerCallback();
            meterLevels.insert (page().m_levelMeterLeft.getBarLevel());
        }
    }
    EXPECT_GT (peak, 0.001f) << "the previewed loop sounds";
    // The set keeps distinct values only, so more than five entries means that the meter really
    // moved; a frozen meter would leave one.
    EXPECT_GT (meterLevels.size(), 5u) << "the meters keep moving while the loops window is open";
    EXPECT_GT (*meterLevels.rbegin(), 0.0f);
    writeSnapshot (snapshot(), "loops-window-playing.png");
    mouse.click (centreOf (*w->playButton));
    EXPECT_FALSE (w->playButton->playing);

    mouse.click (centreOf (*w->addButton));
    auto* row = w->groupList().find ("new group");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (w->groupList().selected(), row);
    // The stars are indexed from 0, so index 4 is the fifth star and sets a rating of 5.
    mouse.click (centreOf (*row->starsBar->starButtons[4]));
    EXPECT_EQ (w->links.model.groups()["new group"].stars, 5);
    mouse.click (centreOf (row->nameBar->renameButton));
    ASSERT_TRUE (row->nameBar->editing);
    row->nameBar->editor->setText ("Mine", false);
    writeSnapshot (snapshot(), "loops-window-rename.png");
    mouse.click (centreOf (*w->syncButton));   // a press elsewhere commits
    // Searched by the new name, which shows that the edit was committed to the list and not just
    // typed into the editor.
    EXPECT_NE (w->groupList().find ("Mine"), nullptr);

    // Row 0 is fetched anew in each round, because the list shrinks and the next group moves up.
    while (w->groupList().size() > 0)
    {
        auto& bar = *w->groupList().row (0)->nameBar;
        mouse.click (centreOf (bar));
        mouse.click (centreOf (bar.deleteButton));
        // The posted messages must run before the loop looks at the list's size and first row
        // again.
        ASSERT_TRUE (guitest::pumpUntilPostedMessagesRan (deadline));
    }
    writeSnapshot (snapshot(), "loops-window-empty.png");
    // The streamed text is evaluated only when the check fails, so front() is called only when
    // there is a message.
    EXPECT_TRUE (messages.empty()) << messages.front();

    mouse.click (centreOf (w->closeButton));
    // Closing finishes through posted messages and a fade, so both have to run before the page's
    // pointer is expected to be null.
    ASSERT_TRUE (guitest::pumpUntilPostedMessagesRan (deadline));
    settle();
    EXPECT_EQ (page().m_loopsWindow, nullptr);
    TSVSerializer after;
    plugin->saveParametersTo (after, -1);
    EXPECT_EQ (after.toText(), parametersBefore);
}
