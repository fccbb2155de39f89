#pragma once

#include "Component.h"

#include <functional>

/** The playing page's small image button that opens the about page: the down image while the
    mouse is over it, the up image otherwise; a release over the button calls `m_triggerFun`, a
    release elsewhere calls nothing. It has no pressed look. */
class AboutButton : public Component
{
public:
    AboutButton();

    std::function<void()> m_triggerFun = [] {};

    bool isHovered() const noexcept { return hover; }
    /** The image paint draws now. */
    const juce::Image& currentImage() const noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool hover = false;
};

/** The lowest-string button: shows a number 0..7 (0 the automatic choice, the "A" image; n the
    string 8 - n) and steps it on each click through 1, 2 .. 7, 1. The number follows the
    parameter: `m_requireFun` tells the current one, `m_triggerFun` asks for a new one. A button
    showing 0 only resynchronises on a click; the automatic choice is left through the parameter
    itself. The playing page's timer may also write the number with `setNumber`. */
class LowStrNumButton : public Component
{
public:
    LowStrNumButton();

    std::function<void (int)> m_triggerFun = [] (int) {};
    std::function<int()> m_requireFun = [] { return 1; };

    int getNumber() const noexcept { return number; }
    /** Stores the number as it is (the page limits it) and repaints when it changed. */
    void setNumber (int n);

    /** The image shown for a number: 0 the "A" image, 1..7 the images 7..1, anything else the
        image of 1. */
    static const juce::Image& imageForNumber (int n);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int number = 0;
    void synchronise();
};

/** The small button that opens a pop-up choice (effect panels, settings window): pressed image
    during a press, and `m_triggerFun` at the end of every press, wherever the mouse is. */
class EffectPopupButton : public Component
{
public:
    EffectPopupButton();

    std::function<void()> m_triggerFun = [] {};

    bool isPressed() const noexcept { return pressed; }
    const juce::Image& currentImage() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool pressed = false;
};
