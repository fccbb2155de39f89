#pragma once

#include "ComponentAction.h"
#include "Component.h"

#include <functional>
#include <memory>

/** The layer on which the playing page shows the loop browser: a light veil (0x21000000) over the
    playing page that carries the browser window. A click on the veil beside the window ends a
    text entry in progress (a loop being renamed) the way losing the focus would. */
class LoopsPage : public Component
{
public:
    LoopsPage() = default;
    ~LoopsPage() override;

    /** The window the page carries (null until assigned): deletes any window held before and makes
        the new one a child. The page deletes it when it goes. */
    void setWindow (std::unique_ptr<juce::Component> newWindow);
    juce::Component* getWindow() const noexcept { return window.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Component> window;
};

/** The about page: "/about_page.png" with the version text and the maker's web link (a constant
    of the program). It pops in through the editor's transitions and closes on a click anywhere
    but the link; the page object stays with its owner and can be shown again. */
class AboutPage : public Component
{
public:
    explicit AboutPage (ComponentAction& action);
    ~AboutPage() override;

    /** Called after the page has closed; does nothing until set (never empty). */
    std::function<void()> onClose = [] {};

    /** The maker's web address the link shows and opens. */
    static const char* const webAddress;
    /** The version text drawn on the picture. */
    static const char* const versionText;

    /** The picture with the version text. */
    class AboutImage : public juce::ImageComponent
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** Fades the picture in; the link shows when the fade has ended. */
    void show();
    void mouseDown (const juce::MouseEvent&) override;

    bool isClosing() const noexcept { return closing; }

    AboutImage picture;
    std::unique_ptr<juce::HyperlinkButton> link;

private:
    ComponentAction& action;
    bool closing = false;
};

/** The picture of the MIDI-learn prompt, "/midi learn.png", drawn at its own size. */
class MidiLearnWindow : public Component
{
public:
    MidiLearnWindow();
    void paint (juce::Graphics&) override;

private:
    const juce::Image& image;
};

/** The MIDI-learn page: shows the prompt while the plug-in waits for a controller for one host
    parameter. When its pop-in has ended it starts learning ("beginMidiLearnning"); a click
    anywhere asks the playing page to close it ("forceKillMidiLearningWindowIfNeeded").

    However it closes (a click, a learned controller, replaced by a newer page, its editor
    closing), the plug-in's learn state goes back to idle ("stopMidiLearnning") when this page
    had started learning; a page deleted before its pop-in ended never starts learning. */
class MidiLearnPage : public Component
{
public:
    MidiLearnPage (ComponentAction& action, int parameterIndex);
    ~MidiLearnPage() override;

    /** The host parameter whose controller is being learned. */
    const int parameterIndex;

    /** Fades the prompt in; learning starts when the fade has ended. */
    void show();
    /** Fades the whole page out and deletes it at the end (the caller has let go of it). */
    void hideAndDelete();

    void mouseDown (const juce::MouseEvent&) override;

    bool isLearning() const noexcept { return learning; }

    std::unique_ptr<MidiLearnWindow> window;

private:
    ComponentAction& action;
    bool learning = false;

    void stopLearning();
};
