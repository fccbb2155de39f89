// The whole application run in this process, as main runs it, on an X display (a private Xvfb
// when none is set) and the tests' offline audio device: the trace lines in order, the window
// with the plug-in's editor and its "options" button, the four menu actions with their error
// boxes, a start without any audio device, a start that fails, and the quit through the window's
// close button, and the window at every stored display scale on screens larger and smaller than
// it (private Xvfb servers of their own sizes), and a run from a folder and with a home whose names
// are not UTF-8, with the state choosers over such names. Screenshots go under the build tree.
#include "AppDataFiles.h"
#include "PresetPanel.h"
#include "ScreenGrab.h"
#include "StandaloneApplication.h"
#include "StandaloneTestSupport.h"
#include "VorlakEditor.h"
#include "VorlakPlugin.h"
#include "XDisplay.h"
#include "XScreen.h"

#include <ScopedEnvironmentVariable.h>
#include <StderrCapture.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace gvn::standalonetest;

namespace
{
/** An image as a PNG under the build tree, for review. */
void writeImage (const juce::Image& image, const juce::String& name)
{
    const auto png = juce::File (GORVANTH_SNAPSHOT_DIR).getChildFile (name);
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    juce::FileOutputStream out (png);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << name;
}

/** A screenshot of a window under the build tree, for review. */
void writePng (juce::Component& c, const char* name)
{
    writeImage (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name);
}

std::string displayProblem = "not checked";

struct DisplayEnvironment : ::testing::Environment
{
    void SetUp() override { displayProblem = guitest::ensureXDisplay(); }
};
const auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment (new DisplayEnvironment());

class TestApp;

/** One step of a scripted run: returns true when done, false to be asked again on the next tick. */
using Step = std::function<bool (TestApp&)>;

/** What the next run does (the application factory takes no arguments). */
struct RunSetup
{
    OfflineOutput output;
    juce::StringArray devices { "Offline output" };
    bool failDeviceSetup = false;
    std::vector<Step> steps;
    /** When a run that has not finished all its steps ends (JUCE's millisecond counter): one
        generous limit for the whole run, well inside CTest's limit of a test (300 s). */
    double giveUpAt = 0.0;
} setup;

/** The application with the tests' devices and a script that runs its steps on the message
    thread once the application is up, each when the one before it has seen what it waits for.
    A run whose steps have not all finished by the run's limit ends there. */
class TestApp : public StandaloneAudioProcessorWarpper, private juce::Timer
{
public:
    TestApp() : StandaloneAudioProcessorWarpper (options()) {}

    static StandalonePluginHolder::Options options()
    {
        auto o = offlineOptions (setup.output, setup.devices);
        if (setup.failDeviceSetup)
            o.deviceTypes = [] (juce::OwnedArray<juce::AudioIODeviceType>&) { throw std::runtime_error ("no device list"); };
        return o;
    }

    void initialise (const juce::String& commandLine) override
    {
        StandaloneAudioProcessorWarpper::initialise (commandLine);
        startTimer (20);
    }

    void shutdown() override
    {
        stopTimer();
        StandaloneAudioProcessorWarpper::shutdown();
    }

    StandaloneFilterWindow& window() { return *getWindow(); }
    StandalonePluginHolder& holder() { return window().getPluginHolder(); }

private:
    void timerCallback() override
    {
        if (next >= setup.steps.size())
            return stopTimer();
        if (setup.steps[next] (*this))
        {
            ++next;
        }
        else if (juce::Time::getMillisecondCounterHiRes() > setup.giveUpAt)
        {
            ADD_FAILURE() << "step " << next << " never finished";
            next = setup.steps.size();
            quit();
        }
    }

    size_t next = 0;
};

juce::JUCEApplicationBase* createTestApp() { return new TestApp(); }

/** Runs the application with `steps`; returns the exit status and what went to standard error. */
std::pair<int, std::string> runApp (std::vector<Step> steps)
{
    setup.steps = std::move (steps);
    setup.giveUpAt = juce::Time::getMillisecondCounterHiRes() + 240000.0;
    gvn::test::StderrCapture err;
    const char* argv[] = { "GorvanthApp", nullptr };
    const int status = runStandaloneApplication (1, argv, &createTestApp);
    err.stop();
    return { status, err.text() };
}

/** Each line in `expected` occurs in `text`, in this order. */
void expectInOrder (const std::string& text, const std::vector<std::string>& expected)
{
    size_t at = 0;
    for (const auto& line : expected)
    {
        const auto found = text.find (line + "\n", at);
        ASSERT_NE (found, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << text;
        at = found + line.size();
    }
}

/** The top-level window on the desktop of this type with this title, or null. */
template <typename Window>
Window* findWindow (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<Window*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
            return w;
    return nullptr;
}

int countAlerts (const juce::String& title)
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
            ++n;
    return n;
}

/** Closes the box with this title as its "OK" button would. */
bool closeAlert (const juce::String& title)
{
    auto* alert = findWindow<juce::AlertWindow> (title);
    if (alert == nullptr)
        return false;
    alert->exitModalState (0);
    return true;
}

/** The first component of type T under `parent` (depth first) for which `wanted` holds, or null. */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& wanted = [] (T&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<T*> (child); c != nullptr && wanted (*c))
            return c;
        if (auto* c = findChild<T> (*child, wanted))
            return c;
    }
    return nullptr;
}

/** A step that answers the file chooser titled `title` (JUCE's own dialog: this machine has no
    desktop chooser program) with `file`, as a user typing its path and pressing the dialog's
    button would. The chooser must open in the Documents folder (each time: nothing is remembered). */
Step chooseFile (juce::String title, juce::File file)
{
    return [title, file] (TestApp&) {
        auto* box = findWindow<juce::FileChooserDialogBox> (title);
        if (box == nullptr)
            return false;
        auto* browser = findChild<juce::FileBrowserComponent> (*box);
        EXPECT_NE (browser, nullptr);
        if (browser == nullptr)
            return true;
        // The Documents folder, or the folder that would hold it where the user has none.
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        EXPECT_EQ (browser->getRoot(), documents.isDirectory() ? documents : documents.getParentDirectory()) << title;
        browser->setFileName (file.getFullPathName());
        const auto verb = browser->getActionVerb();
        auto* ok = findChild<juce::TextButton> (*box, [&] (juce::TextButton& b) { return b.getButtonText() == verb; });
        EXPECT_NE (ok, nullptr) << "no \"" << verb << "\" button in " << title;
        if (ok != nullptr)
            ok->triggerClick();
        return true;
    };
}

/** A step that closes the chooser titled `title` through its "Cancel" button. */
Step cancelChooser (juce::String title)
{
    return [title] (TestApp&) {
        auto* box = findWindow<juce::FileChooserDialogBox> (title);
        if (box == nullptr)
            return false;
        auto* cancel = findChild<juce::TextButton> (*box, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
        EXPECT_NE (cancel, nullptr);
        if (cancel != nullptr)
            cancel->triggerClick();
        return true;
    };
}

/** Clicks the window's close button; the buttons of the title bar work while the window is the
    active one, so the window is brought to the front first (after a box had the focus). */
Step pressCloseButton()
{
    return [] (TestApp& app) {
        auto* close = app.window().getCloseButton();
        EXPECT_NE (close, nullptr);
        if (close == nullptr)
            return true;
        if (! close->isEnabled())
        {
            app.window().toFront (true);
            return false;
        }
        close->triggerClick();
        return true;
    };
}

const std::vector<std::string> startLines { "message thread create good", "Scoped GUI obj created", "Application obj created" };
const std::vector<std::string> endLines { "Application shutdown good", "shutdown GUI begin", "message thread delete good",
                                          "shutdown GUI end" };

struct Standalone : ::testing::Test
{
    void SetUp() override
    {
        if (! displayProblem.empty())
            GTEST_SKIP() << "standalone window tests skipped: no X display could be made: " << displayProblem;
        demoLibrary();   // so the sample loader finds its library and asks nothing
        // The editor renders in software, so the window's screenshot shows it.
        juce::File gpu;
        if (getAppDataFile (gpu, AppData::instrument, "GPUConfig.txt"))
            gpu.replaceWithText ("0");
        setup.devices = { "Offline output" };
        setup.failDeviceSetup = false;
    }
};
} // namespace

TEST_F (Standalone, StartsShowsTheEditorAndQuitsThroughTheCloseButton)
{
    const auto [status, err] = runApp ({
        [] (TestApp& app) {
            auto& w = app.window();
            EXPECT_TRUE (w.isVisible() && w.isOnDesktop());
            EXPECT_EQ (w.getName(), "Gorvanth");
            EXPECT_NE (w.getCloseButton(), nullptr);
            EXPECT_EQ (w.getMinimiseButton(), nullptr);
            EXPECT_EQ (w.getMaximiseButton(), nullptr);
            EXPECT_FALSE (w.isResizable());
            EXPECT_EQ (w.getPluginHolder().settingsDialogColour, 0xfff0f0f0u);

            auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (w.getContentComponent());
            EXPECT_NE (editor, nullptr);
            if (editor != nullptr)
            {
                EXPECT_EQ (&editor->processor, app.holder().processor.get());
                EXPECT_EQ (w.getHeight(), editor->getHeight() + w.getTitleBarHeight() + 2 * w.getBorderThickness().getTop());
            }
            EXPECT_EQ (w.getOptionsButton().getBounds(), juce::Rectangle<int> (8, 6, 100, w.getTitleBarHeight() - 6));
            EXPECT_EQ (w.getOptionsButton().getButtonText(), "options");
            EXPECT_TRUE (app.holder().hasOpenDevice());
            return true;
        },
        // The guitar is loaded and the device plays the plug-in.
        [] (TestApp& app) { return waitForLibrary (0.0) && setup.output.blocks.load() > 4 && app.window().getPeer() != nullptr; },
        [] (TestApp& app) {
            auto& w = app.window();
            writePng (w, "standalone-window.png");
            return true;
        },
        // The options button opens the menu on mouse-down; dismissing it changes nothing.
        [] (TestApp& app) {
            auto& w = app.window();
            auto* before = app.holder().processor.get();
            const auto centre = w.getOptionsButton().getBounds().getCentre().toFloat();
            w.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                           juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
            EXPECT_EQ (app.holder().processor.get(), before);
            return true;
        },
        pressCloseButton(),
    });

    EXPECT_EQ (status, 0);
    auto lines = startLines;
    lines.insert (lines.end(), { "CountedSingleton create:12BarChordDict", "creating VorlakEditor", "VorlakEditor create good",
                                 "Application dispatch loop started good",
                                 "Application shutdown by user, it's normally",
                                 // the plug-in goes with the window, inside shutdown
                                 "CountedSingleton delete:14GVNSamplePatch" });
    lines.insert (lines.end(), endLines.begin(), endLines.end());
    expectInOrder (err, lines);
    EXPECT_EQ (err.find ("Leaked objects"), std::string::npos) << err;
    EXPECT_EQ (err.find ("Application init not good"), std::string::npos);
}

TEST_F (Standalone, OptionsMenuActionsSaveLoadAndReset)
{
    gvn::test::TempDir dir ("standalone-state");
    const juce::File stateFile (dir.file ("my state"));
    static juce::MemoryBlock savedState;
    static std::vector<float> savedValues;

    const auto state = [] (TestApp& app) {
        juce::MemoryBlock b;
        app.holder().processor->getStateInformation (b);
        return b;
    };
    // A spread of host parameters across every section, moved as a host or the generic editor
    // moves them; `shift` gives each its own value.
    const auto moveParameters = [] (TestApp& app, float shift) {
        auto& params = app.holder().processor->getParameters();
        for (int h = 0; h < params.size(); h += 23)
            params[h]->setValueNotifyingHost (std::fmod (0.37f * (float) h + shift, 1.0f));
    };
    const auto hostValues = [] (TestApp& app) {
        std::vector<float> v;
        for (auto* p : app.holder().processor->getParameters())
            v.push_back (p->getValue());
        return v;
    };

    const auto [status, err] = runApp ({
        // "Save current state...": the chooser, then the whole state in the chosen file.
        [&] (TestApp& app) {
            moveParameters (app, 0.11f);
            savedState = state (app);
            savedValues = hostValues (app);
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::saveState, &app.window());
            return true;
        },
        chooseFile ("Save current state", stateFile),
        [&] (TestApp&) { return stateFile.existsAsFile(); },
        // Other values, then "Load a saved state...": the saved parameters come back, whole.
        [&] (TestApp& app) {
            EXPECT_EQ (stateFile.loadFileAsString(), savedState.toString());
            moveParameters (app, 0.53f);
            EXPECT_NE (hostValues (app), savedValues);
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::loadState, &app.window());
            return true;
        },
        chooseFile ("Load a saved state", stateFile),
        [&] (TestApp& app) {
            if (hostValues (app) != savedValues)
                return false;
            EXPECT_EQ (state (app), savedState);
            return true;
        },
        // A cancelled chooser changes nothing (the chooser opens in Documents again).
        [&] (TestApp& app) {
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::loadState, &app.window());
            return true;
        },
        cancelChooser ("Load a saved state"),
        [&] (TestApp& app) {
            if (findWindow<juce::FileChooserDialogBox> ("Load a saved state") != nullptr)
                return false;
            EXPECT_EQ (state (app), savedState);
            EXPECT_EQ (countAlerts ("Error whilst loading"), 0);
            return true;
        },
        // A damaged file: the loading box, nothing changed.
        [&] (TestApp& app) {
            const juce::File damaged (dir.file ("damaged"));
            damaged.replaceWithText ("doubling\tnot a number\nno tab here\n");
            EXPECT_FALSE (app.window().loadStateFromFile (damaged));
            EXPECT_FALSE (app.window().loadStateFromFile (juce::File (dir.file ("missing"))));
            EXPECT_FALSE (app.window().loadStateFromFile (juce::File (dir.path().string())));
            // Larger than any state: refused before it is read (a sparse file, so nothing is written).
            const juce::File huge (dir.file ("huge"));
            EXPECT_TRUE (huge.create().wasOk());
            EXPECT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), StandaloneFilterWindow::maxStateFileBytes + 1), 0);
            EXPECT_FALSE (app.window().loadStateFromFile (huge));
            EXPECT_EQ (state (app), savedState);
            return countAlerts ("Error whilst loading") == 4;
        },
        [] (TestApp&) { return ! closeAlert ("Error whilst loading"); },
        // Saving where nothing can be written: the saving box, once; the old file stays.
        [&] (TestApp& app) {
            EXPECT_FALSE (app.window().saveStateToFile (juce::File (dir.file ("no such folder/state"))));
            EXPECT_FALSE (app.window().saveStateToFile (juce::File (dir.path().string())));
            EXPECT_TRUE (stateFile.existsAsFile());
            return countAlerts ("Error whilst saving") == 2;
        },
        [] (TestApp&) { return ! closeAlert ("Error whilst saving"); },
        // Dismissed menus and menus of a window that is gone do nothing.
        [&] (TestApp& app) {
            auto* before = app.holder().processor.get();
            StandaloneFilterWindow::handleMenuResult (0, &app.window());
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::resetToDefault, nullptr);
            EXPECT_EQ (app.holder().processor.get(), before);
            EXPECT_EQ (state (app), savedState);
            return true;
        },
        // Reset: a new plug-in with every parameter as a new plug-in has it (the stored default
        // state), a new editor of it, playing again.
        [&] (TestApp& app) {
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::resetToDefault, &app.window());
            auto& p = *app.holder().processor;
            VorlakPlugin fresh;
            EXPECT_NE (hostValues (app), savedValues);
            for (int i = 0; i < p.getNumParams(); ++i)
                EXPECT_EQ (p.parameter (i).value.load(), fresh.parameter (i).value.load()) << p.parameter (i).name;
            auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (app.window().getContentComponent());
            EXPECT_TRUE (editor != nullptr && &editor->processor == &p);
            EXPECT_EQ (app.holder().player.getCurrentProcessor(), &p);
            return true;
        },
        // The device dialog: the holder's device manager, the plug-in's channel counts.
        [] (TestApp& app) {
            StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::audioSettings, &app.window());
            return true;
        },
        [] (TestApp&) {
            auto* dialog = findWindow<juce::DialogWindow> ("Audio Settings");
            if (dialog == nullptr)
                return false;
            EXPECT_NE (dynamic_cast<juce::AudioDeviceSelectorComponent*> (dialog->getContentComponent()), nullptr);
            EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xfff0f0f0));
            writePng (*dialog, "standalone-audio-settings.png");
            dialog->exitModalState (0);
            return true;
        },
        [] (TestApp&) { return findWindow<juce::DialogWindow> ("Audio Settings") == nullptr; },
        pressCloseButton(),
    });

    EXPECT_EQ (status, 0);
    expectInOrder (err, endLines);
}

TEST_F (Standalone, WithoutAnAudioDeviceTheWindowOpensAndSaysSo)
{
    setup.devices = {};
    const auto [status, err] = runApp ({
        [] (TestApp& app) {
            EXPECT_FALSE (app.holder().hasOpenDevice());
            EXPECT_TRUE (app.window().isVisible());
            return countAlerts (StandaloneAudioProcessorWarpper::noDeviceTitle) == 1;
        },
        [] (TestApp&) { return ! closeAlert (StandaloneAudioProcessorWarpper::noDeviceTitle); },
        pressCloseButton(),
    });
    EXPECT_EQ (status, 0);
    EXPECT_NE (err.find ("no audio device could be opened"), std::string::npos);
    expectInOrder (err, endLines);
}

TEST_F (Standalone, RunsFromAFolderAndWithAHomeWhoseNamesAreNotUtf8)
{
    // JUCE reads the working folder (its font scan does) and the home (the state choosers open
    // there) as names with U+FFFD in place of the stray byte.
    gvn::test::TempDir place ("standalone-names");
    const auto root = place.path().string();
    const auto cwd = root + "/cwd \x80", home = root + "/home \x80", goodHome = root + "/home";
    for (const auto& folder : { cwd, home, goodHome, goodHome + "/Documents", goodHome + "/Documents/live \xC0\xAF set" })
        ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0) << folder;
    for (const char* name : { "/Documents/lead \x80.gvnstate", "/Documents/clean.gvnstate" })
    {
        auto* f = std::fopen ((goodHome + name).c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }
    const juce::String fffd (juce::CharPointer_UTF8 ("\xEF\xBF\xBD"));
    char previous[4096];
    ASSERT_NE (::getcwd (previous, sizeof (previous)), nullptr);
    ASSERT_EQ (::chdir (cwd.c_str()), 0);
    juce::StringArray listed;
    {
        const gvn::test::ScopedEnvironmentVariable homeVariable ("HOME", home.c_str());
        const auto [status, err] = runApp ({
            [&] (TestApp& app) {
                if (! app.window().isVisible())
                    return false;
                EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getFileName(), "cwd " + fffd);
                StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::saveState, &app.window());
                return true;
            },
            cancelChooser ("Save current state"),
            [] (TestApp& app) {
                if (findWindow<juce::FileChooserDialogBox> ("Save current state") != nullptr)
                    return false;
                StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::loadState, &app.window());
                return true;
            },
            cancelChooser ("Load a saved state"),
            // A home whose Documents folder holds such names: the chooser lists them.
            [&] (TestApp& app) {
                if (findWindow<juce::FileChooserDialogBox> ("Load a saved state") != nullptr)
                    return false;
                ::setenv ("HOME", goodHome.c_str(), 1);
                StandaloneFilterWindow::handleMenuResult (StandaloneFilterWindow::loadState, &app.window());
                return true;
            },
            [&] (TestApp&) {
                auto* box = findWindow<juce::FileChooserDialogBox> ("Load a saved state");
                auto* list = box != nullptr ? findChild<juce::FileListComponent> (*box) : nullptr;
                if (list == nullptr || list->getModel() == nullptr || list->getModel()->getNumRows() < 3)
                    return false;
                writePng (*box, "standalone-state-chooser-names-not-utf8.png");
                for (int row = 0; row < list->getModel()->getNumRows(); ++row)
                {
                    list->selectRow (row);
                    listed.add (list->getSelectedFile (0).getFileName());
                }
                return true;
            },
            cancelChooser ("Load a saved state"),
            pressCloseButton(),
        });
        EXPECT_EQ (status, 0) << err;
        expectInOrder (err, endLines);
    }
    ASSERT_EQ (::chdir (previous), 0);
    listed.sort (true);
    // (The folder is not found by its replaced name, so it is listed as an entry that is no folder.)
    EXPECT_EQ (listed.joinIntoString ("|"), "clean.gvnstate|lead " + fffd + ".gvnstate|live " + fffd + fffd + " set");
}

TEST_F (Standalone, TheSystemsQuitRequestEndsTheRunLikeTheCloseButton)
{
    // SIGTERM (log-out, kill) and SIGINT (Ctrl+C) reach the application as the system's quit.
    const auto settings = juce::File (VorlakPlugin().getStandaloneSettingsFilePath());
    settings.deleteFile();
    const auto [status, err] = runApp ({
        [] (TestApp& app) { return app.window().isVisible(); },
        [] (TestApp&) {
            std::raise (SIGTERM);
            return true;
        },
    });
    EXPECT_EQ (status, 0);
    expectInOrder (err, { "Application dispatch loop started good", "Application shutdown by user, it's normally" });
    expectInOrder (err, endLines);
    EXPECT_TRUE (settings.existsAsFile());   // the device setup was written on the way down
}

TEST_F (Standalone, AFailedStartTakesDownWhatWasBuiltAndExitsNonZero)
{
    setup.failDeviceSetup = true;
    const auto [status, err] = runApp ({});
    EXPECT_NE (status, 0);
    auto lines = startLines;
    lines.insert (lines.end(), { "Gorvanth could not start: no device list",
                                 "Application init not good, will return", "shutdown GUI begin", "message thread delete good",
                                 "shutdown GUI end" });
    expectInOrder (err, lines);
    EXPECT_EQ (err.find ("Application dispatch loop started good"), std::string::npos);
    EXPECT_NE (err.find ("CountedSingleton delete:14GVNSamplePatch"), std::string::npos);   // the plug-in went
}

TEST_F (Standalone, TheWindowIsSizedFromTheScaleInUseAndLiesOnTheScreen)
{
    // Each stored scale on a screen where every scale fits and on two smaller than the window at
    // the larger scales. The window opens at the largest scale that fits, sized from that scale:
    // its content at the editor's own size, the window on the screen just large enough for it,
    // and wholly inside the screen's user area; what the screen shows is what the window draws.
    struct Screen { const char* server; int width, height; bool everyScaleFits; };
    const Screen screens[] = { { "2400x1400x24", 2400, 1400, true }, { "1600x1000x24", 1600, 1000, false },
                               { "1280x800x24", 1280, 800, false } };
    juce::File scaleFile;
    ASSERT_TRUE (getAppDataFile (scaleFile, AppData::instrument, ConfigOnMyComputer::scaleFile));
    // The program's own display and 100 % come back however the test ends.
    struct Restore
    {
        juce::String display { std::getenv ("DISPLAY") };
        juce::File scale;
        ~Restore()
        {
            ::setenv ("DISPLAY", display.toRawUTF8(), 1);
            scale.replaceWithText ("0");
        }
    } restore;
    restore.scale = scaleFile;

    for (const auto& screen : screens)
    {
        guitest::ExtraXServer server (screen.server);
        if (! server.problem.empty())
        {
            ADD_FAILURE() << "no Xvfb of " << screen.server << ": " << server.problem;
            continue;
        }
        ::setenv ("DISPLAY", server.display.c_str(), 1);
        for (int choice = 0; choice <= 4; ++choice)
        {
            SCOPED_TRACE (juce::String (screen.server) + " at the stored " + ConfigOnMyComputer::scaleChoiceText (choice));
            ASSERT_TRUE (scaleFile.replaceWithText (juce::String (choice)));
            const juce::String percent (ConfigOnMyComputer::scaleChoiceText (choice));
            const auto number = percent.upToFirstOccurrenceOf ("%", false, false);
            const auto shot = screen.everyScaleFits ? "standalone-rack-page-" + number + ".png"
                                                    : "standalone-screen-" + juce::String (screen.width) + "x" + juce::String (screen.height)
                                                          + "-stored-" + number + ".png";
            const auto [status, err] = runApp ({
                [] (TestApp& app) { return waitForLibrary (0.0) && app.window().getPeer() != nullptr && app.window().isShowing(); },
                [&, choice] (TestApp& app) {
                    auto& w = app.window();
                    auto* editor = dynamic_cast<VorlakEditor*> (w.getContentComponent());
                    EXPECT_NE (editor, nullptr);
                    if (editor == nullptr)
                        return true;
                    EXPECT_EQ (editor->getBounds().withZeroOrigin().toString(),
                               juce::Rectangle<int> (VorlakEditor::width, VorlakEditor::height).toString());
                    EXPECT_EQ (w.getWidth(), VorlakEditor::width + w.getBorderThickness().getLeftAndRight());
                    EXPECT_EQ (w.getHeight(), VorlakEditor::height + w.getTitleBarHeight() + w.getBorderThickness().getTopAndBottom());

                    // The scale in use: the stored one, or the largest that fits this screen.
                    const auto used = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
                    const int fitting = ConfigOnMyComputer::fittingScaleChoice (choice, w.getWidth(), w.getHeight(), screen.width, screen.height);
                    EXPECT_EQ (used, (double) ConfigOnMyComputer::displayScaleForChoice (fitting));
                    if (screen.everyScaleFits)
                    {
                        EXPECT_EQ (fitting, choice);
                    }
                    else if (choice == 4)
                    {
                        EXPECT_LT (fitting, 4);   // this screen is smaller than the window at 200 %
                    }

                    // On the screen: the window's size at that scale, inside the user area.
                    const auto place = placeOnScreen (w);
                    EXPECT_EQ (place.screen.toString(), juce::Rectangle<int> (screen.width, screen.height).toString());
                    EXPECT_NEAR (place.window.getWidth(), w.getWidth() * used, 1.0);
                    EXPECT_NEAR (place.window.getHeight(), w.getHeight() * used, 1.0);
                    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
                    EXPECT_NE (display, nullptr);
                    if (display != nullptr)
                    {
                        const auto userArea = (display->userArea.toDouble() * used).getSmallestIntegerContainer();
                        EXPECT_TRUE (userArea.contains (place.window)) << place.window.toString() << " outside " << userArea.toString();
                    }

                    return true;
                },
                // The rack page, where a window too large for its screen shows it first, once the
                // playing page has taken the loading page's place.
                [] (TestApp& app) {
                    auto* editor = dynamic_cast<VorlakEditor*> (app.window().getContentComponent());
                    if (editor == nullptr || editor->getLoadingPage() != nullptr || editor->getPlayingPage() == nullptr)
                        return false;
                    editor->getPlayingPage()->openEffectRackPage (false);
                    return true;
                },
                // A factory preset fills the slot column ("Classic Lead": an amp, its cabinet,
                // pedals and delays).
                [] (TestApp& app) {
                    auto* panel = findChild<PresetPanel> (app.window());
                    if (panel == nullptr || panel->getModel().getList().names.indexOf ("Classic Lead") < 0)
                        return false;
                    auto& model = panel->getModel();
                    model.presetActivated (model.getList().names.indexOf ("Classic Lead"));
                    auto* plugin = dynamic_cast<VorlakPlugin*> (app.holder().processor.get());
                    EXPECT_TRUE (plugin != nullptr && plugin->getCurrentPresetName() == "Classic Lead");
                    return true;
                },
                // Once the screen shows what the window draws (no band left unpainted), it is
                // photographed: the window on the screen where every scale fits, else the screen.
                [&] (TestApp& app) {
                    auto& w = app.window();
                    const auto place = placeOnScreen (w);
                    if (place.window.isEmpty())
                        return false;   // not on the screen yet
                    const auto used = juce::Desktop::getInstance().getGlobalScaleFactor();
                    const auto drawn = w.createComponentSnapshot (w.getLocalBounds(), true, used)
                                           .rescaled (place.window.getWidth(), place.window.getHeight());
                    if (editortest::meanDifference (editortest::grabScreen (place.window), drawn, drawn.getBounds()) > 6.0)
                        return false;
                    writeImage (editortest::grabScreen (screen.everyScaleFits ? place.window : place.screen), shot);
                    return true;
                },
                pressCloseButton(),
            });
            EXPECT_EQ (status, 0);
            expectInOrder (err, endLines);
        }
        ::setenv ("DISPLAY", restore.display.toRawUTF8(), 1);
    }
}
