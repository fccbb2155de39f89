/*
 * Draws layout captions: paintCaptions hands the rows near the clip region to paintCaption, and
 * both take the area from areaOf, so culling and drawing agree.
 */
#include "LayoutCaptions.h"

namespace gvn::resources
{
namespace
{
juce::Rectangle<int> areaOf (const LayoutRow& row) noexcept
{
    if (row.caption == nullptr || *row.caption == 0)
        return {};
    // Rounded to whole pixels: for the chord label, y is 180 - 12 - 3.7 = 164.3, so 164.
    const auto a = captionArea (row);
    return juce::Rectangle<float> (a.x, a.y, a.width, a.height).toNearestInt();
}
} // namespace

void paintCaption (juce::Graphics& g, const LayoutRow& row, const juce::Font& font, juce::Colour ink)
{
    const auto area = areaOf (row);
    if (area.isEmpty())
        return;
    g.setFont (font.withHeight (captionHeight (row)));
    if (row.place == CaptionPlace::title)
    {
        // Headings glow in the editor's red.
        g.setColour (juce::Colour (0xffb0101e).withAlpha (0.55f));
        // Four copies, each one pixel off, lie under the ink text drawn last.
        for (auto [dx, dy] : { std::pair { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } })
            g.drawFittedText (row.caption, area.translated (dx, dy), juce::Justification::centred, 2, 0.6f);
    }
    g.setColour (row.place == CaptionPlace::inside ? ink.withAlpha (0.6f) : ink);
    g.drawFittedText (row.caption, area, juce::Justification::centred, 2, 0.6f);
}

void paintCaptions (juce::Graphics& g, const Layout& layout, const juce::Font& font, juce::Colour ink)
{
    const auto clip = g.getClipBounds();
    // The margin of 2 covers the glow's one-pixel shift. An empty area grows to 4 x 4 at the
    // origin and may pass, but paintCaption then returns early.
    for (const auto& row : layout.rows)
        if (areaOf (row).expanded (2).intersects (clip))
            paintCaption (g, row, font, ink);
}
} // namespace gvn::resources
