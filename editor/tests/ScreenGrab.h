#pragma once

#include <juce_graphics/juce_graphics.h>

namespace editortest
{
/** What the X server shows in a screen area of the display named by DISPLAY, other programs'
    windows (a hosted plug-in's) included; black where nothing could be read. */
juce::Image grabScreen (juce::Rectangle<int> area);
/** A left click at a screen point, made through the X server's test extension as a real pointer
    would make it (the window under the point gets it, another program's window too). False
    when the display or the extension is missing. */
bool clickScreen (juce::Point<int> at);
} // namespace editortest
