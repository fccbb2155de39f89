#include "StandaloneApplication.h"

#include "AppDataGui.h"
#include "FrameworkRuntime.h"
#include "JuceSampleLibraryPrompts.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace juce
{
extern int juce_argc;
extern const char* const* juce_argv;
} // namespace juce

namespace
{
void trace (const char* line)
{
    std::fprintf (stderr, "%s\n", line);
    std::fflush (stderr);
}

/** The system's quit request on Linux: SIGINT (Ctrl+C in the terminal) and SIGTERM (log-out,
    kill) become the application's systemRequestedQuit on the message thread, so the window goes
    down as through its close button and the device setup is written. The handler only writes
    one byte into a pipe that the message loop watches. */
class QuitSignals
{
public:
    QuitSignals()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd() = fds[1];
        struct sigaction action {};
        action.sa_handler = [] (int) {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write (writeEnd(), &byte, 1);
        };
        sigemptyset (&action.sa_mask);
        for (int i = 0; i < 2; ++i)
            ::sigaction (signals[i], &action, &saved[i]);
        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int) {
            char bytes[16];
            while (::read (fds[0], bytes, sizeof (bytes)) > 0) {}
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }

    ~QuitSignals()
    {
        if (writeEnd() < 0)
            return;
        for (int i = 0; i < 2; ++i)
            ::sigaction (signals[i], &saved[i], nullptr);
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        writeEnd() = -1;
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static int& writeEnd() noexcept
    {
        static int fd = -1;
        return fd;
    }

    int fds[2] { -1, -1 };
    const int signals[2] { SIGINT, SIGTERM };
    struct sigaction saved[2] {};
};
} // namespace

const char* const StandaloneAudioProcessorWarpper::noDeviceTitle = "No audio device";

StandaloneAudioProcessorWarpper::StandaloneAudioProcessorWarpper (StandalonePluginHolder::Options o)
    : options (std::move (o))
{
}

StandaloneAudioProcessorWarpper::~StandaloneAudioProcessorWarpper() = default;

void StandaloneAudioProcessorWarpper::initialise (const juce::String&)
{
    // The GUI side of the shared services: the sample loader's boxes and folder chooser, the
    // settings files' write-failure box, and the display scale, which the standalone applies to
    // the whole desktop.
    SampleLibraryPrompts::setDefault (std::make_shared<JuceSampleLibraryPrompts>());
    AppDataGui::installWriteFailureBox();
    AppDataGui::applyDisplayScaleAtLoad();

    // Without a display there is nowhere to put the window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        const char* display = std::getenv ("DISPLAY");
        std::fprintf (stderr, "Gorvanth could not start: no X display could be opened (DISPLAY=%s)\n",
                      display != nullptr ? display : "not set");
        setApplicationReturnValue (1);
        quit();
        return;
    }

    try
    {
        mainWindow = std::make_unique<StandaloneFilterWindow> (getApplicationName(), juce::Colour (windowColour), options);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "Gorvanth could not start: %s\n", e.what());
        mainWindow.reset();
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // A window larger than the screen's user area cannot be moved or resized back: open it at
    // the largest scale that fits ("scale.txt" keeps the choice for a larger screen). The window
    // was made at the stored scale; a lower one leaves it at that size on the screen (wider in
    // logical pixels than its content), so it is sized again from its content at the scale in
    // use before it is centred.
    const auto* content = mainWindow->getContentComponent();
    const auto contentSize = content != nullptr ? content->getBounds().withZeroOrigin() : juce::Rectangle<int>();
    if (AppDataGui::capDisplayScaleToFit (mainWindow->getWidth(), mainWindow->getHeight()))
    {
        if (! contentSize.isEmpty())
            mainWindow->setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());
        mainWindow->centreWithSize (mainWindow->getWidth(), mainWindow->getHeight());
    }
    // Even at 100 % a window larger than the user area keeps its title bar on the screen.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        mainWindow->setTopLeftPosition (std::max (mainWindow->getX(), display->userArea.getX()),
                                        std::max (mainWindow->getY(), display->userArea.getY()));

    mainWindow->getPluginHolder().settingsDialogColour = settingsDialogColour;
    mainWindow->setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    mainWindow->lookAndFeelChanged();
    mainWindow->setVisible (true);
    mainWindow->setResizable (false, false);

    auto& holder = mainWindow->getPluginHolder();
    if (! holder.hasOpenDevice())
    {
        const auto text = holder.getDeviceError()
                          + "\n\nThe instrument is silent until an audio device is chosen under \"options\" > \"Audio Settings...\".";
        std::fprintf (stderr, "no audio device could be opened: %s\n", holder.getDeviceError().toRawUTF8());
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, noDeviceTitle, text, "OK", mainWindow.get());
    }
}

void StandaloneAudioProcessorWarpper::shutdown()
{
    mainWindow.reset();
}

int runStandaloneApplication (int argc, const char* argv[], juce::JUCEApplicationBase* (*create)())
{
    juce::JUCEApplicationBase::createInstance = create;
    juce::juce_argc = argc;
    juce::juce_argv = argv;

    int status = 0;
    {
        // This layer creates the message manager ("message thread create good") and, as its last
        // user, deletes it with JUCE's deleted-at-shutdown objects.
        FrameworkRuntime::GuiUser gui;
        trace ("Scoped GUI obj created");

        std::unique_ptr<juce::JUCEApplicationBase> app (create());
        trace ("Application obj created");

        if (! app->initialiseApp())
        {
            trace ("Application init not good, will return");
            // Whatever initialise built is taken down as at a normal end (devices closed, the
            // plug-in and its counters released); a failed start never exits with 0.
            status = app->shutdownApp();
            if (status == 0)
                status = 1;
        }
        else
        {
            trace ("Application dispatch loop started good");
            const QuitSignals quitSignals;
            if (! juce::MessageManager::getInstance()->hasStopMessageBeenSent())
                juce::MessageManager::getInstance()->runDispatchLoop();
            trace ("Application shutdown by user, it's normally");
            status = app->shutdownApp();
            trace ("Application shutdown good");
        }
        app.reset();
    }
    juce::JUCEApplicationBase::createInstance = nullptr;
    return status;
}
