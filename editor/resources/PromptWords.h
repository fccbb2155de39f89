#pragma once

#include <juce_graphics/juce_graphics.h>

/** The words of the prompt pages, drawn over their pictures in the display font at paint time
    (not baked into the images), so they stay sharp at every display scale. Coordinates are those
    of each picture. */
namespace PromptWords
{
/** Over "/midi learn.png" (346 x 280): what to do and how to cancel. */
void paintMidiLearn (juce::Graphics&);

/** Over "/about_page.png" (589 x 420): the product's name and line, the free parts it is made
    with and their licences, the captions of the web link and the version, how to close. */
void paintAbout (juce::Graphics&);

/** Over "/loading_wait_window.png" (375 x 78): what is loading and how long to wait. */
void paintLoadingWait (juce::Graphics&);

/** The free parts the about page credits, one line each. */
const juce::StringArray& credits();
} // namespace PromptWords
