// The layers the playing page lays over itself, over the stand-in plug-in without a display: the
// loops veil, the about page, the MIDI-learn page (learn state back to idle by every way out) and
// the settings window and page (bindings, texts, choices, confirmations, followers).
#include "EditorSettingsFiles.h"
#include "AppDataFiles.h"
#include "EditorDialogs.h"
#include "EditorTestPlugin.h"
#include "GuiTestSupport.h"
#include "NamedCalls.h"
#include "OverlayPages.h"
#include "SettingPages.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace guitest;

namespace
{
using editortest::settingFile;
using editortest::writeSetting;

struct Boxes
{
    std::vector<EditorDialogs::Request> shown;
    std::vector<EditorDialogs::AnswerCallback> pending;
    EditorDialogs::Presenter previous;

    Boxes()
    {
        previous = EditorDialogs::setPresenter ([this] (const EditorDialogs::Request& r, EditorDialogs::AnswerCallback cb)
        {
            shown.push_back (r);
            pending.push_back (std::move (cb));
        });
    }
    ~Boxes() { EditorDialogs::setPresenter (previous); }

    void answer (int a)
    {
        ASSERT_FALSE (pending.empty());
        auto cb = pending.front();
        pending.erase (pending.begin());
        if (cb)
            cb (a);
    }
};

/** A page over the editor's pages, as the playing page holds them: a component under the editor
    that answers the learn-page methods as the playing page does. */
struct PageHost : Component
{
    ComponentAction& action;
    MidiLearnPage* learnPage = nullptr;
    int kills = 0;

    explicit PageHost (ComponentAction& a) : action (a)
    {
        setBounds (0, 0, 1075, 557);
        getRawFunctor ("popAMidiLearningWindowPlease") = [this] (helper::DynamicMethodParamStack& s)
        {
            auto* next = new MidiLearnPage (action, s.arg<int> (0));
            delete learnPage;
            learnPage = next;
            addAndMakeVisible (next);
            next->show();
        };
        getRawFunctor ("forceKillMidiLearningWindowIfNeeded") = [this] (helper::DynamicMethodParamStack&)
        {
            ++kills;
            if (auto* p = std::exchange (learnPage, nullptr))
                p->hideAndDelete();
        };
    }
    ~PageHost() override { delete learnPage; }

    void pop (int index)
    {
        NamedCalls::call (*this, "popAMidiLearningWindowPlease", index);
    }
};

struct EditorPages : GuiFixture
{
    ManualClock clock;
    Boxes boxes;
    StandInPlugin plugin;
    std::unique_ptr<VorlakEditor> editor;
    std::unique_ptr<PageHost> host;

    EditorPages()
    {
        writeSetting ("GPUConfig.txt", "0");
        writeSetting ("light.txt", "0.5");
        writeSetting ("scale.txt", "0");
        plugin.loadCounter = 100;
        editor.reset (dynamic_cast<VorlakEditor*> (plugin.createEditor()));
        host = std::make_unique<PageHost> (editor->action);
        editor->addAndMakeVisible (*host);
    }

    ~EditorPages() override
    {
        host.reset();
        editor.reset();
    }

    void settle()
    {
        for (int i = 0; i < 50 && editor->action.base().getNumRunning() > 0; ++i)
        {
            ManualClock::now += 20;
            editor->action.base().timerCallback();
        }
    }

    int learnState() const { return plugin.learnState.load(); }
};

juce::MouseEvent pressOn (juce::Component& c, juce::Point<int> at)
{
    return eventAt (c, c.localPointToGlobal (at));
}
} // namespace

TEST_F (EditorPages, LoopsVeilEndsATextEntryOnly)
{
    LoopsPage page;
    page.setBounds (0, 0, 1075, 557);
    auto img = page.createComponentSnapshot (page.getLocalBounds(), false);
    EXPECT_EQ (img.getPixelAt (10, 10).getAlpha(), 0x21);

    struct Field : juce::TextEditor
    {
        int losses = 0;
        void focusLost (FocusChangeType cause) override { ++losses; EXPECT_EQ (cause, focusChangedDirectly); juce::TextEditor::focusLost (cause); }
    };
    auto field = std::make_unique<Field>();   // a child the window shows but does not own
    auto window = std::make_unique<Component>();
    window->addAndMakeVisible (*field);
    field->setBounds (0, 0, 100, 20);
    auto* w = window.get();
    page.setWindow (std::move (window));
    EXPECT_EQ (w->getParentComponent(), &page);

    // Nothing focused, or the clicked component itself focused: nothing happens.
    page.mouseDown (pressOn (page, { 5, 5 }));
    EXPECT_EQ (field->losses, 0);

    juce::Component::SafePointer<juce::Component> gone (w);
    page.setWindow (nullptr);   // replacing deletes the window held before
    EXPECT_EQ (gone, nullptr);
}

TEST_F (EditorPages, AboutPageOpensClosesAndOpensAgain)
{
    AboutPage about (editor->action);
    int closed = 0;
    about.onClose = [&] { ++closed; };
    EXPECT_EQ (about.getWidth(), 1075);
    EXPECT_EQ (juce::String (AboutPage::webAddress), about.link->getButtonText());
    EXPECT_EQ (about.link->getURL().toString (false), juce::String (AboutPage::webAddress));
    bool self = true, children = true;
    about.picture.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);   // clicks on the picture reach the page

    for (int round = 0; round < 2; ++round)
    {
        host->addAndMakeVisible (about);
        about.setBounds (0, 0, 1075, 557);
        about.show();
        EXPECT_FALSE (about.link->isVisible());   // hidden until the fade-in ends
        settle();
        EXPECT_TRUE (about.link->isVisible());

        about.mouseDown (pressOn (about, { 10, 10 }));
        EXPECT_TRUE (about.isClosing());
        EXPECT_FALSE (about.link->isVisible());
        about.mouseDown (pressOn (about, { 10, 10 }));   // a second click while closing does nothing
        settle();
        EXPECT_EQ (closed, round + 1);
        EXPECT_FALSE (about.isClosing());
        EXPECT_EQ (about.getParentComponent(), nullptr);
        EXPECT_FALSE (about.isVisible());
    }
}

TEST_F (EditorPages, AboutPictureCarriesTheVersion)
{
    AboutPage about (editor->action);
    about.setBounds (0, 0, 1075, 557);
    about.picture.setVisible (true);
    const auto with = about.picture.createComponentSnapshot (about.picture.getLocalBounds(), false);
    // Some white text pixels right of x = 505 just above the baseline at y = 334.
    int white = 0;
    for (int x = 505; x < 540; ++x)
        for (int y = 322; y < 335; ++y)
            if (with.getPixelAt (x, y).getBrightness() > 0.9f)
                ++white;
    EXPECT_GT (white, 5);
}

TEST_F (EditorPages, MidiLearnStartsAfterThePopInAndEveryWayOutStopsIt)
{
    gvn::test::StderrCapture err;
    // A click closes it.
    host->pop (12);
    ASSERT_NE (host->learnPage, nullptr);
    EXPECT_EQ (host->learnPage->parameterIndex, 12);
    EXPECT_NE (learnState(), AudioPlugin::learnWaiting);   // not before the fade-in has ended
    settle();
    EXPECT_EQ (learnState(), AudioPlugin::learnWaiting);
    host->learnPage->mouseDown (pressOn (*host->learnPage, { 400, 100 }));   // on the prompt too
    EXPECT_EQ (host->kills, 1);
    EXPECT_EQ (learnState(), AudioPlugin::learnIdle);
    settle();   // the fade-out deletes it

    // Replaced by a newer page before its pop-in ended: the old one never starts learning.
    host->pop (3);
    host->pop (4);
    EXPECT_EQ (host->learnPage->parameterIndex, 4);
    settle();
    EXPECT_EQ (learnState(), AudioPlugin::learnWaiting);

    // Replaced while learning: back to idle, then the new page starts again after its pop-in.
    host->pop (5);
    EXPECT_EQ (learnState(), AudioPlugin::learnIdle);
    settle();
    EXPECT_EQ (learnState(), AudioPlugin::learnWaiting);

    // Closed with its editor while learning.
    host.reset();
    EXPECT_EQ (learnState(), AudioPlugin::learnIdle);
    editor.reset();

    err.stop();
    int lines = 0;
    for (const auto& l : err.lines())
        if (l == "ffffffffffffffff")
            ++lines;
    EXPECT_EQ (lines, 4);   // once per page
}

TEST_F (EditorPages, MidiLearnClosedDuringItsPopInNeverStarts)
{
    host->pop (7);
    host->learnPage->mouseDown (pressOn (*host->learnPage, { 10, 10 }));
    settle();
    EXPECT_NE (learnState(), AudioPlugin::learnWaiting);
    EXPECT_EQ (host->learnPage, nullptr);
}

namespace
{
struct SettingsFixture : EditorPages
{
    std::unique_ptr<SettingPage> page;

    void openSettings()
    {
        page = std::make_unique<SettingPage> (editor->action);
        host->addAndMakeVisible (*page);
        page->setBounds (0, 0, 1075, 557);
        page->show();
        settle();
    }

    SettingWindow& window() { return *page->window; }

    void setParam (int index, float v) { plugin.setParameterValue (index, false, true, v); }
    void deliver() { editor->deliverPendingNotifications(); }
};
} // namespace

TEST_F (SettingsFixture, ShowFillsEveryControlFromThePlugin)
{
    openSettings();
    auto& w = window();
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (205, 64, 662, 401));
    EXPECT_EQ (w.okButton.getBounds(), juce::Rectangle<int> (517, 315, 92, 30));
    EXPECT_EQ (w.chordText.getText(), "15.0ms");
    EXPECT_EQ (w.bufferSizeText.getText(), "31kB");
    EXPECT_EQ (w.sampleStartText.getText(), "0.0 ms");
    EXPECT_EQ (w.legatoText.getText(), "60ms");
    EXPECT_EQ (w.threshold38.getText(), "080");
    EXPECT_EQ (w.threshold39.getText(), "016");
    EXPECT_EQ (w.threshold40.getText(), "098");
    EXPECT_EQ (w.threshold41.getText(), "029");
    EXPECT_EQ (w.resampleField.getText(), "high");
    EXPECT_FALSE (w.sustainCheckBox.selected);
    EXPECT_FLOAT_EQ (w.chordSlider.m_value, 0.44204187f);

    // A change while hidden is shown at the next opening (the sliders follow meanwhile too).
    page->hide ([] {});
    settle();
    EXPECT_FALSE (page->isVisible());
    setParam (759, 0.5f);
    plugin.resampleLevel = 6;
    plugin.sustainDefault = true;
    deliver();
    EXPECT_EQ (w.legatoText.getText(), "100ms");
    page->setVisible (true);
    page->show();
    EXPECT_EQ (w.resampleField.getText(), "very very high");
    EXPECT_TRUE (w.sustainCheckBox.selected);
}

TEST_F (SettingsFixture, FiveSlidersWriteTheirTargets)
{
    openSettings();
    auto& w = window();
    // Chord: the text follows the drag, the value is sent once at the end.
    w.chordSlider.m_beginFun();
    w.chordSlider.placePointer (0.8f);
    w.chordSlider.m_sendFun (0.8f);
    EXPECT_FLOAT_EQ (plugin.value (42), 0.44204187f);
    EXPECT_EQ (w.chordText.getText(), juce::String (std::pow (0.8f, 1.7f) * 59.97f + 0.03f, 1) + "ms");
    w.chordSlider.m_endFun();
    EXPECT_FLOAT_EQ (plugin.value (42), 0.8f);
    // Its double click sends the factory time.
    EXPECT_FLOAT_EQ (w.chordSlider.m_defaultFun(), 0.44204187f);

    // Sample start and legato: every step.
    w.sampleStartSlider.placePointer (0.5f);
    w.sampleStartSlider.m_sendFun (0.5f);
    EXPECT_FLOAT_EQ (plugin.value (48), 0.5f);
    EXPECT_EQ (w.sampleStartText.getText(), "15.0 ms");
    w.legatoSlider.placePointer (0.25f);
    w.legatoSlider.m_sendFun (0.25f);
    EXPECT_FLOAT_EQ (plugin.value (759), 0.25f);
    EXPECT_EQ (w.legatoText.getText(), "50ms");
    // The legato reset value is the current default, which saving as default moves.
    EXPECT_FLOAT_EQ (w.legatoSlider.m_defaultFun(), 0.3f);
    page->confirmSaveAsDefault();
    boxes.answer (EditorDialogs::yes);
    EXPECT_EQ (plugin.savedAsDefault, 1);
    EXPECT_FLOAT_EQ (w.legatoSlider.m_defaultFun(), 0.25f);

    // Light: "setLight" reaches the editor at every step.
    w.lightSlider.placePointer (1.0f);
    w.lightSlider.m_sendFun (1.0f);
    EXPECT_FLOAT_EQ (editor->getLight(), 1.0f);
    EXPECT_EQ (w.lightText.getText(), "100");
    EXPECT_EQ (settingFile ("light.txt").loadFileAsString(), "1");

    // Buffer size: asks after every gesture; only "Yes" sends; "No" and "Cancel" put it back.
    struct Case { int answer; float expected; };
    for (auto c : { Case { EditorDialogs::no, 0.146617f }, Case { EditorDialogs::cancel, 0.146617f }, Case { EditorDialogs::yes, 0.9f } })
    {
        w.bufferSizeSlider.m_beginFun();
        w.bufferSizeSlider.placePointer (0.9f);
        w.bufferSizeSlider.m_sendFun (0.9f);
        w.bufferSizeSlider.m_endFun();
        ASSERT_EQ (boxes.pending.size(), 1u);
        EXPECT_EQ (boxes.shown.back().title, "Change the disk-stream buffer size:");
        boxes.answer (c.answer);
        EXPECT_FLOAT_EQ (plugin.value (43), c.expected);
        EXPECT_FLOAT_EQ (w.bufferSizeSlider.m_value, c.expected);
    }
    EXPECT_TRUE (w.bufferSizeSlider.m_noDoubleClickReset);
}

TEST_F (SettingsFixture, ConfirmationsActOnlyOnYesAndOnlyWhileTheWindowLives)
{
    openSettings();
    setParam (38, 0.9f);
    setParam (759, 0.9f);
    page->confirmFactoryReset();
    EXPECT_EQ (boxes.shown.back().title, "Reset to factory defaults:");
    boxes.answer (EditorDialogs::no);
    page->confirmFactoryReset();
    boxes.answer (EditorDialogs::cancel);
    EXPECT_EQ (plugin.factoryResets, 0);
    page->confirmFactoryReset();
    boxes.answer (EditorDialogs::yes);
    EXPECT_EQ (plugin.factoryResets, 1);
    deliver();   // the editor's refresh reaches the followers and the boxes
    EXPECT_EQ (window().threshold38.getText(), "080");
    EXPECT_EQ (window().legatoText.getText(), "60ms");

    // An answer that arrives after the page went does nothing.
    page->confirmSaveAsDefault();
    window().confirmBufferSize();
    page.reset();
    boxes.answer (EditorDialogs::yes);
    boxes.answer (EditorDialogs::yes);
    EXPECT_EQ (plugin.savedAsDefault, 0);
}

TEST_F (SettingsFixture, FollowersMoveSlidersWithoutWritingBack)
{
    openSettings();
    auto& w = window();
    struct Case { int parameter; float v; float thumb; juce::Label* text; juce::String expected; };
    for (auto c : { Case { 42, 1.0f, 1.0f, &w.chordText, "60.0ms" }, Case { 48, 1.0f, 1.0f, &w.sampleStartText, "30.0 ms" },
                    Case { 759, 0.1f, 0.1f, &w.legatoText, "20ms" }, Case { 43, 1.0f, 1.0f, &w.bufferSizeText, "300kB" },
                    Case { 759, 1.5f, 1.0f, &w.legatoText, "300ms" } })
    {
        setParam (c.parameter, c.v);
        deliver();
        EXPECT_EQ (c.text->getText(), c.expected) << c.parameter;
        EXPECT_FLOAT_EQ (plugin.value (c.parameter), c.v);   // nothing sent back
    }
    EXPECT_FLOAT_EQ (w.legatoSlider.m_value, 1.0f);   // the thumb limited, the text from the raw value
    EXPECT_EQ (w.legatoSlider.m_pointer.getX(), 200 - w.legatoSlider.m_pointer.getWidth());
}

TEST_F (SettingsFixture, ChoicesAndTheirFiles)
{
    struct ScaleCase { const char* file; const char* shown; };
    for (auto c : { ScaleCase { "3", "175%" }, ScaleCase { "0", "100%" }, ScaleCase { "7", "100%" }, ScaleCase { "abc", "100%" },
                    ScaleCase { "", "100%" }, ScaleCase { " 4x", "200%" } })
    {
        writeSetting ("scale.txt", c.file);
        EXPECT_EQ (SettingWindow::_scaleText(), c.shown) << c.file;
    }
    struct LevelCase { int level; const char* shown; };
    for (auto c : { LevelCase { 4, "high" }, LevelCase { 9, "high" }, LevelCase { 6, "very very high" }, LevelCase { 0, "very very low" },
                    LevelCase { -1, "high" }, LevelCase { 3, "mid" } })
        EXPECT_EQ (SettingWindow::resampleLevelName (c.level), c.shown);

    writeSetting ("light.txt", "2");
    openSettings();
    auto& w = window();
    EXPECT_EQ (w.lightText.getText(), "300");
    EXPECT_FLOAT_EQ (w.lightSlider.m_value, 1.0f);

    w.scaleChosen (3);   // "150%"
    EXPECT_EQ (settingFile ("scale.txt").loadFileAsString(), "2");
    EXPECT_EQ (w.scaleField.getText(), "150%");
    EXPECT_EQ (boxes.shown.back().text, "the changes on scale will be applied next time when host is restarted.");
    w.scaleChosen (0);   // dismissed
    EXPECT_EQ (w.scaleField.getText(), "150%");

    w.resampleChosen (1);
    ASSERT_EQ (plugin.resampleWrites.size(), 1u);
    EXPECT_EQ (plugin.resampleWrites[0], 0);
    EXPECT_EQ (w.resampleField.getText(), "very very low");
    w.resampleChosen (0);
    EXPECT_EQ (plugin.resampleWrites.size(), 1u);

    // The check box writes the sustain default; the field press opens its menu asynchronously.
    w.sustainCheckBox.mouseUp (pressOn (w.sustainCheckBox, { 2, 2 }));
    ASSERT_EQ (plugin.sustainWrites.size(), 1u);
    EXPECT_TRUE (plugin.sustainWrites[0]);
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (SettingsFixture, ThresholdBoxesKeepTheirGap)
{
    openSettings();
    setParam (40, (98 + 0.5f) / 128.0f);
    auto range = window().threshold41.choiceRange();
    EXPECT_EQ (range.first, 1);
    EXPECT_EQ (range.second, 96);
}

TEST_F (SettingsFixture, NobodyAnsweringLeavesSafeDefaults)
{
    SettingPage lonely (editor->action);   // not in the editor: nobody answers
    lonely.setBounds (0, 0, 1075, 557);
    lonely.show();
    auto& w = *lonely.window;
    EXPECT_EQ (w.chordText.getText(), "");
    EXPECT_EQ (w.legatoText.getText(), "0ms");
    EXPECT_EQ (w.threshold38.getText(), "000");
    EXPECT_FALSE (w.sustainCheckBox.selected);
    EXPECT_EQ (w.resampleField.getText(), "very very low");
    settle();
}
