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
/** A left-button drag through the test extension: press at `from`, move by `by` in `steps`
    equal steps, release. False without the display or the extension. */
bool dragScreen (juce::Point<int> from, juce::Point<int> by, int steps);
/** One step of a pointer gesture through the test extension, sent without waiting: the pointer
    moved to a screen point, the left button pressed or released, or one wheel notch (up or
    down). The caller waits for what the step causes. False without the display or the extension. */
bool pointerTo (juce::Point<int> at);
bool pointerButton (bool down);
bool pointerWheel (bool up);
/** The screen area of the smallest shown top-level window over a screen point (any program's);
    empty when there is none. */
juce::Rectangle<int> windowAt (juce::Point<int> at);
/** Where in `area` of a screen image a picture shows best (its opaque pixels compared): the
    picture's top left corner. */
juce::Point<int> findPicture (const juce::Image& screen, const juce::Image& picture, juce::Rectangle<int> area);
/** The mean absolute difference of two images over an area, in channel levels (0..255). */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);
} // namespace editortest
