#include "PlayingPageSeam.h"

#include "OverlayPages.h"
#include "PlayingPage.h"
#include "ResourcesPool.h"
#include "SettingPages.h"

namespace
{
/** The about and settings pages of one playing page: built at their first opening, laid over the
    whole page while open, deleted with the page (its hooks hold them). */
struct PlayingPageOverlays
{
    explicit PlayingPageOverlays (ComponentAction& a) : action (a) {}

    ComponentAction& action;
    std::unique_ptr<AboutPage> about;
    std::unique_ptr<SettingPage> settings;

    static void layOver (PlayingPage& page, juce::Component& overlay)
    {
        page.addAndMakeVisible (overlay);
        overlay.setBounds (page.getLocalBounds());
        overlay.toFront (false);
    }

    void openAbout (PlayingPage& page)
    {
        if (about == nullptr)
            about = std::make_unique<AboutPage> (action);
        // Open or closing already: the click belongs to the page that is there.
        if (about->getParentComponent() != nullptr || about->isClosing())
            return;
        layOver (page, *about);
        about->show();
    }

    void openSettings (PlayingPage& page)
    {
        if (settings == nullptr)
        {
            settings = std::make_unique<SettingPage> (action);
            juce::Component::SafePointer<PlayingPage> safePage (&page);
            juce::Component::SafePointer<SettingPage> s (settings.get());
            s->window->okButton.m_triggerFun = [s, safePage]
            {
                if (s == nullptr)
                    return;
                s->hide ([s, safePage]
                {
                    if (s != nullptr)
                        if (auto* parent = s->getParentComponent())
                            parent->removeChildComponent (s.getComponent());
                    if (safePage != nullptr)
                    {
                        safePage->m_settingButton.m_isDown = false;
                        safePage->m_settingButton.repaint();
                    }
                });
            };
        }
        if (settings->getParentComponent() != nullptr)
            return;
        layOver (page, *settings);
        settings->show();
    }
};
} // namespace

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
    auto page = std::make_unique<PlayingPage> (*keyboardState, action);
    auto overlays = std::make_shared<PlayingPageOverlays> (action);
    page->m_openAbout = [overlays] (PlayingPage& p) { overlays->openAbout (p); };
    page->m_openSettings = [overlays] (PlayingPage& p) { overlays->openSettings (p); };
    return page;
}
