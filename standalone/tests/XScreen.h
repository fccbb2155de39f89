#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gvn::standalonetest
{
/** A window's place and size on the X screen of the display named by DISPLAY (the server's
    pixels), and that screen's size. Empty rectangles when the window has no peer or the display
    cannot be opened. */
struct XPlace
{
    juce::Rectangle<int> window, screen;
};
XPlace placeOnScreen (juce::Component& window);
} // namespace gvn::standalonetest
