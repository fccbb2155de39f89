#pragma once

#include "ComponentAction.h"
#include "Component.h"

#include <functional>
#include <memory>

/** The loading page's progress bar (653 x 36): "/loading_bar_bg.png" with the left part of
    "/loading_bar_light.png" over it, as long as the progress "GetLoadingCounterFloat" reports. */
class LoadingBar : public Component
{
public:
    LoadingBar();
    /** The lit width for a progress p (0..1; outside limited, NaN 0): trunc(width x p). */
    static int litWidth (int width, float progress) noexcept;
    void paint (juce::Graphics&) override;

private:
    const juce::Image& light;
    const juce::Image& background;
};

/** The box with the sample loader's message lines over "/loading_sample_name_window.png". */
class ShowLoadingSampleDir : public Component
{
public:
    ShowLoadingSampleDir();
    void resized() override;

    juce::Label label;
    juce::ImageComponent picture;
};

/** The page the editor shows while the shared sample library loads: the progress bar, a picture
    asking the user to wait and the loader's messages. It polls the plug-in every 40 ms and, once
    the load counter reaches 100, fades its parts out and runs `onDone` (the editor then builds
    the playing page and deletes this one).

    After a failed load (a negative counter) it offers the way out: "locate the sample folder"
    (a folder chooser; the chosen folder is handed to "RetryLoadingSamples") and "retry" (the
    same call without a folder), and keeps polling, so a later successful attempt closes it as
    usual. Message thread only. */
class LoadingPage : public Component,
                    private juce::Timer
{
public:
    explicit LoadingPage (ComponentAction& action);
    ~LoadingPage() override;

    /** Run when the closing fade of the bar has ended; empty until the editor sets it. */
    std::function<void()> onDone;

    /** Fades the bar in and, when that has ended, starts polling. */
    void show();

    /** One poll (what the 40 ms timer runs). */
    void poll();

    /** The picture asking the user to wait, its words set over it at paint time. */
    class WaitPicture : public juce::ImageComponent
    {
    public:
        void paint (juce::Graphics&) override;
    };

    std::unique_ptr<LoadingBar> bar;
    WaitPicture waitPicture;
    std::unique_ptr<ShowLoadingSampleDir> messageBox;

    /** The way out after a failed load; hidden while loading goes well. */
    juce::Label failureText;
    juce::TextButton locateButton { "locate the sample folder" }, retryButton { "retry" };

    /** States: polling, closing (the counter reached 100), and whether the failure offer shows. */
    bool isPolling() const noexcept { return isTimerRunning(); }
    bool isClosing() const noexcept { return closing; }
    bool showsFailure() const noexcept { return failureText.isVisible(); }

    /** Asks the plug-in to load again, from `folder` when not empty (stored as the library's
        folder first). */
    void retry (const juce::String& folder);

    /** Opens the folder chooser (asynchronous); a chosen folder goes to retry(). */
    void locate();

    static constexpr int pollMs = 40;

private:
    ComponentAction* action;
    bool closing = false;
    std::unique_ptr<juce::FileChooser> chooser;

    void timerCallback() override { poll(); }
    void showFailure (bool failed);

    JUCE_DECLARE_NON_COPYABLE (LoadingPage)
};
