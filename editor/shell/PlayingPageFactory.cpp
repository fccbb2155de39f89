#include "PlayingPageSeam.h"

#include "PlayingPage.h"
#include "ResourcesPool.h"

PlaceholderPlayingPage::PlaceholderPlayingPage()
{
    setSize (1075, 557);
    setOpaque (true);
}

void PlaceholderPlayingPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0809));
    if (const auto& image = ResourcesPool::get().bg; image.isValid())
        g.drawImageAt (image, 0, 0);
}

std::unique_ptr<EditorPlayingPage> createPlayingPage (VorlakKeyboardState* keyboardState, ComponentAction& action)
{
    // Without the plug-in's keyboard state (nobody answered) the page could not play; the empty
    // page stands in.
    if (keyboardState == nullptr)
        return std::make_unique<PlaceholderPlayingPage>();
    return std::make_unique<PlayingPage> (*keyboardState, action);
}
