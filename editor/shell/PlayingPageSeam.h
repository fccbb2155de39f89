#pragma once

#include "ComponentAction.h"
#include "Component.h"

#include <memory>

class VorlakKeyboardState;

/** What the editor window needs of the page it shows once the sample library is loaded. The
    playing page derives from it; until it exists `createPlayingPage` builds an empty stand-in.

    The editor builds the page once the load counter reads 100 (at once, or when the loading
    page hands over), adds it at (0, 0, 1075, 557), calls poping() (the effects-only plug-in:
    openEffectRackPage (false)), then startRefresh (20), then "fetchAllParameters". The page is deleted with the editor (after the editor's transitions).
    Message thread only. */
class EditorPlayingPage : public Component
{
public:
    ~EditorPlayingPage() override = default;

    /** Starts the page's intro animation and returns at once. */
    virtual void poping() {}

    /** Starts the page's polling timer with the given period. */
    virtual void startRefresh (int periodMs) { juce::ignoreUnused (periodMs); }

    /** Opens the effect-rack page over the page (faded in, or shown at once); the effects-only
        plug-in's editor calls it in place of poping() and never leaves that page. */
    virtual void openEffectRackPage (bool fadeIn) { juce::ignoreUnused (fadeIn); }
};

/** Builds the playing page for the plug-in's keyboard state (null when nobody answered) and the
    editor's transition runner. The one place where the editor names the page's class: the
    playing page replaces this function's body (PlayingPageFactory.cpp). Throws std::bad_alloc
    when memory runs out. */
std::unique_ptr<EditorPlayingPage> createPlayingPage (VorlakKeyboardState* keyboardState, ComponentAction& action);

/** The stand-in built until the playing page exists: an empty page the size of the editor that
    draws the editor's background picture and nothing else. */
class PlaceholderPlayingPage : public EditorPlayingPage
{
public:
    PlaceholderPlayingPage();
    void paint (juce::Graphics&) override;

    /** What the editor called (tests). */
    int popings = 0, refreshPeriodMs = 0;
    void poping() override { ++popings; }
    void startRefresh (int periodMs) override { refreshPeriodMs = periodMs; }
};
