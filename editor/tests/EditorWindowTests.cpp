// The editor of the real instrument in windows on an X display (a private Xvfb): in process (the
// plug-in object linked in) and through JUCE's VST3 hosting of the built bundle. Opens on the
// loading page, switches once the demo library is loaded, the settings page's five sliders
// dragged through the window's mouse path change the plug-in, editors close and reopen, two
// instances side by side; the loading page's folder chooser over a working folder holding a name
// that is not UTF-8. Screenshots go to build/gui-snapshots for review.
#include "AppDataFiles.h"
#include "EditorSettingsFiles.h"
#include "EditorDialogs.h"
#include "FrameworkTrace.h"
#include "LoadingPage.h"
#include "OverlayPages.h"
#include "PageLayouts.h"
#include "PlayingPage.h"
#include "ProcessorTestSupport.h"
#include "SettingPages.h"
#include "ResourcesPool.h"
#include "StderrCapture.h"
#include "VorlakEditor.h"
#include "ScreenGrab.h"
#include "OnlineSettings.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace gvn::plugintest;
using editortest::grabScreen;
using editortest::clickScreen;
using editortest::dragScreen;
using editortest::meanDifference;
using guitest::pumpFor;
using guitest::pumpUntil;
using guitest::pumpUntilPostedMessagesRan;
using guitest::pumpUntilSeen;
using guitest::waitUntilShown;
using guitest::writeSnapshot;

namespace
{
const bool display = guitest::useXDisplay ({ "2200x1200x24" });   // two editors side by side

/** How many pixels of an area are nearly white. */
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.85f)
                ++n;
    return n;
}

using Mouse = guitest::WindowMouse;

/** Answers every question of the editor with "Yes" at once and counts the boxes. */
struct AnswerYes
{
    int questions = 0, notices = 0;
    EditorDialogs::Presenter previous = EditorDialogs::setPresenter ([this] (const EditorDialogs::Request& r, EditorDialogs::AnswerCallback cb)
    {
        ++(r.question ? questions : notices);
        if (cb)
            cb (EditorDialogs::yes);
    });
    ~AnswerYes() { EditorDialogs::setPresenter (previous); }
};

struct EditorWindow : guitest::WindowTest
{
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        deadline = guitest::Deadline (540.0);   // this program's CTest limit is 600 s
        editortest::writeWindowTestSettings();
        demoLibrary();
    }

    static std::unique_ptr<VorlakEditor> openEditor (VorlakPlugin& plugin, int x)
    {
        std::unique_ptr<VorlakEditor> editor (dynamic_cast<VorlakEditor*> (plugin.createEditor()));
        if (editor == nullptr)
            return editor;
        editor->setTopLeftPosition (x, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        return editor;
    }

    /** Points the sample folder at a new empty folder, so an editor opened next shows the failed
        load on its loading page. */
    static void chooseAnEmptyLibrary (juce::File& empty)
    {
        empty = juce::File::createTempFile ("no-library");
        ASSERT_TRUE (empty.createDirectory().wasOk());
        ConfigOnMyComputer::SetSamplePath (empty.getFullPathName());
    }
};

/** The settings page laid over the playing page area as the playing page lays it. */
std::unique_ptr<SettingPage> openSettings (VorlakEditor& editor, const guitest::Deadline& deadline)
{
    auto page = std::make_unique<SettingPage> (editor.action);
    editor.getPlayingPage()->addAndMakeVisible (*page);
    page->setBounds (0, 0, 1075, 557);
    page->show();
    // The window is hidden while its fade-in runs (a snapshot stands in): wait for it.
    EXPECT_TRUE (pumpUntil ([&] { return page->window->isVisible() && editor.action.base().getNumRunning() == 0; }, deadline))
        << "the settings page never finished its fade-in";
    return page;
}

/** Contrast (the web's rule: (L1 + 0.05) / (L2 + 0.05) of relative luminances) between the
    colour an area of a snapshot shows most (its background) and the pixel that differs most from
    it (its text). */
double textContrastIn (const juce::Image& image, juce::Rectangle<int> area)
{
    auto luminance = [] (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    auto ratio = [] (double a, double b) { return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05); };
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return 0.0;
    const auto background = std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first;
    const double lb = luminance (juce::Colour (background));
    double best = 1.0;
    for (auto& [argb, n] : counts)
        best = juce::jmax (best, ratio (luminance (juce::Colour (argb)), lb));
    return best;
}

/** Drags the thumb of a settings slider right by `by` pixels through the editor's peer. */
void dragSlider (Mouse& mouse, SettingPage& page, VorlakRangeSilder2& slider, int by)
{
    const auto thumb = slider.m_pointer.getBounds().getCentre() + slider.getPosition() + page.window->getPosition();
    mouse.dragBy (thumb, { by, 0 });
}
} // namespace

TEST_F (EditorWindow, InProcessLoadingThenSettingsChangeThePlugin)
{
    AnswerYes answers;
    // A wrong library folder first, so the editor surely opens while nothing is loaded: the load
    // fails and the loading page offers the way out; "retry" after mending the folder loads it.
    juce::File empty;
    ASSERT_NO_FATAL_FAILURE (chooseAnEmptyLibrary (empty));

    auto plugin = std::make_unique<VorlakPlugin>();
    auto editor = openEditor (*plugin, 0);
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_FALSE (editor->usesOpenGL());
    ASSERT_NE (editor->getLoadingPage(), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return editor->getLoadingPage()->showsFailure(); }, deadline));
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-loading-failed.png");

    demoLibrary();
    Mouse mouse { *editor };
    mouse.click ({ 363 + 70, 300 + 14 });   // a click on "retry"
    EXPECT_FALSE (editor->getLoadingPage()->showsFailure());
    // The loading page's picture while the bar is on its way (a fast load may pass it by).
    pumpUntil ([&] { return VorlakPlugin::samplePatch()->loadCounter.load() > 20 || editor->getPlayingPage() != nullptr; }, deadline);
    const bool loadingShown = VorlakPlugin::samplePatch()->loadCounter.load() < 100;
    if (loadingShown && editor->getLoadingPage() != nullptr)
    {
        writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-loading-page.png");
        guitest::writeScaledSnapshots (*editor, "scaled-loading-page");
    }

    ASSERT_TRUE (pumpUntil ([&] { return editor->getPlayingPage() != nullptr; }, deadline)) << "never left the loading page";
    EXPECT_EQ (editor->getLoadingPage(), nullptr);
    EXPECT_EQ (editor->getMask(), nullptr);
    empty.deleteRecursively();
    ASSERT_TRUE (pumpUntil ([&] { return editor->action.base().getNumRunning() == 0; }, deadline)) << "the playing page's intro";

    auto settings = openSettings (*editor, deadline);
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-settings-page.png");
    guitest::writeScaledSnapshots (*editor, "scaled-settings-page");
    {
        // Value texts and captions read clearly: at least 4.5:1 against the window behind them
        // (the contrast the web asks of small text).
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        auto& win = *settings->window;
        const auto origin = win.getPosition() + settings->getPosition();
        for (auto* label : { &win.chordText, &win.sampleStartText, &win.bufferSizeText, &win.legatoText, &win.lightText,
                             &win.resampleField, &win.scaleField })
            EXPECT_GE (textContrastIn (shot, label->getBounds() + origin), 4.5) << label->getText();
        const auto* layout = gvn::resources::layoutFor ("/setting_bg.png");
        ASSERT_NE (layout, nullptr);
        for (const auto& row : layout->rows)
            if (row.place == gvn::resources::CaptionPlace::at && *row.caption != 0)
            {
                EXPECT_GE (textContrastIn (shot, juce::Rectangle<int> (row.x, row.y, row.width, row.height) + origin), 4.5) << row.caption;
            }
    }

    const float chord = plugin->parameter (42).value, start = plugin->parameter (48).value,
                buffer = plugin->parameter (43).value, legato = plugin->parameter (759).value;
    const float light = editor->getLight();
    auto& w = *settings->window;

    // The online switches: the update check starts on, the diagnostics report off; a click on
    // each box writes its setting at once, and the page shows what a report holds.
    EXPECT_TRUE (w.updateCheckBox.selected);
    EXPECT_FALSE (w.diagnosticsCheckBox.selected);
    EXPECT_TRUE (w.reportFieldsText.getText().contains ("host program's file name"));
    const auto boxCentre = [&] (CheckBox& box) { return editor->getLocalPoint (&box, box.getLocalBounds().getCentre()); };
    mouse.click (boxCentre (w.updateCheckBox));
    mouse.click (boxCentre (w.diagnosticsCheckBox));
    EXPECT_TRUE (pumpUntil ([] { return ! OnlineSettings::updateCheckEnabled() && OnlineSettings::diagnosticsEnabled(); }, deadline));
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-settings-online.png");
    mouse.click (boxCentre (w.updateCheckBox));
    mouse.click (boxCentre (w.diagnosticsCheckBox));
    EXPECT_TRUE (pumpUntil ([] { return OnlineSettings::updateCheckEnabled() && ! OnlineSettings::diagnosticsEnabled(); }, deadline));

    dragSlider (mouse, *settings, w.chordSlider, 40);
    dragSlider (mouse, *settings, w.sampleStartSlider, 40);
    dragSlider (mouse, *settings, w.bufferSizeSlider, 40);
    dragSlider (mouse, *settings, w.legatoSlider, 40);
    dragSlider (mouse, *settings, w.lightSlider, 40);
    EXPECT_TRUE (pumpUntil ([&] {
        return plugin->parameter (42).value.load() > chord && plugin->parameter (48).value.load() > start && answers.questions == 1
               && plugin->parameter (43).value.load() > buffer && plugin->parameter (759).value.load() > legato && editor->getLight() > light;
    }, deadline));
    EXPECT_GT (plugin->parameter (42).value.load(), chord);
    EXPECT_FLOAT_EQ (plugin->parameter (42).value.load(), w.chordSlider.m_value);
    EXPECT_GT (plugin->parameter (48).value.load(), start);
    EXPECT_EQ (answers.questions, 1);   // the buffer size asked once, answered "Yes"
    EXPECT_GT (plugin->parameter (43).value.load(), buffer);
    EXPECT_GT (plugin->parameter (759).value.load(), legato);
    EXPECT_GT (editor->getLight(), light);
    EXPECT_EQ (w.lightText.getText(), juce::String ((int) (200.0f * editor->getLight() - 100.0f)));

    // The plug-in's own change (a factory reset) comes back to the sliders through the editor.
    settings->factoryResetAnswered (EditorDialogs::yes);
    EXPECT_TRUE (pumpUntil ([&] { return w.chordText.getText() == "15.0ms"; }, deadline));
    EXPECT_EQ (w.chordText.getText(), "15.0ms");
    EXPECT_NEAR (w.chordSlider.m_value, 0.44204187f, 1.0e-6f);

    // The about page over the playing page area.
    settings.reset();
    AboutPage about (editor->action);
    editor->getPlayingPage()->addAndMakeVisible (about);
    about.setBounds (0, 0, 1075, 557);
    about.show();
    EXPECT_TRUE (pumpUntil ([&] { return about.link->isVisible() && editor->action.base().getNumRunning() == 0; }, deadline));
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-about-page.png");
    guitest::writeScaledSnapshots (*editor, "scaled-about-page");
    about.getParentComponent()->removeChildComponent (&about);

    editor.reset();
    plugin.reset();
}

TEST_F (EditorWindow, TheLibraryChooserListsAWorkingFolderHoldingANameThatIsNotUtf8)
{
    // "locate the sample folder" opens JUCE's chooser on the working folder. A folder whose name
    // is not UTF-8 is listed with U+FFFD in its name, which finds nothing on disk: it is not
    // offered as a folder.
    AnswerYes answers;
    juce::File empty;
    ASSERT_NO_FATAL_FAILURE (chooseAnEmptyLibrary (empty));
    auto plugin = std::make_unique<VorlakPlugin>();
    auto editor = openEditor (*plugin, 0);
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getLoadingPage(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getLoadingPage()->showsFailure(); }, deadline));

    const auto place = juce::File::createTempFile ("library-chooser");
    ASSERT_TRUE (place.createDirectory().wasOk());
    ASSERT_TRUE (place.getChildFile ("library").createDirectory().wasOk());
    const auto strayByteFolder = place.getFullPathName().toStdString() + "/lib \x80";
    ASSERT_EQ (::mkdir (strayByteFolder.c_str(), 0755), 0);
    char previous[4096];
    ASSERT_NE (::getcwd (previous, sizeof (previous)), nullptr);
    ASSERT_EQ (::chdir (place.getFullPathName().toRawUTF8()), 0);

    editor->getLoadingPage()->locate();
    const auto dialog = [] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); };
    ASSERT_TRUE (pumpUntil ([&] { return dialog() != nullptr; }, deadline));
    juce::FileListComponent* list = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (list == nullptr)
                list = dynamic_cast<juce::FileListComponent*> (child);
            find (*child);
        }
    };
    find (*dialog());
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (pumpUntil ([list] { return list->getModel() != nullptr && list->getModel()->getNumRows() >= 1; }, deadline));
    ASSERT_TRUE (pumpUntilPostedMessagesRan (deadline));
    writeSnapshot (dialog()->createComponentSnapshot (dialog()->getLocalBounds(), true, 1.0f), "editor-library-chooser-names-not-utf8.png");
    EXPECT_EQ (list->getModel()->getNumRows(), 1);
    list->selectRow (0);
    EXPECT_EQ (list->getSelectedFile (0), place.getChildFile ("library"));
    dialog()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return dialog() == nullptr; }, deadline));
    EXPECT_TRUE (editor->getLoadingPage() != nullptr && editor->getLoadingPage()->showsFailure()) << "a cancelled chooser changes nothing";

    ASSERT_EQ (::chdir (previous), 0);
    EXPECT_EQ (::rmdir (strayByteFolder.c_str()), 0);
    place.deleteRecursively();
    editor.reset();
    plugin.reset();
    empty.deleteRecursively();
}

TEST_F (EditorWindow, TheQuestionBoxAnswersWithTheButtonPressed)
{
    // JUCE's own box as the user sees it (no presenter installed), each button pressed through
    // the box's window, and escape.
    struct Case { const char* press; int answer; };
    for (const auto c : { Case { "Yes", EditorDialogs::yes }, Case { "No", EditorDialogs::no },
                          Case { "Cancel", EditorDialogs::cancel }, Case { "escape", EditorDialogs::cancel } })
    {
        int answer = -1;
        EditorDialogs::ask ("Question", "Which one?", [&answer] (int a) { answer = a; });
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE (pumpUntil ([&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && box == nullptr; ++i)
                box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i));
            return box != nullptr && box->isShowing();
        }, deadline)) << c.press;
        if (juce::String (c.press) == "escape")
        {
            static_cast<juce::Component*> (box)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        }
        else
        {
            juce::Button* button = nullptr;
            for (auto* child : box->getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == c.press)
                    button = b;
            ASSERT_NE (button, nullptr) << c.press;
            Mouse mouse { *box };
            mouse.click (box->getLocalPoint (button, button->getLocalBounds().getCentre()));
        }
        ASSERT_TRUE (pumpUntil ([&] { return answer != -1; }, deadline)) << c.press;
        EXPECT_EQ (answer, c.answer) << c.press;
        // The box goes before the next one comes.
        ASSERT_TRUE (pumpUntil ([] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                    return false;
            return true;
        }, deadline)) << c.press;
    }
}

/** The visible overlay page of a kind laid over the playing page, or null. */
template <class Page>
Page* overlayOn (juce::Component& playingPage)
{
    for (auto* child : playingPage.getChildren())
        if (auto* page = dynamic_cast<Page*> (child); page != nullptr && page->isVisible())
            return page;
    return nullptr;
}

TEST_F (EditorWindow, AboutAndSettingsButtonsOpenTheirPages)
{
    auto plugin = std::make_unique<VorlakPlugin>();
    ASSERT_TRUE (waitForLibrary (deadline.secondsLeft()));
    auto editor = openEditor (*plugin, 0);
    ASSERT_NE (editor, nullptr);
    auto* page = dynamic_cast<PlayingPage*> (editor->getPlayingPage());
    ASSERT_NE (page, nullptr) << "the editor opens on the real playing page once the library is loaded";
    ASSERT_TRUE (pumpUntil ([&] { return editor->action.base().getNumRunning() == 0; }, deadline)) << "the intro";

    Mouse mouse { *editor };
    const auto click = [&] (juce::Component& c) { mouse.click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre())); };
    const auto settled = [&] { return editor->action.base().getNumRunning() == 0; };

    // About: opens over the page, its link shows after the fade-in; a click beside the link closes it.
    click (page->m_aboutButton);
    ASSERT_TRUE (pumpUntil ([&] { auto* a = overlayOn<AboutPage> (*page); return a != nullptr && a->link->isVisible(); }, deadline));
    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-about-from-button.png");
    mouse.click ({ 60, 60 });
    EXPECT_TRUE (pumpUntil ([&] { return overlayOn<AboutPage> (*page) == nullptr && settled(); }, deadline));

    // Settings: opens over the page with the button held down; OK closes it and lets the button up;
    // it opens again, and closing the editor while it is open is safe.
    for (int round = 0; round < 2; ++round)
    {
        click (page->m_settingButton);
        SettingPage* settings = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { settings = overlayOn<SettingPage> (*page); return settings != nullptr && settings->window->isVisible() && settled(); }, deadline)) << round;
        EXPECT_TRUE (page->m_settingButton.m_isDown);
        EXPECT_FALSE (settings->window->chordText.getText().isEmpty()) << "refreshed from the plug-in at the opening";
        if (round == 1)
            break;
        writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-settings-from-button.png");
        click (settings->window->okButton);
        EXPECT_TRUE (pumpUntil ([&] { return overlayOn<SettingPage> (*page) == nullptr && settled(); }, deadline));
        EXPECT_FALSE (page->m_settingButton.m_isDown);
    }
    editor.reset();
    plugin.reset();
}

TEST_F (EditorWindow, OpenGLIsLeftOffOverASoftwareRasteriserAndTheChoiceKept)
{
    // This display has GLX, but behind it is Mesa's software rasteriser (llvmpipe), where an
    // attached context costs a core on an idle page: the editor renders in software, past the
    // grace period too, and "GPUConfig.txt" keeps the user's 1 for a display with a GPU.
    editortest::writeSetting ("GPUConfig.txt", "1");
    ASSERT_TRUE (VorlakEditor::displayOffersOpenGL());
    const auto renderer = VorlakEditor::openGLRendererName();
    std::printf ("display's OpenGL renderer: %s\n", renderer.toRawUTF8());
    EXPECT_TRUE (VorlakEditor::isSoftwareRenderer (renderer)) << renderer;
    auto plugin = std::make_unique<VorlakPlugin>();
    ASSERT_TRUE (waitForLibrary (deadline.secondsLeft()));
    auto editor = openEditor (*plugin, 0);
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->usesOpenGL());
    pumpFor (VorlakEditor::openGLGraceMs / 1000.0 + 0.5);
    EXPECT_FALSE (editor->usesOpenGL());
    EXPECT_EQ (editortest::settingFile ("GPUConfig.txt").loadFileAsString(), "1");

    // Looked at until the X server shows what the editor draws.
    ASSERT_TRUE (waitUntilShown (*editor, deadline));
    const auto software = editor->createComponentSnapshot (editor->getLocalBounds());
    const juce::Image black (juce::Image::RGB, 1075, 557, true);
    juce::Image shown;
    EXPECT_TRUE (pumpUntilSeen ([&] {
        shown = grabScreen (editor->getScreenBounds());
        return meanDifference (shown, software, { 0, 0, 1075, 557 }) < 4.0;
    }, deadline)) << "the window does not show the page";
    writeSnapshot (shown, "editor-software-over-llvmpipe.png");
    EXPECT_GT (meanDifference (shown, black, { 0, 0, 1075, 557 }), 20.0);
    editor.reset();
    plugin.reset();
}

TEST_F (EditorWindow, InProcessReopenAndTwoInstancesSideBySide)
{
    auto first = std::make_unique<VorlakPlugin>();
    ASSERT_TRUE (waitForLibrary (deadline.secondsLeft()));
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();

    // The audio thread plays on while editors open and close.
    first->prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (first->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            first->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    int stalledOpenings = 0;
    for (int i = 0; i < 100; ++i)
    {
        const int before = blocks.load();
        auto editor = openEditor (*first, 0);
        ASSERT_NE (editor->getPlayingPage(), nullptr);   // loaded: straight to the playing page
        EXPECT_EQ (editor->getLoadingPage(), nullptr);
        pumpFor (0.005);
        editor.reset();
        // Blocks kept coming while this editor lived (a wait of the audio thread on the editor
        // would stop them for good).
        if (! pumpUntil ([&] { return blocks.load() > before; }, deadline))
            ++stalledOpenings;
    }
    stop = true;
    audio.join();
    EXPECT_EQ (stalledOpenings, 0);
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }, deadline));
    EXPECT_EQ (first->openEditors.load(), 0);

    auto second = std::make_unique<VorlakPlugin>();
    auto a = openEditor (*first, 0);
    auto b = openEditor (*second, 1100);
    ASSERT_NE (a->getPlayingPage(), nullptr);
    ASSERT_NE (b->getPlayingPage(), nullptr);
    EXPECT_EQ (first->openEditors.load(), 1);
    EXPECT_EQ (second->openEditors.load(), 1);

    auto settingsA = openSettings (*a, deadline);
    auto settingsB = openSettings (*b, deadline);
    const float legatoA = first->parameter (759).value;
    Mouse mouse { *b };
    dragSlider (mouse, *settingsB, settingsB->window->legatoSlider, 60);
    EXPECT_GT (second->parameter (759).value.load(), legatoA);
    EXPECT_FLOAT_EQ (first->parameter (759).value.load(), legatoA);   // the other instance is untouched

    float dark = 0.0f;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &dark);
    a->callDynamicMethod ("setLight", s);
    EXPECT_FLOAT_EQ (a->getLight(), 0.0f);
    EXPECT_GT (b->getLight(), 0.0f);
    auto side = juce::Image (juce::Image::RGB, 2175, 557, true);
    {
        juce::Graphics g (side);
        g.drawImageAt (a->createComponentSnapshot (a->getLocalBounds()), 0, 0);
        g.drawImageAt (b->createComponentSnapshot (b->getLocalBounds()), 1100, 0);
    }
    writeSnapshot (side, "editor-two-instances.png");

    settingsA.reset();
    settingsB.reset();
    a.reset();
    b.reset();
    second.reset();
    first.reset();
}

//==============================================================================
namespace
{
juce::File vst3Bundle()
{
    return juce::File (GORVANTH_PLUGIN_VST3).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->prepareToPlay (48000.0, 256);
    }
    return instance;
}

/** A host window around a hosted plug-in's editor. */
struct HostWindow
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    HostWindow (juce::AudioPluginInstance& p, int x)
    {
        editor.reset (p.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (x, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    ~HostWindow() { editor.reset(); }

    juce::Image grab() const { return grabScreen (editor->getScreenBounds()); }
};

/** Plays blocks until the hosted instrument sounds (its library is loaded), `seconds` at most. */
bool playUntilItSounds (juce::AudioPluginInstance& p, const guitest::Deadline& deadline)
{
    while (deadline.secondsLeft() > 0.0)
    {
        pumpFor (0.02);
        const auto audio = render (p, notesAt ({ { 52, 100, 0.0, 0.05 } }, 48000.0), 0.3, 48000.0, 256,
                                   p.getTotalNumOutputChannels());
        for (float x : audio[0])
            if (std::fabs (x) > 1.0e-3f)
                return true;
    }
    return false;
}
} // namespace

/** A one-value settings file of the per-user folder the hosted instrument shares with this program. */
double settingNumber (const char* name)
{
    juce::File f;
    getAppDataFile (f, AppData::instrument, name);
    return f.existsAsFile() ? f.loadFileAsString().getDoubleValue() : -1.0;
}

/** The settings window's values as the per-user files the instrument reads at its start and
    writes back whenever they change: chord detection, sample start and legato release
    (normalised), the disk buffer in kB, the editor's light. */
const char* const settingFiles[] = { "chord_norm.txt", "sample_offset_norm.txt", "QXV.qxv", "legato_norm.txt", "light.txt" };

void writeSettingsBelowTheMiddle()
{
    const char* const values[] = { "0.2", "0.1", "60", "0.3", "0.5" };
    for (int i = 0; i < 5; ++i)
        editortest::writeSetting (settingFiles[i], values[i]);
}

/** The centre of the leftmost button (dark on the box's light face) in the lowest row of
    buttons of a message box's picture; (0, 0) when none shows. */
juce::Point<int> firstButtonOf (const juce::Image& box)
{
    // The buttons are the box's dark red pills (the body is darker and greyer, the text light).
    auto isButton = [&box] (int x, int y)
    {
        const auto c = box.getPixelAt (x, y);
        return c.getRed() >= 55 && c.getGreen() < 40 && c.getRed() > c.getBlue() + 35;
    };
    for (int y = box.getHeight() - 3; y > box.getHeight() / 2; --y)
    {
        int run = 0;
        for (int x = 2; x < box.getWidth() - 2; ++x)
        {
            if (isButton (x, y))
                ++run;
            else if (run >= 20)
            {
                // The run is the button's lowest row; its middle is halfway up a column near its
                // left end (its text, light, stands in the middle).
                const int cx = x - run + 3;
                int top = y;
                while (top > 0 && isButton (cx, top - 1))
                    --top;
                return { x - run / 2, (top + y) / 2 };
            }
            else
                run = 0;
        }
    }
    return {};
}

/** Through the hosted editor's own window (real pointer and key events from the X server): the
    playing page's settings button opens the settings page, and its five sliders, dragged right,
    change the instrument, which writes the new values to its settings files (the settings
    window's parameters are neither host parameters nor part of the saved state); the disk
    buffer after "Yes" to the plug-in's question. */
void settingsSlidersChangeTheHostedPlugin (HostWindow& window, const guitest::Deadline& deadline)
{
    // The page's layout, from the same code the plug-in runs.
    ComponentAction layoutAction;
    SettingPage layout (layoutAction);
    const auto origin = window.editor->getScreenPosition();
    const juce::Rectangle<int> settingButton (5, 209, 92, 30);

    double before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = settingNumber (settingFiles[i]);

    const auto closed = window.grab();
    ASSERT_TRUE (clickScreen (origin + settingButton.getCentre()));
    // The page is in once the screen shows it and its fade-in has ended: the page's window stands
    // still for a second (a snapshot stands in while it fades in, and takes no input).
    auto shown = closed;
    int stillLooks = 0;
    ASSERT_TRUE (pumpUntilSeen ([&] {
        const auto previous = std::exchange (shown, window.grab());
        const bool still = meanDifference (previous, shown, layout.window->getBounds()) < 0.5;
        stillLooks = meanDifference (closed, shown, layout.window->getBounds()) > 10.0 && still ? stillLooks + 1 : 0;
        return stillLooks >= 10;
    }, deadline, 0.1)) << "the settings page never showed";
    writeSnapshot (shown, "editor-vst3-settings-page.png");

    const auto& thumb = ResourcesPool::get().range_pointer;
    auto& w = *layout.window;
    for (auto* slider : { &w.chordSlider, &w.sampleStartSlider, &w.bufferSizeSlider, &w.legatoSlider, &w.lightSlider })
    {
        const auto track = slider->getBounds() + w.getPosition();
        const auto at = editortest::findPicture (window.grab(), thumb, track);
        ASSERT_TRUE (dragScreen (origin + at + juce::Point<int> (thumb.getWidth() / 2, thumb.getHeight() / 2), { 40, 0 }, 4));
        if (slider == &w.bufferSizeSlider)
        {
            // "Change the disk-stream buffer size:" in a box of the plug-in's, in the screen's middle.
            const auto middle = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getCentre();
            juce::Rectangle<int> box;
            juce::Point<int> yes;
            ASSERT_TRUE (pumpUntilSeen ([&] {
                box = editortest::windowAt (middle);
                yes = box.isEmpty() ? juce::Point<int>() : firstButtonOf (grabScreen (box));
                return ! yes.isOrigin();
            }, deadline)) << "no question box with buttons";
            ASSERT_TRUE (clickScreen (box.getPosition() + yes));
            EXPECT_TRUE (pumpUntilSeen ([&] { return editortest::windowAt (middle) != box; }, deadline)) << "the box stayed";
        }
    }
    // The settings files are written from a timer.
    EXPECT_TRUE (pumpUntilSeen ([&] {
        for (int i = 0; i < 5; ++i)
            if (settingNumber (settingFiles[i]) <= before[i])
                return false;
        return true;
    }, deadline));
    for (int i = 0; i < 5; ++i)
        EXPECT_GT (settingNumber (settingFiles[i]), before[i]) << settingFiles[i];
    writeSnapshot (window.grab(), "editor-vst3-settings-dragged.png");

    // OK closes the page again.
    ASSERT_TRUE (clickScreen (origin + w.okButton.getBounds().getCentre() + w.getPosition()));
    EXPECT_TRUE (pumpUntilSeen ([&] { return meanDifference (shown, window.grab(), w.getBounds()) > 10.0; }, deadline))
        << "the settings window stayed";
}

TEST_F (EditorWindow, HostedThroughVst3FromAFolderWhoseNameIsNotUtf8)
{
    // A host started from such a folder: loading the bundle reads the working folder, and the
    // plug-in's look and feel scans the fonts, which reads it again. JUCE takes its name with
    // U+FFFD in place of the stray byte. (JUCE's VST3 hosting enters the bundle's folder while it
    // loads and cannot go back to a folder named so: the folder is entered again before the
    // editor opens.)
    const auto place = juce::File::createTempFile ("hosted-from");
    ASSERT_TRUE (place.createDirectory().wasOk());
    const auto strayByteFolder = place.getFullPathName().toStdString() + "/cwd \x80";
    ASSERT_EQ (::mkdir (strayByteFolder.c_str(), 0755), 0);
    char previous[4096];
    ASSERT_NE (::getcwd (previous, sizeof (previous)), nullptr);
    ASSERT_EQ (::chdir (strayByteFolder.c_str()), 0);
    {
        juce::VST3PluginFormat format;
        auto plugin = loadVst3 (format);
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (::chdir (strayByteFolder.c_str()), 0);
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getFileName(), juce::String (juce::CharPointer_UTF8 ("cwd \xEF\xBF\xBD")));
        HostWindow window (*plugin, 0);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (waitUntilShown (*window.editor, deadline));
        // Drawn with the plug-in's own fonts: its text appears.
        ASSERT_TRUE (pumpUntilSeen ([&] { return brightPixels (window.grab(), window.editor->getLocalBounds()) > 50; }, deadline));
        writeSnapshot (window.grab(), "editor-vst3-from-a-folder-not-utf8.png");
    }
    ASSERT_EQ (::chdir (previous), 0);
    EXPECT_EQ (::rmdir (strayByteFolder.c_str()), 0);
    place.deleteRecursively();
}

TEST_F (EditorWindow, HostedThroughVst3OpensLoadsReopensAndRunsTwice)
{
    // The hosted plug-in's trace lines count its editors; a plug-in binary writes them when asked.
    ::setenv (pellum::FrameworkTrace::environmentVariable, "1", 1);
    gvn::test::StderrCapture err;
    // The library folder is wrong at first: the hosted instrument's load fails, and its editor
    // shows the loading page with the way out; the right folder and "retry" then load it.
    juce::File empty;
    ASSERT_NO_FATAL_FAILURE (chooseAnEmptyLibrary (empty));
    writeSettingsBelowTheMiddle();   // read by the instrument at its start, shown by the settings page

    juce::VST3PluginFormat format;
    auto first = loadVst3 (format);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->hasEditor());

    juce::Image loading;
    {
        HostWindow window (*first, 0);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 1075);
        EXPECT_EQ (window.editor->getHeight(), 557);
        // The loader's start delay and the failed attempt: the offer's white text appears.
        ASSERT_TRUE (pumpUntilSeen ([&] { return brightPixels (window.grab(), { 128, 248, 375, 40 }) > 50; }, deadline))
            << "the hosted editor never offered the way out of the failed load";
        loading = window.grab();
        writeSnapshot (loading, "editor-vst3-failed-load.png");

        demoLibrary();   // the right folder in "SamplePath.txt"
        ASSERT_TRUE (clickScreen (window.editor->getScreenPosition() + juce::Point<int> (363 + 70, 300 + 14)));
        ASSERT_TRUE (playUntilItSounds (*first, deadline)) << "the hosted instrument never loaded its library";
        // After a poll and the closing fades, the loading bar's place shows the playing page's
        // picture, and the page's intro has ended: its logo stands still for a second (the
        // string meters beside it move while the instrument sounds).
        const juce::Rectangle<int> logo (440, 20, 190, 50);
        auto playing = window.grab();
        int stillLooks = 0;
        EXPECT_TRUE (pumpUntilSeen ([&] {
            const auto previous = std::exchange (playing, window.grab());
            const bool still = meanDifference (previous, playing, logo) < 0.5;
            stillLooks = meanDifference (loading, playing, { 207, 102, 653, 36 }) > 10.0 && still ? stillLooks + 1 : 0;
            return stillLooks >= 10;
        }, deadline, 0.1)) << "the hosted editor never showed the playing page";
        writeSnapshot (playing, "editor-vst3-playing.png");

        settingsSlidersChangeTheHostedPlugin (window, deadline);
    }
    empty.deleteRecursively();

    // Reopened: straight to the playing page, again and again.
    juce::Image reopened;
    for (int i = 0; i < 5; ++i)
    {
        HostWindow window (*first, 0);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (waitUntilShown (*window.editor, deadline));
        if (i == 4)
        {
            EXPECT_TRUE (pumpUntilSeen ([&] { reopened = window.grab(); return meanDifference (loading, reopened, { 207, 102, 653, 36 }) > 10.0; }, deadline))
                << "the reopened editor does not show the playing page";
        }
    }

    // Two instances, two editors side by side, each drawing its page.
    auto second = loadVst3 (format);
    ASSERT_NE (second, nullptr);
    {
        HostWindow a (*first, 0), b (*second, 1100);
        ASSERT_NE (a.editor, nullptr);
        ASSERT_NE (b.editor, nullptr);
        const juce::Image black (juce::Image::RGB, 1075, 557, true);
        juce::Image left, right;
        EXPECT_TRUE (pumpUntilSeen ([&] {
            left = a.grab();
            right = b.grab();
            return meanDifference (left, black, { 0, 0, 1075, 557 }) > 5.0 && meanDifference (right, black, { 0, 0, 1075, 557 }) > 5.0
                   && meanDifference (loading, right, { 207, 102, 653, 36 }) > 10.0;
        }, deadline)) << "the two editors do not both draw their page";
        EXPECT_GT (meanDifference (left, black, { 0, 0, 1075, 557 }), 5.0);
        EXPECT_GT (meanDifference (right, black, { 0, 0, 1075, 557 }), 5.0);
        EXPECT_GT (meanDifference (loading, right, { 207, 102, 653, 36 }), 10.0);
    }
    pumpUntilPostedMessagesRan (deadline);
    second.reset();
    first.reset();
    pumpUntilPostedMessagesRan (deadline);
    err.stop();
    int created = 0;
    for (const auto& line : err.lines())
        if (line == "VorlakEditor create good")
            ++created;
    EXPECT_GE (created, 1 + 5 + 2);   // the host may also open a view of its own while loading
}

/** As a validating host drives a plug-in: every host parameter set over and over from another
    thread while the editor is open, the editor closed, and at once every parameter's value and
    texts read from that thread (the host's text queries hold the message thread while they run);
    three rounds, then the earlier state loads back unchanged and the instrument plays finite blocks. */
TEST_F (EditorWindow, HostedThroughVst3TakesParameterWritesFromAnotherThreadAcrossEditorCloses)
{
    demoLibrary();
    const KeptSettingFiles kept;   // random values reach the settings the instrument writes back
    juce::VST3PluginFormat format;
    auto plugin = loadVst3 (format);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_GT (parameters.size(), 0);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        {
            HostWindow window (*plugin, 0);
            ASSERT_NE (window.editor, nullptr);
            std::atomic<bool> stop { false };
            std::atomic<int> sweeps { 0 };
            std::thread writer ([&, round] {
                juce::Random random (round + 1);
                while (! stop.load())
                {
                    for (auto* p : parameters)
                        p->setValue (random.nextFloat());
                    ++sweeps;
                }
            });
            EXPECT_TRUE (pumpUntil ([&] { return sweeps.load() >= 20; }, deadline)) << "the writer made " << sweeps.load() << " sweeps";
            stop = true;
            writer.join();
        }

        std::atomic<bool> read { false };
        std::thread reader ([&] {
            for (auto* p : parameters)
            {
                const auto value = p->getValue();
                const auto text = p->getText (value, 1024);
                juce::ignoreUnused (p->getValueForText (text), p->getCurrentValueAsText(), p->getName (512),
                                    p->getDefaultValue(), p->getNumSteps(), p->getAllValueStrings());
            }
            read = true;
        });
        EXPECT_TRUE (pumpUntil ([&] { return read.load(); }, deadline)) << "the reader never finished";
        reader.join();
    }
    // The state from before loads again, unchanged, and the blocks stay finite.
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_TRUE (again == state) << "the state did not load back unchanged";
    const auto audio = render (*plugin, notesAt ({ { 52, 100, 0.0, 0.05 } }, 48000.0), 0.5, 48000.0, 256,
                               plugin->getTotalNumOutputChannels());
    for (const auto& channel : audio)
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));
    pumpUntilPostedMessagesRan (deadline);
    plugin.reset();
    pumpUntilPostedMessagesRan (deadline);
}
