#include "LayoutCaptions.h"

namespace gvn::resources
{
namespace
{
/** The caption's font height for its place. */
float captionHeight (const LayoutRow& row) noexcept
{
    switch (row.place)
    {
        case CaptionPlace::at: return juce::jmin (11.0f, (float) row.height);
        case CaptionPlace::title: return (float) row.height * 0.55f;
        case CaptionPlace::inside: return 11.0f;
        case CaptionPlace::none:
        case CaptionPlace::below:
        case CaptionPlace::above:
        case CaptionPlace::left:
        case CaptionPlace::right: break;
    }
    return 10.0f;
}
} // namespace

juce::Rectangle<float> captionArea (const LayoutRow& row) noexcept
{
    if (row.caption == nullptr || *row.caption == 0)
        return {};
    const auto r = juce::Rectangle<int> (row.x, row.y, row.width, row.height).toFloat();
    switch (row.place)
    {
        case CaptionPlace::none: return {};
        case CaptionPlace::at:
        case CaptionPlace::title: return r;
        case CaptionPlace::inside: return r.withHeight (14.0f).translated (0.0f, 3.0f);
        case CaptionPlace::below: return r.withY (r.getBottom() + 1.0f).withHeight (12.0f).expanded (16.0f, 0.0f);
        // Clear of the well's top tick, which reaches a fifth of the knob above it.
        case CaptionPlace::above: return r.withY (r.getY() - 12.0f - r.getHeight() * 0.1f).withHeight (11.0f).expanded (16.0f, 0.0f);
        case CaptionPlace::left: return { r.getX() - 60.0f, r.getCentreY() - 6.0f, 58.0f, 12.0f };
        case CaptionPlace::right: return { r.getRight() + 2.0f, r.getCentreY() - 6.0f, 58.0f, 12.0f };
    }
    return {};
}

void paintCaption (juce::Graphics& g, const LayoutRow& row, const juce::Font& font, juce::Colour ink)
{
    const auto area = captionArea (row).toNearestInt();
    if (area.isEmpty())
        return;
    g.setFont (font.withHeight (captionHeight (row)));
    if (row.place == CaptionPlace::title)
    {
        // Headings glow in the editor's red.
        g.setColour (juce::Colour (0xffb0101e).withAlpha (0.55f));
        for (auto [dx, dy] : { std::pair { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } })
            g.drawFittedText (row.caption, area.translated (dx, dy), juce::Justification::centred, 2, 0.6f);
    }
    g.setColour (row.place == CaptionPlace::inside ? ink.withAlpha (0.6f) : ink);
    g.drawFittedText (row.caption, area, juce::Justification::centred, 2, 0.6f);
}

void paintCaptions (juce::Graphics& g, const Layout& layout, const juce::Font& font, juce::Colour ink)
{
    const auto clip = g.getClipBounds();
    for (const auto& row : layout.rows)
        if (captionArea (row).toNearestInt().expanded (2).intersects (clip))
            paintCaption (g, row, font, ink);
}
} // namespace gvn::resources
