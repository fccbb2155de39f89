#pragma once

#include "ResourceManifest.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <utility>

class ImagePainter;

/** The pool's still pictures (switches, buttons, icons) drawn again at a display scale above
    100 %, by the same painter that made them, so their words and edges stay sharp instead of being
    resampled. Each picture is drawn once per scale (in steps of a quarter), when a widget first
    needs it, and kept while this object lives. Message thread only. */
class SharpPictures
{
public:
    /** @param displayFont the display font as the image generator uses it (unhinted). */
    explicit SharpPictures (juce::Typeface::Ptr displayFont);
    ~SharpPictures();

    /** `picture` drawn at `scale`, or a null image when it is not one of the pool's still pictures
        or the scale is not above 1. */
    juce::Image at (const juce::Image& picture, float scale);

    /** Pictures drawn so far (tests). */
    std::size_t drawnCount() const noexcept { return drawn.size(); }

private:
    std::unique_ptr<ImagePainter> painter;
    std::map<const void*, const gvn::resources::Entry*> entries;   // by the pool's pixel data
    std::map<std::pair<const void*, int>, juce::Image> drawn;      // by pixel data and scale x 4
};
