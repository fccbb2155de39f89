/*
 * Builds the form controls: a two-state check box, a styled text field and the base of a window
 * with a background and an OK button. The check box and the text field keep references into the
 * shared ResourcesPool, so its images have to outlive them. Only the check box handles the mouse
 * here; the other two are set up in their constructors.
 */
#include "FormWidgets.h"

#include "ResourcesPool.h"

CheckBox::CheckBox()
    : selectedImage (ResourcesPool::get().checkbox_selected), plainImage (ResourcesPool::get().checkbox)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

const juce::Image& CheckBox::currentImage() const noexcept
{
    return selected ? selectedImage : plainImage;
}

void CheckBox::mouseUp (const juce::MouseEvent&)
{
    // Any release of a press that began here counts, wherever the pointer is now.
    selected = ! selected;
    // The flip comes first so that the callback finds the new state in selected as well as in its
    // argument. The box must still exist when the callback returns, because the repaint follows.
    m_triggerFun (selected);
    repaint();
}

void CheckBox::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    const auto& image = currentImage();
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
VorlakTextEditor::VorlakTextEditor (const juce::String& placeholder)
    : juce::TextEditor (juce::String(), 0), background (ResourcesPool::get().text_mask)
{
    setBounds (300, 200, 368, 24);

    juce::Font font;
    font.setTypefaceName ("vorlak");
    setFont (font);

    setTextToShowWhenEmpty (placeholder, juce::Colour (0xff888888));
    setMultiLine (false, true);
    setReturnKeyStartsNewLine (false);
    setReadOnly (false);
    setScrollbarsShown (false);
    setCaretVisible (true);
    setPopupMenuEnabled (false);

    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffb5b5b5));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffff8888));
    // The alpha 0x27 is 39 of 255, so the selection is a faint red tint, about 15 percent opaque.
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x27ff0000));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffff0000));

    setTabKeyUsedAsCharacter (false);
    setEscapeAndReturnKeysConsumed (true);
}

//==============================================================================
PopWindowHasOKButtonOnly::PopWindowHasOKButtonOnly()
    : background (juce::String()),
      okButton (ResourcesPool::get().ok_button_up, ResourcesPool::get().ok_button_dn)
{
    const auto& image = ResourcesPool::get().setting_bg;
    background.setImagePlacement (juce::RectanglePlacement::centred);
    // The window takes its size first, because the background's bounds below are read from it.
    setBounds (getX(), getY(), image.getWidth(), image.getHeight());
    background.setImage (image);

    // Added before the button, so the picture lies behind it.
    addAndMakeVisible (background);
    addAndMakeVisible (okButton);

    background.setBounds (0, 0, getWidth(), getHeight());
    background.setInterceptsMouseClicks (false, false);
    okButton.setBounds (452, 268, 92, 30);
}

PopWindowHasOKButtonOnly::~PopWindowHasOKButtonOnly() = default;
