#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mouse pointer and the screen as the drag controls see them: where the pointer is, moving
    it (warping), and the size of the first display. Warping is optional: a window system may
    refuse it (a remote display, Wayland), and callers then go on measuring from wherever the
    pointer really is. Tests replace the backend. Message thread only. */
namespace ScreenPointer
{
/** The pointer position in whole screen pixels. */
juce::Point<int> getPosition();

/** Tries to move the pointer; true when it is there afterwards. */
bool warpTo (juce::Point<int> position);

/** The total area of the first display; 1920 x 1080 when there is no display (headless tests, a
    host before its window exists). */
juce::Rectangle<int> firstDisplayArea();

/** The user area of the display containing `position`, or the default area without display. */
juce::Rectangle<int> userAreaOfDisplayAt (juce::Point<int> position);

/** A replacement for tests: the pointer position and whether warping works. */
struct Backend
{
    virtual ~Backend() = default;
    virtual juce::Point<int> getPosition() = 0;
    virtual bool warpTo (juce::Point<int>) = 0;
};

/** Installs a backend (null: the desktop again). The caller keeps it alive while installed. */
void setBackend (Backend* backend);
} // namespace ScreenPointer
