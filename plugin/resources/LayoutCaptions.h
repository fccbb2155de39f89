#pragma once

#include "PageLayouts.h"

#include <juce_graphics/juce_graphics.h>

/** The captions of a layout's rows: where each is set and how it is drawn. The image generator
    bakes them into the backgrounds; a page whose layout says `liveCaptions` draws them itself over
    its background at paint time, so they stay sharp at every display scale. */
namespace gvn::resources
{
/** Where a row's caption is set, in its page's pixels; empty when the row has none. */
juce::Rectangle<float> captionArea (const LayoutRow& row) noexcept;

/** Draws a row's caption in `font` (set at the caption's own height) and `ink`. */
void paintCaption (juce::Graphics& g, const LayoutRow& row, const juce::Font& font, juce::Colour ink);

/** Draws the caption of every row of `layout` that meets the clip region. */
void paintCaptions (juce::Graphics& g, const Layout& layout, const juce::Font& font, juce::Colour ink);
} // namespace gvn::resources
