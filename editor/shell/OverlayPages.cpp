/*
 * Holds the pages laid over the editor: one hosting a loops window, the about page and the MIDI
 * learn page. The latter two fade in through show(), do their follow-up work when the fade ends,
 * and take clicks on the page itself because their pictures let the mouse through. They end
 * differently: the about page detaches itself and can be used again, while the MIDI learn page
 * deletes itself. Fade callbacks reach their page through a SafePointer, as it may be gone by
 * then.
 */
#include "OverlayPages.h"

#include "NamedCalls.h"
#include "PromptWords.h"
#include "ResourcesPool.h"

#include <cstdio>

#ifndef GORVANTH_MAKER_WEB_ADDRESS
 #define GORVANTH_MAKER_WEB_ADDRESS "https://www.quenmark.invalid/gorvanth"
#endif

//==============================================================================
LoopsPage::~LoopsPage()
{
    window.reset();
}

// The page owns the window. Setting a new one destroys the former, and null leaves the page empty.
void LoopsPage::setWindow (std::unique_ptr<juce::Component> newWindow)
{
    window = std::move (newWindow);
    if (window != nullptr)
        addAndMakeVisible (*window);
}

void LoopsPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x21000000));
}

void LoopsPage::mouseDown (const juce::MouseEvent& e)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == e.originalComponent)
        return;
    // Runs the text field's own focus-loss handling when the click lands elsewhere; the keyboard
    // focus itself is not moved by this call.
    if (auto* field = dynamic_cast<juce::TextEditor*> (focused))
        field->focusLost (juce::Component::focusChangedDirectly);
}

//==============================================================================
const char* const AboutPage::webAddress = GORVANTH_MAKER_WEB_ADDRESS;
const char* const AboutPage::versionText = "1.2.1";

AboutPage::AboutPage (ComponentAction& a)
    : action (a)
{
    addAndMakeVisible (picture);
    picture.setImage (ResourcesPool::get().about_page);
    picture.setBounds (240, 45, 589, 420);
    picture.setInterceptsMouseClicks (false, false);
    setSize (1075, 557);

    link = std::make_unique<juce::HyperlinkButton> (webAddress, juce::URL (webAddress));
    // A child of the page, not of the picture, so it does not take part in the picture's fades and
    // is shown and hidden separately.
    addChildComponent (*link);
    link->setBounds (589, 337, 240, 14);
    link->setFont (juce::Font ("vorlak", 13.0f, juce::Font::plain), false, juce::Justification::centred);
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffffffff));
}

AboutPage::~AboutPage()
{
    link.reset();
}

void AboutPage::AboutImage::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    juce::ImageComponent::paint (g);
    PromptWords::paintAbout (g);
    // The number starts at x 505, so a repaint confined to the left of it can skip the text.
    if (g.getClipBounds().getRight() <= 504)
        return;
    g.setFont (12.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.drawSingleLineText (versionText, 505, 334);
}

void AboutPage::show()
{
    link->setVisible (false);
    juce::Component::SafePointer<AboutPage> self (this);
    action.FadeIn (picture, 100, 0.7, easeOutBack, -0.04, easeOutBack, 0.8, easeLinear, [self]
    {
        // A click during the fade-in has already begun closing, and the link must not appear over
        // a page on its way out.
        if (self != nullptr && ! self->closing)
            self->link->setVisible (true);
    });
}

void AboutPage::mouseDown (const juce::MouseEvent&)
{
    // Further clicks during the fade-out are ignored, so onClose runs once per closing.
    if (closing)
        return;
    link->setVisible (false);
    closing = true;
    juce::Component::SafePointer<AboutPage> self (this);
    action.FadeOut (picture, 70, 0.7, easeInBack, -0.005, easeInBack, 0.8, easeLinear, [self]
    {
        if (self == nullptr)
            return;
        self->setVisible (false);
        if (auto* parent = self->getParentComponent())
            parent->removeChildComponent (parent->getIndexOfChildComponent (self.getComponent()));
        // Reset so that the page can be shown again. Whoever does so must add it to a parent and
        // make it visible first, since show() does neither.
        self->closing = false;
        self->onClose();
    });
}

//==============================================================================
MidiLearnWindow::MidiLearnWindow()
    : image (ResourcesPool::get().midi_learn)
{
}

void MidiLearnWindow::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.setColour (juce::Colour (0xff000000));
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
    PromptWords::paintMidiLearn (g);
}

MidiLearnPage::MidiLearnPage (ComponentAction& a, int index)
    : parameterIndex (index), window (std::make_unique<MidiLearnWindow>()), action (a)
{
    window->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*window);
    window->setBounds (364, 74, 346, 280);
    setSize (1075, 557);
}

MidiLearnPage::~MidiLearnPage()
{
    stopLearning();
    std::fprintf (stderr, "ffffffffffffffff\n");
    std::fflush (stderr);
    window.reset();
}

void MidiLearnPage::show()
{
    juce::Component::SafePointer<MidiLearnPage> self (this);
    action.FadeIn (*window, 100, 0.7, easeOutBack, -0.08, easeOutBack, 0.8, easeLinear, [self]
    {
        // A page replaced or closed meanwhile starts nothing.
        if (self == nullptr || ! self->isVisible() || self->getParentComponent() == nullptr)
            return;
        // Set together with the begin call, so stopLearning() sends a stop only after a begin.
        self->learning = true;
        NamedCalls::call (*self, "beginMidiLearnning");
    });
}

void MidiLearnPage::stopLearning()
{
    if (! learning)
        return;
    // Cleared before the call, so a nested or later stop, such as the destructor's after
    // hideAndDelete(), does nothing.
    learning = false;
    NamedCalls::call (*this, "stopMidiLearnning");
}

void MidiLearnPage::hideAndDelete()
{
    // Closing ends learning at once, while the page is still linked to the plug-in.
    stopLearning();
    juce::Component::SafePointer<MidiLearnPage> self (this);
    action.FadeOut (*this, 100, 0.7, easeInBack, -0.01, easeInBack, 0.8, easeLinear, [self]
    {
        // The page must therefore be on the heap, and nobody may use a plain pointer to it after
        // the fade. If it was deleted earlier, the pointer is null and delete does nothing.
        delete self.getComponent();
    }, true);
}

void MidiLearnPage::mouseDown (const juce::MouseEvent&)
{
    // The click only sends the request; closing the page is left to whoever handles that name.
    NamedCalls::call (*this, "forceKillMidiLearningWindowIfNeeded");
}
