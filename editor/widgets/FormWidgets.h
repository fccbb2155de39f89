#pragma once

#include "BitmapWidgets.h"
#include "Component.h"
#include "VorlakLookAndFeel.h"

#include <functional>

/** A two-image check box (22 x 21): "/checkbox_selected.png" while selected, "/checkbox.png"
    otherwise. Every release of a press on the box flips the state and hands the new state to
    `m_triggerFun`. Starts selected; an owner showing a state from elsewhere writes `selected`
    directly and repaints (no callback then). Message thread only. */
class CheckBox : public Component
{
public:
    CheckBox();

    std::function<void (bool)> m_triggerFun = [] (bool) {};
    bool selected = true;

    /** The image paint draws now. */
    const juce::Image& currentImage() const noexcept;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    const juce::Image& selectedImage;
    const juce::Image& plainImage;
};

/** The single-line name field of the preset panel and the loop browser: white text over
    "/text_mask.png" (drawn by the look and feel), a grey placeholder while empty, red caret; the
    return key does not start a new line, the tab key is not typed. Callers read and write the
    text and focus with the stock text-editor calls and place it themselves (the constructor's
    bounds are a default). */
class VorlakTextEditor : public juce::TextEditor,
                         public VorlakLookAndFeel::ImageBackground
{
public:
    explicit VorlakTextEditor (const juce::String& placeholder);

    juce::Image getBackgroundImage() const override { return background; }

private:
    const juce::Image& background;
};

/** The base of the settings window: the window-sized background picture "/setting_bg.png"
    (which lets every click through) and one OK button whose trigger the owner sets. The window
    takes the picture's size; derived windows add their own children after these two. */
class PopWindowHasOKButtonOnly : public Component
{
public:
    PopWindowHasOKButtonOnly();
    ~PopWindowHasOKButtonOnly() override;

    juce::ImageComponent background;
    BitmapButton okButton;
};
