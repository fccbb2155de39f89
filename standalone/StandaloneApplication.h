#pragma once

#include "StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standalone application object: name "Gorvanth", version "1.2.1". Its initialise builds the
    window (and with it the plug-in, its editor and the devices); its shutdown deletes it. More
    than one copy of the application may run at once.

    When initialise fails (the plug-in cannot be built, or a quit was asked for while it ran),
    whatever was built is deleted, the reason goes to standard error and the application's
    return value is 1. When no audio device could be opened the window still opens and says so;
    a device can be chosen later under "options" > "Audio Settings...". */
class StandaloneAudioProcessorWarpper : public juce::JUCEApplication
{
public:
    explicit StandaloneAudioProcessorWarpper (StandalonePluginHolder::Options options = {});
    ~StandaloneAudioProcessorWarpper() override;

    const juce::String getApplicationName() override { return "Gorvanth"; }
    const juce::String getApplicationVersion() override { return "1.2.1"; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** The window; null before initialise and after shutdown. */
    StandaloneFilterWindow* getWindow() noexcept { return mainWindow.get(); }

    /** The fixed colours. */
    static constexpr juce::uint32 windowColour = 0xff000000;
    static constexpr juce::uint32 settingsDialogColour = 0xfff0f0f0;

    /** The title of the box shown when no audio device could be opened. */
    static const char* const noDeviceTitle;

private:
    StandalonePluginHolder::Options options;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
};

/** The whole run of the application, as main runs it: the GUI layer, the application object
    made by `create`, its initialisation, the message loop until it quits, its shutdown, and the
    trace lines on standard error that mark each stage. Returns the exit status. */
int runStandaloneApplication (int argc, const char* argv[], juce::JUCEApplicationBase* (*create)());
