#pragma once

#include "PageLayouts.h"

#include <juce_graphics/juce_graphics.h>

/** The captions of a layout's rows: where each is set and how it is drawn. The image generator
    bakes them into the backgrounds; a page whose layout says `liveCaptions` draws them itself over
    its background at paint time, so they stay sharp at every display scale. */
namespace gvn::resources
{
/** Draws a row's caption in `font` at the row's `captionHeight`, centred in its `captionArea`, in
    `ink` (fainter inside a frame; a title glows red). */
void paintCaption (juce::Graphics& g, const LayoutRow& row, const juce::Font& font, juce::Colour ink);

/** Draws the caption of every row of `layout` that meets the clip region. */
void paintCaptions (juce::Graphics& g, const Layout& layout, const juce::Font& font, juce::Colour ink);
} // namespace gvn::resources
