#include "StandaloneApplication.h"

#include "AppDataGui.h"
#include "FrameworkRuntime.h"
#include "JuceSampleLibraryPrompts.h"

#include <cstdio>
#include <exception>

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
