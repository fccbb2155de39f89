#include "SmallDisplay.h"

#include "ComponentAction.h"
#include "ResourcesPool.h"

SmallDisplay::SmallDisplay (TextFunction f)
    : textFunction (std::move (f)), mask (ResourcesPool::get().display_mask)
{
    setInterceptsMouseClicks (false, false);
}

juce::String SmallDisplay::currentText() const
{
    // A read-out without a function shows nothing rather than throwing out of a paint call.
    return textFunction ? textFunction() : juce::String();
}

void SmallDisplay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    if (mask.isValid())
        g.drawImageAt (mask, 0, 0);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font ("vorlak", 10.0f, juce::Font::plain));
    g.drawText (currentText(), juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, true);
}

//==============================================================================
SmallDisplay::Manager::Manager (ComponentAction& actions) : actionManager (actions) {}

SmallDisplay::Manager::~Manager() = default;

void SmallDisplay::Manager::popDisplay (TextFunction f, juce::Component& parent, int x, int y)
{
    auto display = std::make_unique<SmallDisplay> (std::move (f));

    // The older read-out goes at once; deleting it also takes it out of its parent.
    current = std::move (display);

    current->setAlwaysOnTop (true);
    current->setVisible (true);
    parent.addChildComponent (current.get());
    current->toFront (false);
    current->setBounds (x, y, SmallDisplay::width, SmallDisplay::height);
}

void SmallDisplay::Manager::TryKillDisplay()
{
    if (current == nullptr)
        return;

    // The runner animates a snapshot of its own; the read-out itself can go now.
    actionManager.FadeOut (*current, 80, 0.2, easeInBounce, 0.0, easeInBack, 0.8, easeLinear, [] {}, true);
    current.reset();
}

void SmallDisplay::Manager::repaintDisplay()
{
    if (current != nullptr)
        current->repaint();
}
