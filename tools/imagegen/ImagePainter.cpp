#include "ImagePainter.h"

#include "PageLayouts.h"

#include <cmath>

using gvn::resources::CaptionPlace;
using gvn::resources::Entry;
using gvn::resources::Kind;
using gvn::resources::Well;

namespace
{
// The editor's dark red and black palette.
const juce::Colour ground { 0xff120a0c };
const juce::Colour panelTop { 0xff2a1519 };
const juce::Colour panelBottom { 0xff140a0c };
const juce::Colour well { 0xff070405 };
const juce::Colour edge { 0xff4a2a30 };
const juce::Colour accent { 0xffb0101e };
const juce::Colour hot { 0xffff3a3a };
const juce::Colour text { 0xffd8cccc };
const juce::Colour dimText { 0xff8a7478 };

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float knobStart = -0.75f * pi;   // pointer at frame 0: 135 degrees left of top
constexpr float knobSweep = 1.5f * pi;     // 270 degrees over the whole strip

bool nameHas (const Entry& e, const char* part)
{
    return juce::String (e.name).contains (part);
}

/** Position 0..1 of frame `index` in a strip of `count` frames. */
float framePosition (int index, int count)
{
    return count > 1 ? (float) index / (float) (count - 1) : 0.0f;
}

/** How an effect's panel is dressed: its body colour, the colour of the words printed on it, and
    whether it is a pedal (enamelled case) or an amplifier head (a control plate in a dark frame). */
struct PanelLook
{
    const char* caption;   ///< the manifest caption of the background ("Screamer", "AMP_fixed", ...)
    juce::uint32 body;
    juce::uint32 ink;
    bool head;
};

const PanelLook panelLooks[] = {
    { "Boost", 0xff2f5d8a, 0xfff2f2ea, false },
    { "Screamer", 0xff3f8f4a, 0xfff4f4e8, false },
    { "OverDrive", 0xffd6b12a, 0xff1a1408, false },
    { "HammerMetal", 0xff3a3d42, 0xffe8833a, false },
    { "FullOD", 0xff9a7a4c, 0xff1c140a, false },
    { "FuzzFuzz", 0xff8a8f96, 0xff161616, false },
    { "MainTank", 0xff1e2024, 0xffe0e0e0, false },
    { "DriveSound", 0xffe07a1c, 0xff1a1008, false },
    { "SuperDrunk", 0xff2a6fb0, 0xfff0f0f0, false },
    { "BigBuff", 0xffc8c4b6, 0xffb01818, false },
    { "AMP_fixed", 0xff3a3634, 0xffe8dcc0, true },
    { "Amp", 0xff3a3634, 0xffe8dcc0, true },
    { "Cabinets", 0xff2c2a28, 0xffd8cfc0, true },
    { "Brit800", 0xffc9a95a, 0xff1a1408, true },
    { "MetalBall", 0xff1a1a1c, 0xffd0d4d8, true },
    { "TenderRev", 0xffb8b8b4, 0xff141414, true },
    { "Voc30", 0xff7a1e22, 0xffe8d8b0, true },
    { "BassGuy", 0xff202830, 0xffc8d4e0, true },
    { "Compressor", 0xff2b3a4a, 0xffdce6f0, true },
    { "Eq12", 0xff34383c, 0xffe6e2d6, true },
    { "Peq", 0xff3c3430, 0xffeadccc, true },
    { "Utility", 0xff44484c, 0xffe8e8e8, true },
    { "PingPong", 0xff1f6e6a, 0xffeef6f2, false },
    { "TapDelay", 0xff2a3e30, 0xffdfeedd, true },
    { "Reverb", 0xff2c3f78, 0xffe8ecf8, false },
    { "Chorus", 0xff4aa0c8, 0xff0e1a22, false },
    { "Flanger", 0xff6e4a9a, 0xfff0e8f8, false },
    { "Phaser", 0xffc85a1e, 0xfff8efe6, false },
    { "Tremolo", 0xff8a2230, 0xfff6e6e0, false },
    { "WahWah", 0xff1c1c1c, 0xffe0e0e0, false },
    { "Talker", 0xff5c6b2e, 0xfff0f0e0, false },
    { "WahX", 0xff262626, 0xffd8d8d8, false },
    { "Octave", 0xff9a2a6a, 0xfff8e8f0, false },
    { "Pitch", 0xff2a7a3c, 0xfff0f6ea, false },
    { "Stepper", 0xff2a2430, 0xffe4dcec, true },
};

const PanelLook* lookOf (const Entry& e)
{
    for (const auto& look : panelLooks)
        if (juce::String (e.caption) == look.caption)
            return &look;
    return nullptr;
}

/** The cap colours of the effect knobs, by strip caption; others are the editor's grey caps. */
juce::Colour knobCapOf (const juce::String& caption)
{
    const std::pair<const char*, juce::uint32> caps[] = {
        { "BassGuy", 0xffc8ccd0 }, { "BigBuff", 0xff202020 }, { "Brit800", 0xff1c1a18 }, { "FullCD", 0xfff0e6d0 },
        { "MH2", 0xff2a2a2a }, { "MT2", 0xff3a3e44 }, { "MetalBall", 0xff8a8e94 }, { "TenderRev", 0xff1a1a1a },
        { "Voc30", 0xffe6dcc0 }, { "fuzzfuzz", 0xff101010 },
    };
    for (auto [name, colour] : caps)
        if (caption == name)
            return juce::Colour (colour);
    return juce::Colour (0xff4a4446);
}
} // namespace

ImagePainter::ImagePainter (juce::Typeface::Ptr face) : typeface (std::move (face)) {}

juce::Font ImagePainter::font (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

void ImagePainter::caption (juce::Graphics& g, const juce::String& words, juce::Rectangle<float> area, float height,
                            juce::Colour colour, bool glow) const
{
    if (words.isEmpty() || area.isEmpty())
        return;
    g.setFont (font (height));
    if (glow)
    {
        g.setColour (accent.withAlpha (0.55f));
        for (auto [dx, dy] : { std::pair { -1.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, -1.0f }, { 0.0f, 1.0f } })
            g.drawFittedText (words, area.translated (dx, dy).toNearestInt(), juce::Justification::centred, 2, 0.6f);
    }
    g.setColour (colour);
    g.drawFittedText (words, area.toNearestInt(), juce::Justification::centred, 2, 0.6f);
}

juce::Image ImagePainter::paint (const Entry& e) const
{
    juce::Image image (juce::Image::ARGB, e.width, e.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const int frames = juce::jmax (1, e.frames);
    const float fw = (float) e.width;
    const float fh = (float) e.frameHeight();

    auto eachFrame = [&] (auto&& draw) {
        for (int i = 0; i < frames; ++i)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, i * e.frameHeight(), e.width, e.frameHeight());
            draw (juce::Rectangle<float> (0.0f, (float) i * fh, fw, fh), i);
        }
    };

    switch (e.kind)
    {
        case Kind::page: paintPage (g, e); break;
        case Kind::panel: paintPanel (g, e); break;
        case Kind::knob: eachFrame ([&] (auto r, int i) { paintKnob (g, r, framePosition (i, frames), e); }); break;
        case Kind::knobLight: eachFrame ([&] (auto r, int i) { paintKnobLight (g, r, framePosition (i, frames)); }); break;
        case Kind::wheel: eachFrame ([&] (auto r, int i) { paintWheel (g, r, framePosition (i, frames)); }); break;
        case Kind::pedal: eachFrame ([&] (auto r, int i) { paintPedal (g, r, framePosition (i, frames), e); }); break;
        case Kind::whammy: eachFrame ([&] (auto r, int i) { paintWhammy (g, r, framePosition (i, frames)); }); break;
        case Kind::selector: eachFrame ([&] (auto r, int i) { paintSelector (g, r, i, e); }); break;
        case Kind::numbers: eachFrame ([&] (auto r, int i) { paintNumber (g, r, gvn::resources::numberShown (e, i)); }); break;
        case Kind::unlit: paintTwoState (g, e, false); break;
        case Kind::lit: paintTwoState (g, e, true); break;
        case Kind::icon:
        case Kind::iconLit:
        case Kind::iconDown: paintIcon (g, e); break;
        case Kind::noteName: paintNoteName (g, e); break;
        case Kind::pianoKey: paintPianoKey (g, e); break;
        case Kind::glow: paintGlow (g, e); break;
        case Kind::meter: paintMeter (g, e); break;
        case Kind::mask: paintMask (g, e); break;
        case Kind::text: paintText (g, e); break;
        case Kind::pointer: paintPointer (g, e); break;
        case Kind::stringLane: paintStringLane (g, e); break;
        case Kind::fontPiece:
        case Kind::data: break;
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void ImagePainter::paintPage (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
    // A faint brushed texture: fixed diagonal lines, no randomness.
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float x = -area.getHeight(); x < area.getWidth(); x += 7.0f)
        g.drawLine (x, area.getBottom(), x + area.getHeight(), 0.0f, 1.0f);
    g.setColour (edge);
    g.drawRect (area, 2.0f);

    if (gvn::resources::layoutFor (e.name) != nullptr)
    {
        paintLayoutRows (g, e, text);
        return;
    }
    // Windows and pages without a layout: a heading band with the caption.
    const float band = juce::jlimit (16.0f, 36.0f, area.getHeight() * 0.12f);
    g.setColour (well.withAlpha (0.6f));
    g.fillRect (area.withHeight (band).reduced (2.0f, 2.0f));
    g.setColour (accent);
    g.fillRect (area.withY (band).withHeight (2.0f).reduced (2.0f, 0.0f));
    caption (g, juce::String (e.caption).toUpperCase(), area.withHeight (band), band * 0.6f, text, true);
    if (e.height > 200)
    {
        g.setColour (well.withAlpha (0.35f));
        g.fillRoundedRectangle (area.withTrimmedTop (band + 10.0f).reduced (12.0f), 6.0f);
    }
}

void ImagePainter::paintPanel (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const auto* look = lookOf (e);
    const auto* layout = gvn::resources::layoutFor (e.name);
    const juce::String title = layout != nullptr && *layout->title != 0 ? layout->title : e.caption;
    if (look == nullptr)
    {
        // The editor's own dark red panels (the effects without a dress of their own).
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30181c), 0.0f, 0.0f, juce::Colour (0xff160b0e), 0.0f,
                                                 area.getBottom(), false));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (edge);
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
        screws (g, area, juce::Colour (0xff3c3436));
        if (layout != nullptr)
            paintLayoutRows (g, e, text);
        g.setFont (font (11.0f));
        g.setColour (accent.withAlpha (0.6f));
        g.drawText (title.toUpperCase(), juce::Rectangle<float> (9.0f, 2.5f, 160.0f, 13.0f), juce::Justification::centredLeft, false);
        g.setColour (text.withAlpha (0.9f));
        g.drawText (title.toUpperCase(), juce::Rectangle<float> (8.0f, 2.0f, 160.0f, 13.0f), juce::Justification::centredLeft, false);
        return;
    }

    const auto body = juce::Colour (look->body);
    const auto ink = juce::Colour (look->ink);
    auto plate = area;
    if (look->head)
    {
        // Tolex: a near-black frame with a fine woven grain, piping, then the control plate.
        g.setColour (juce::Colour (0xff141313));
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        for (float y = 1.0f; y < area.getBottom(); y += 3.0f)
            g.drawHorizontalLine ((int) y, 0.0f, area.getRight());
        for (float x = 1.0f; x < area.getRight(); x += 4.0f)
            g.drawVerticalLine ((int) x, 0.0f, area.getBottom());
        plate = area.reduced (5.0f, 4.0f);
        g.setColour (juce::Colour (0xffb8b0a0).withAlpha (0.7f));
        g.drawRoundedRectangle (plate.expanded (1.5f), 4.0f, 1.0f);
    }
    // The enamel (pedals) or the control plate (heads): lit from above, brushed.
    g.setGradientFill (juce::ColourGradient (body.brighter (0.25f), 0.0f, plate.getY(), body.darker (0.35f), 0.0f,
                                             plate.getBottom(), false));
    g.fillRoundedRectangle (plate, look->head ? 3.0f : 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float y = plate.getY() + 1.0f; y < plate.getBottom(); y += 3.0f)
        g.drawHorizontalLine ((int) y, plate.getX() + 2.0f, plate.getRight() - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine (plate.getX() + 6.0f, plate.getY() + 0.8f, plate.getRight() - 6.0f, plate.getY() + 0.8f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (plate.reduced (0.5f), look->head ? 3.0f : 7.0f, 1.0f);
    if (! look->head)
        screws (g, area.reduced (1.0f), body.darker (0.6f));

    if (layout != nullptr)
        paintLayoutRows (g, e, ink);

    // The name, as big as the widest free band across the panel allows, on the left.
    auto band = freeBand (e, layout, plate.reduced (4.0f, 2.0f));
    const float size = juce::jlimit (12.0f, 34.0f, band.getHeight() * 0.8f);
    auto nameArea = band.withSizeKeepingCentre (band.getWidth(), size * 1.15f).withTrimmedLeft (8.0f);
    g.setFont (font (size).boldened());
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawFittedText (title.toUpperCase(), nameArea.translated (1.0f, 1.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    g.setColour (ink);
    g.drawFittedText (title.toUpperCase(), nameArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
}

void ImagePainter::screws (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    for (auto p : { juce::Point { 6.0f, 6.0f }, { area.getRight() - 6.0f, 6.0f }, { 6.0f, area.getBottom() - 6.0f },
                    { area.getRight() - 6.0f, area.getBottom() - 6.0f } })
    {
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawLine (p.x - 2.0f, p.y, p.x + 2.0f, p.y, 1.0f);
    }
}

juce::Rectangle<float> ImagePainter::freeBand (const Entry&, const gvn::resources::Layout* layout, juce::Rectangle<float> within) const
{
    // Rows of pixels that no control or caption uses, from the left edge up to the first control.
    std::vector<bool> used ((size_t) juce::jmax (1, (int) within.getBottom() + 1), false);
    float firstControlX = within.getRight();
    if (layout != nullptr)
        for (const auto& row : layout->rows)
        {
            int top = row.y, bottom = row.y + row.height;
            if (row.place == CaptionPlace::above)
                top -= 13 + row.height / 10;
            if (row.place == CaptionPlace::below)
                bottom += 13;
            for (int y = juce::jmax (0, top); y < juce::jmin ((int) used.size(), bottom); ++y)
                used[(size_t) y] = true;
            firstControlX = juce::jmin (firstControlX, (float) row.x);
        }
    int bestTop = (int) within.getY(), bestHeight = 0;
    for (int y = (int) within.getY(); y < (int) within.getBottom();)
    {
        if (used[(size_t) y]) { ++y; continue; }
        int end = y;
        while (end < (int) within.getBottom() && ! used[(size_t) end])
            ++end;
        if (end - y > bestHeight)
        {
            bestTop = y;
            bestHeight = end - y;
        }
        y = end;
    }
    if (bestHeight >= 14)
        return { within.getX(), (float) bestTop, within.getWidth() * 0.6f, (float) bestHeight };
    // No band across: the corner left of the first control, above the middle.
    return { within.getX(), within.getY(), juce::jmax (110.0f, firstControlX - within.getX() - 20.0f), 16.0f };
}

void ImagePainter::paintLayoutRows (juce::Graphics& g, const Entry& e, juce::Colour ink) const
{
    const auto* layout = gvn::resources::layoutFor (e.name);
    for (const auto& row : layout->rows)
    {
        const auto r = juce::Rectangle<int> (row.x, row.y, row.width, row.height).toFloat();
        switch (row.well)
        {
            case Well::none: break;
            case Well::round:
            {
                const auto c = r.getCentre();
                const float radius = juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
                g.setColour (well.withAlpha (0.8f));
                g.fillEllipse (r.withSizeKeepingCentre (radius * 2.1f, radius * 2.1f));
                g.setColour (ink.withAlpha (0.8f));
                for (int tick = 0; tick <= 10; ++tick)
                {
                    const float a = knobStart + knobSweep * (float) tick / 10.0f;
                    const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
                    g.drawLine (juce::Line<float> (c + dir * (radius * 1.08f), c + dir * (radius * 1.2f)), 1.0f);
                }
                break;
            }
            case Well::slot:
            {
                const bool vertical = r.getHeight() > r.getWidth();
                const auto groove = vertical ? r.withSizeKeepingCentre (4.0f, r.getHeight() - 4.0f)
                                             : r.withSizeKeepingCentre (r.getWidth() - 6.0f, 4.0f);
                g.setColour (well);
                g.fillRoundedRectangle (groove, 2.0f);
                g.setColour (edge);
                g.drawRoundedRectangle (groove, 2.0f, 1.0f);
                break;
            }
            case Well::frame:
                g.setColour (well.withAlpha (0.85f));
                g.fillRoundedRectangle (r, 3.0f);
                g.setColour (edge);
                g.drawRoundedRectangle (r.reduced (0.5f), 3.0f, 1.0f);
                break;
            case Well::neck:
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b1a12), r.getX(), r.getY(),
                                                         juce::Colour (0xff1a0f0a), r.getX(), r.getBottom(), false));
                g.fillRect (r);
                // Frets of equal width from the nut, where the editor places its fret slider and
                // note markers.
                using namespace gvn::resources;
                const float nut = (float) neckNutX, fretWidth = (float) neckFretWidth;
                g.setColour (juce::Colour (0xffd8d0c0).withAlpha (0.85f));
                g.fillRect (nut - 2.0f, r.getY(), 4.0f, r.getHeight());
                for (int fret = 1; fret <= neckFrets; ++fret)
                {
                    const float wire = nut + fretWidth * (float) fret;
                    g.setColour (juce::Colour (0xffa8a0a0).withAlpha (0.55f));
                    g.fillRect (wire - 1.0f, r.getY(), 2.0f, r.getHeight());
                    const float centre = wire - fretWidth * 0.5f;
                    g.setColour (juce::Colour (0xffd8d0c8).withAlpha (0.35f));
                    if (fret == 3 || fret == 5 || fret == 7 || fret == 9 || fret == 15 || fret == 17 || fret == 19 || fret == 21)
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getCentreY() }));
                    else if (fret == 12 || fret == 24)
                    {
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getY() + r.getHeight() * 0.3f }));
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getY() + r.getHeight() * 0.7f }));
                    }
                }
                g.setColour (edge);
                g.drawRect (r, 1.0f);
                break;
            }
        }

        if (row.place != CaptionPlace::none)
        {
            const auto a = gvn::resources::captionArea (row);
            const bool title = row.place == CaptionPlace::title;
            caption (g, row.caption, { a.x, a.y, a.width, a.height }, gvn::resources::captionHeight (row),
                     row.place == CaptionPlace::inside ? ink.withAlpha (0.6f) : ink, title);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Film strips

void ImagePainter::paintKnob (juce::Graphics& g, juce::Rectangle<float> frame, float position, const Entry& e) const
{
    const auto body = frame.reduced (frame.getWidth() * 0.08f);
    const auto c = body.getCentre();
    const float radius = body.getWidth() * 0.5f;
    // Cap colour: effect knobs of one panel type get their own tint, from the caption.
    const bool pitch = juce::String (e.caption) == "pitch";
    const auto capTop = pitch ? juce::Colour (0xff5a4a30) : knobCapOf (e.caption);
    const bool lightCap = capTop.getBrightness() > 0.55f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (body.translated (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient (capTop.brighter (0.2f), c.x, body.getY(), capTop.darker (lightCap ? 0.5f : 0.9f), c.x,
                                             body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff0a0808));
    g.drawEllipse (body, juce::jmax (1.0f, radius * 0.06f));
    // Knurled rim: fixed tick marks that turn with the knob.
    const float angle = knobStart + knobSweep * position;
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    for (int i = 0; i < 24; ++i)
    {
        const float a = angle + 2.0f * pi * (float) i / 24.0f;
        const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
        g.drawLine (juce::Line<float> (c + dir * (radius * 0.82f), c + dir * (radius * 0.97f)), 1.0f);
    }
    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    g.setColour (lightCap ? juce::Colour (0xff141010) : juce::Colour (0xfff0e8e8));
    g.drawLine (juce::Line<float> (c + dir * (radius * 0.25f), c + dir * (radius * 0.9f)), juce::jmax (1.5f, radius * 0.12f));
}

void ImagePainter::paintKnobLight (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    const auto c = frame.getCentre();
    const float radius = frame.getWidth() * 0.46f;
    const float angle = knobStart + knobSweep * position;
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, knobStart, angle, true);
    g.setColour (hot.withAlpha (0.55f));
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.5f, frame.getWidth() * 0.06f)));
    const auto tip = c + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (radius * 0.9f);
    const float glow = frame.getWidth() * 0.18f;
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.85f), tip.x, tip.y, hot.withAlpha (0.0f), tip.x + glow, tip.y, true));
    g.fillEllipse (juce::Rectangle<float> (glow * 2.0f, glow * 2.0f).withCentre (tip));
}

void ImagePainter::paintWheel (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    const auto r = frame.reduced (2.0f, 1.0f);
    juce::ColourGradient shade (juce::Colour (0xff0c0a0b), r.getX(), r.getY(), juce::Colour (0xff0c0a0b), r.getX(), r.getBottom(), false);
    shade.addColour (0.5, juce::Colour (0xff4a4446));
    g.setGradientFill (shade);
    g.fillRoundedRectangle (r, 3.0f);
    // Ridges roll past as the wheel turns; the marker moves from bottom (0) to top (last frame).
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    const float spacing = 5.0f;
    const float offset = std::fmod (position * r.getHeight() * 2.0f, spacing);
    for (float y = r.getY() + offset; y < r.getBottom(); y += spacing)
        g.drawLine (r.getX() + 1.0f, y, r.getRight() - 1.0f, y, 1.0f);
    const float markerY = r.getBottom() - 4.0f - position * (r.getHeight() - 8.0f);
    g.setColour (hot);
    g.fillRect (r.getX() + 1.0f, markerY - 1.5f, r.getWidth() - 2.0f, 3.0f);
}

void ImagePainter::paintPedal (juce::Graphics& g, juce::Rectangle<float> frame, float position, const Entry& e) const
{
    // The plate tilts forward: its top edge comes down and narrows as the pedal goes down.
    const auto r = frame.reduced (2.0f);
    const float top = r.getY() + position * r.getHeight() * 0.35f;
    const float inset = position * r.getWidth() * 0.08f;
    juce::Path plate;
    plate.startNewSubPath (r.getX() + inset, top);
    plate.lineTo (r.getRight() - inset, top);
    plate.lineTo (r.getRight(), r.getBottom());
    plate.lineTo (r.getX(), r.getBottom());
    plate.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5456).interpolatedWith (accent, position * 0.5f), r.getX(), top,
                                             juce::Colour (0xff18141a), r.getX(), r.getBottom(), false));
    g.fillPath (plate);
    g.setColour (juce::Colours::black);
    g.strokePath (plate, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    for (float y = top + 6.0f; y < r.getBottom() - 4.0f; y += 6.0f)
        g.drawLine (r.getX() + inset + 4.0f, y, r.getRight() - inset - 4.0f, y, 1.5f);
    caption (g, e.caption, juce::Rectangle<float> (r.getX(), r.getBottom() - 16.0f, r.getWidth(), 14.0f), 10.0f, text);
}

void ImagePainter::paintWhammy (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    // The bar swings down about its pivot on the bridge, at the right.
    const auto pivot = juce::Point<float> (frame.getRight() - 18.0f, frame.getY() + 16.0f);
    const float angle = juce::degreesToRadians (-4.0f + position * 26.0f);
    const auto dir = juce::Point<float> (-std::cos (angle), std::sin (angle));
    const auto tip = pivot + dir * (frame.getWidth() - 34.0f);
    g.setColour (juce::Colour (0xffc8c0c4));
    g.drawLine (juce::Line<float> (pivot, tip), 3.0f);
    g.setColour (juce::Colour (0xff302a2c));
    g.fillRoundedRectangle (juce::Rectangle<float> (22.0f, 8.0f).withCentre (tip - dir * 8.0f), 3.0f);
    g.setColour (juce::Colour (0xff6a6266));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (pivot));
}

void ImagePainter::paintSelector (juce::Graphics& g, juce::Rectangle<float> frame, int index, const Entry& e) const
{
    if (e.frames == 2)
    {
        // Two-position switch: the lit word is the chosen one.
        const auto words = juce::StringArray::fromTokens (e.caption, " ", "");
        const auto r = frame.reduced (4.0f);
        g.setColour (well);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (edge);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        const auto top = r.withHeight (r.getHeight() * 0.5f);
        const auto bottom = top.translated (0.0f, top.getHeight());
        caption (g, words[0], top, 12.0f, index == 0 ? hot : dimText, index == 0);
        caption (g, words[1], bottom, 12.0f, index == 1 ? hot : dimText, index == 1);
        return;
    }
    // Lever selector: left, middle, right.
    const auto base = juce::Point<float> (frame.getCentreX(), frame.getBottom() - 4.0f);
    const float angle = juce::degreesToRadians (-35.0f + 35.0f * (float) index);
    const auto tip = base + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (frame.getHeight() - 8.0f);
    g.setColour (juce::Colour (0xffc8c0c4));
    g.drawLine (juce::Line<float> (base, tip), 2.0f);
    g.setColour (juce::Colour (0xfff0e8e8));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (tip));
    g.setColour (juce::Colour (0xff302a2c));
    g.fillRect (juce::Rectangle<float> (frame.getWidth() - 2.0f, 4.0f).withCentre (base));
}

void ImagePainter::paintNumber (juce::Graphics& g, juce::Rectangle<float> frame, int number) const
{
    g.setColour (well);
    g.fillRoundedRectangle (frame.reduced (0.5f), 2.0f);
    caption (g, juce::String (number), frame, frame.getHeight() * 0.8f, hot);
}

// ---------------------------------------------------------------------------------------------
// Buttons, switches and icons

void ImagePainter::paintTwoState (juce::Graphics& g, const Entry& e, bool lit) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const float corner = juce::jmin (4.0f, area.getHeight() * 0.25f);
    const auto body = area.reduced (0.5f);
    const bool hover = nameHas (e, "_big");   // the hover state of a lit button: brighter
    const auto top = hover ? juce::Colour (0xff8e1420) : lit ? juce::Colour (0xff6a0c16) : juce::Colour (0xff3a3034);
    const auto bottom = hover ? juce::Colour (0xff3c060c) : lit ? juce::Colour (0xff2a0408) : juce::Colour (0xff141012);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (body, corner);
    g.setColour (lit ? hot.withAlpha (0.8f) : edge);
    g.drawRoundedRectangle (body, corner, 1.0f);
    // Big buttons get a lamp at the left, or the symbol of what they do; tiny ones only change
    // their text.
    auto textArea = area.reduced (2.0f, 1.0f);
    if (e.height >= 24 && e.width >= 60 && paintSymbol (g, e, juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ 15.0f, area.getCentreY() }), lit))
        textArea = textArea.withTrimmedLeft (20.0f);
    else if (e.height >= 24 && e.width >= 60)
    {
        const auto lamp = juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ 8.0f, area.getCentreY() });
        g.setColour (lit ? hot : juce::Colour (0xff301c20));
        g.fillEllipse (lamp);
        textArea = textArea.withTrimmedLeft (10.0f);
    }
    const float height = juce::jlimit (7.0f, 13.0f, area.getHeight() * 0.62f);
    caption (g, e.caption, textArea, height, lit ? juce::Colours::white : dimText, lit);
}

bool ImagePainter::paintSymbol (juce::Graphics& g, const Entry& e, juce::Rectangle<float> r, bool lit) const
{
    const juce::String what (e.caption);
    const auto ink = lit ? juce::Colours::white : dimText;
    juce::Path p;
    if (what == "play")
        p.addTriangle (r.getX() + 2.0f, r.getY(), r.getRight(), r.getCentreY(), r.getX() + 2.0f, r.getBottom());
    else if (what == "stop")
        p.addRoundedRectangle (r.reduced (1.5f), 1.5f);
    else if (what == "sync")
    {
        // Two arrows chasing each other round a circle.
        const auto c = r.getCentre();
        const float radius = r.getWidth() * 0.42f;
        for (float start : { 0.25f, 0.25f + pi })
        {
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, start, start + 2.3f, true);
            g.setColour (lit ? hot : dimText);
            g.strokePath (arc, juce::PathStrokeType (1.8f));
            const auto tip = arc.getCurrentPosition();
            const auto along = juce::Point<float> (std::cos (start + 2.3f), std::sin (start + 2.3f));   // tangent direction
            const auto side = juce::Point<float> (-along.y, along.x);
            p.addTriangle (tip + along * 3.2f, tip + side * 3.0f - along * 1.0f, tip - side * 3.0f - along * 1.0f);
        }
        g.setColour (lit ? hot : dimText);
        g.fillPath (p);
        return true;
    }
    else if (what == "drag & load")
    {
        // An arrow down into a tray.
        p.addRectangle (r.getCentreX() - 1.5f, r.getY(), 3.0f, r.getHeight() * 0.45f);
        p.addTriangle (r.getCentreX() - 5.0f, r.getY() + r.getHeight() * 0.42f, r.getCentreX() + 5.0f, r.getY() + r.getHeight() * 0.42f,
                       r.getCentreX(), r.getY() + r.getHeight() * 0.78f);
        juce::Path tray;
        tray.startNewSubPath (r.getX(), r.getBottom() - 5.0f);
        tray.lineTo (r.getX(), r.getBottom());
        tray.lineTo (r.getRight(), r.getBottom());
        tray.lineTo (r.getRight(), r.getBottom() - 5.0f);
        g.setColour (ink);
        g.strokePath (tray, juce::PathStrokeType (1.6f));
    }
    else
        return false;
    if (lit)
    {
        g.setColour (hot.withAlpha (0.45f));
        g.strokePath (p, juce::PathStrokeType (2.5f));
    }
    g.setColour (ink);
    g.fillPath (p);
    return true;
}

void ImagePainter::paintIcon (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const auto colour = e.kind == Kind::iconLit ? hot : e.kind == Kind::iconDown ? juce::Colour (0xff7a1018) : text.withAlpha (0.8f);
    const juce::String what (e.caption);
    const auto r = area.reduced (juce::jmax (2.0f, area.getWidth() * 0.18f));
    g.setColour (colour);

    if (what == "close" || what == "delete")
    {
        if (what == "delete")
            g.drawRoundedRectangle (area.reduced (1.0f), 2.0f, 1.0f);
        g.drawLine (juce::Line<float> (r.getTopLeft(), r.getBottomRight()), 1.8f);
        g.drawLine (juce::Line<float> (r.getBottomLeft(), r.getTopRight()), 1.8f);
    }
    else if (what == "add")
    {
        g.drawRoundedRectangle (area.reduced (1.0f), 2.0f, 1.0f);
        g.drawLine (r.getCentreX(), r.getY(), r.getCentreX(), r.getBottom(), 1.8f);
        g.drawLine (r.getX(), r.getCentreY(), r.getRight(), r.getCentreY(), 1.8f);
    }
    else if (what == "pencil")
    {
        juce::Path p;
        p.startNewSubPath (r.getX(), r.getBottom());
        p.lineTo (r.getX() + 1.5f, r.getBottom() - 4.0f);
        p.lineTo (r.getRight() - 2.0f, r.getY());
        p.lineTo (r.getRight(), r.getY() + 2.0f);
        p.lineTo (r.getX() + 4.0f, r.getBottom() - 1.5f);
        p.closeSubPath();
        g.fillPath (p);
    }
    else if (what == "star")
    {
        juce::Path p;
        p.addStar (area.getCentre(), 5, area.getWidth() * 0.2f, area.getWidth() * 0.47f);
        if (e.kind == Kind::iconLit)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff8a70), 0.0f, 0.0f, accent, 0.0f, area.getBottom(), false));
            g.fillPath (p);
            g.setColour (hot);
            g.strokePath (p, juce::PathStrokeType (0.8f));
        }
        else
        {
            g.setColour (juce::Colour (0xff2a1c20));
            g.fillPath (p);
            g.setColour (dimText.withAlpha (0.8f));
            g.strokePath (p, juce::PathStrokeType (0.9f));
        }
    }
    else if (what == "check")
    {
        const auto box = area.reduced (2.0f);
        g.setColour (well);
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (edge.brighter (0.4f));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
        if (e.kind == Kind::iconLit)
        {
            juce::Path tick;
            tick.startNewSubPath (box.getX() + 4.0f, box.getCentreY());
            tick.lineTo (box.getCentreX() - 1.0f, box.getBottom() - 4.0f);
            tick.lineTo (box.getRight() - 3.0f, box.getY() + 3.0f);
            g.setColour (hot);
            g.strokePath (tick, juce::PathStrokeType (2.2f));
        }
    }
    else if (what == "rotate")
    {
        juce::Path arc;
        arc.addCentredArc (area.getCentreX(), area.getCentreY(), r.getWidth() * 0.5f, r.getHeight() * 0.5f, 0.0f, -2.4f, 2.0f, true);
        g.setColour (hot);
        g.strokePath (arc, juce::PathStrokeType (1.6f));
        const auto end = arc.getCurrentPosition();
        juce::Path head;
        head.addTriangle (end.x - 3.0f, end.y - 3.0f, end.x + 3.0f, end.y - 3.0f, end.x, end.y + 2.0f);
        g.fillPath (head);
    }
}

void ImagePainter::paintNoteName (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height).reduced (2.0f);
    g.setColour (juce::Colour (0xff3a0810).withAlpha (0.9f));
    g.fillEllipse (area);
    g.setColour (hot);
    g.drawEllipse (area, 1.5f);
    caption (g, e.caption, area, juce::String (e.caption).length() > 1 ? 15.0f : 18.0f, juce::Colours::white, true);
}

void ImagePainter::paintPianoKey (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const bool white = nameHas (e, "wihte");
    const bool down = nameHas (e, "_dn");
    // Tints by key role: pitch keys blue, key switches amber, repeat keys green, octave keys violet,
    // ignored keys grey; a pressed key is tinted red, shaded where it dips under the key in front
    // and outlined and lit red along its front edge, so it reads at a glance against its
    // neighbours.
    juce::Colour tint = white ? juce::Colour (0xfff2ece4) : juce::Colour (0xff1c1a1c);
    if (nameHas (e, "Npitch"))
        tint = white ? juce::Colour (0xffbcd0f0) : juce::Colour (0xff203a6a);
    else if (nameHas (e, "_ks_"))
        tint = white ? juce::Colour (0xfff0d090) : juce::Colour (0xff6a4a10);
    else if (nameHas (e, "_rep_"))
        tint = white ? juce::Colour (0xffb8e0b0) : juce::Colour (0xff1c5020);
    else if (nameHas (e, "_4"))
        tint = white ? juce::Colour (0xffd8c0f0) : juce::Colour (0xff442866);
    else if (nameHas (e, "ignore"))
        tint = white ? juce::Colour (0xff8a8688) : juce::Colour (0xff3a3a3a);
    if (down)
        tint = tint.interpolatedWith (hot, white ? 0.5f : 0.4f).darker (0.2f);

    const auto body = white ? area.reduced (0.5f, 0.0f) : area;
    g.setGradientFill (juce::ColourGradient (tint.darker (0.15f), 0.0f, 0.0f, tint, 0.0f, area.getBottom() * 0.8f, false));
    g.fillRect (body);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRect (body, 1.0f);
    if (down)
    {
        const float shade = juce::jmin (10.0f, area.getHeight() * 0.15f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, shade, false));
        g.fillRect (body.withHeight (shade));
        g.setColour (hot);
        g.drawRect (body.reduced (1.0f, 0.0f), 1.5f);
        g.fillRect (body.withTop (body.getBottom() - 6.0f).reduced (1.0f, 0.0f));
    }
}

// ---------------------------------------------------------------------------------------------
// Lights, masks, texts and shapes

void ImagePainter::paintGlow (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String what (e.caption);
    if (what == "column")
    {
        juce::ColourGradient grad (juce::Colour (0xffff5a2a), 0.0f, 0.0f, accent, 0.0f, area.getBottom(), false);
        grad.addColour (0.3, juce::Colour (0xffffa030));
        g.setGradientFill (grad);
        for (float y = 1.0f; y < area.getBottom(); y += 4.0f)
            g.fillRect (1.0f, y, area.getWidth() - 2.0f, 3.0f);
        return;
    }
    if (what == "bar")
    {
        g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f, hot, area.getRight(), 0.0f, false));
        g.fillRoundedRectangle (area.reduced (4.0f, 8.0f), 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.fillRoundedRectangle (area.reduced (6.0f, 10.0f).withHeight (4.0f), 2.0f);
        return;
    }
    // A soft red halo; the logo light carries the word in it. The dub light flashes over the logo
    // with the output level, so it is a halo alone: a second word there would show through the logo.
    const auto c = area.getCentre();
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.7f), c.x, c.y, hot.withAlpha (0.0f), c.x + area.getWidth() * 0.5f, c.y, true));
    g.fillEllipse (area);
    if (what == "logo")
        caption (g, "GORVANTH", area.reduced (10.0f, area.getHeight() * 0.3f), area.getHeight() * 0.3f, juce::Colours::white, true);
}

void ImagePainter::paintMeter (juce::Graphics& g, const Entry& e) const
{
    // LED segments; the hot end faces away from the logo in the middle of the page.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const bool left = juce::String (e.caption) == "left";
    for (float x = 2.0f; x + 5.0f < area.getRight(); x += 7.0f)
    {
        const float t = left ? 1.0f - x / area.getWidth() : x / area.getWidth();
        const auto colour = t < 0.6f ? juce::Colour (0xffc01820) : t < 0.85f ? juce::Colour (0xffff7020) : juce::Colour (0xffffd040);
        g.setColour (colour);
        g.fillRoundedRectangle (x, 7.0f, 5.0f, area.getHeight() - 14.0f, 1.0f);
    }
}

void ImagePainter::paintMask (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String what (e.caption);
    if (what == "keyboard")
    {
        // Shade along the top of the keys, clear below.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, 14.0f, false));
        g.fillRect (area.withHeight (14.0f));
        return;
    }
    if (what == "shadow")
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, area.getBottom(), false));
        g.fillRect (area);
        return;
    }
    if (what.startsWith ("wah"))
    {
        paintWahPicture (g, e);
        return;
    }
    g.setColour (juce::Colour (0xf00a0607));
    g.fillRoundedRectangle (area, juce::jmin (4.0f, area.getHeight() * 0.3f));
    g.setColour (edge);
    g.drawRoundedRectangle (area.reduced (0.5f), juce::jmin (4.0f, area.getHeight() * 0.3f), 1.0f);
}

void ImagePainter::paintWahPicture (juce::Graphics& g, const Entry& e) const
{
    // The plate behind the WahX's Min, Max and Q knobs: tinted for its wah type, the knobs'
    // captions along its top (its layout), the type's name in the free corner left of the knobs.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String name = juce::String (e.caption).fromFirstOccurrenceOf ("wah ", false, false);
    auto tint = juce::Colour (0xff3a3a40);
    if (name.contains ("red"))
        tint = juce::Colour (0xff7a1c1c);
    else if (name.contains ("10"))
        tint = juce::Colour (0xff24406a);
    else if (name.contains ("46"))
        tint = juce::Colour (0xff5a4a20);
    else if (name.contains ("47"))
        tint = juce::Colour (0xff2f5a32);
    else if (name.contains ("fuzz"))
        tint = juce::Colour (0xff5a2f66);
    else if (name.contains ("metal"))
        tint = juce::Colour (0xff4a4f55);
    g.setGradientFill (juce::ColourGradient (tint.darker (0.2f), 0.0f, 0.0f, tint.darker (1.6f), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.025f));
    for (float y = 2.0f; y < area.getBottom(); y += 3.0f)
        g.drawHorizontalLine ((int) y, 2.0f, area.getRight() - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawLine (4.0f, 0.8f, area.getRight() - 4.0f, 0.8f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    if (gvn::resources::layoutFor (e.name) != nullptr)
        paintLayoutRows (g, e, text);
    g.setFont (font (9.0f).boldened());
    g.setColour (text.withAlpha (0.75f));
    g.drawFittedText (name.toUpperCase(), juce::Rectangle<int> (3, 13, 30, 32), juce::Justification::centred, 3, 0.6f);
}

void ImagePainter::paintText (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const bool pressed = nameHas (e, "Dn");
    caption (g, e.caption, area, area.getHeight() * 0.75f, pressed ? hot : juce::Colours::white, true);
}

void ImagePainter::paintPointer (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String what (e.caption);
    if (what == "range")
    {
        juce::Path p;
        p.addRoundedRectangle (area.getX() + 2.0f, area.getY() + 1.0f, area.getWidth() - 4.0f, area.getHeight() * 0.6f, 2.0f);
        p.addTriangle (area.getX() + 2.0f, area.getHeight() * 0.6f, area.getRight() - 2.0f, area.getHeight() * 0.6f, area.getCentreX(),
                       area.getBottom() - 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd0c8cc), 0.0f, 0.0f, juce::Colour (0xff5a5256), 0.0f, area.getBottom(), false));
        g.fillPath (p);
        g.setColour (hot);
        g.drawLine (area.getCentreX(), 4.0f, area.getCentreX(), area.getHeight() * 0.55f, 1.5f);
        return;
    }
    if (what.startsWith ("mixer"))
    {
        const bool lit = what.endsWith ("lit");
        g.setGradientFill (juce::ColourGradient (lit ? juce::Colour (0xffe04040) : juce::Colour (0xffc8c0c4), 0.0f, 0.0f,
                                                 lit ? juce::Colour (0xff701018) : juce::Colour (0xff4a4246), 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
        g.setColour (juce::Colours::black);
        g.drawLine (2.0f, area.getCentreY(), area.getRight() - 2.0f, area.getCentreY(), 1.5f);
        return;
    }
    if (what == "fret")
    {
        g.setColour (juce::Colour (0x40ffffff));
        g.fillRoundedRectangle (area.reduced (1.0f), 4.0f);
        g.setColour (hot.withAlpha (0.9f));
        g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 1.5f);
        g.fillRect (area.getCentreX() - 1.0f, 6.0f, 2.0f, area.getHeight() - 12.0f);
        return;
    }
    // A guitar pick, point down.
    const bool lit = what.endsWith ("lit");
    juce::Path pick;
    pick.startNewSubPath (area.getCentreX(), area.getBottom() - 1.0f);
    pick.quadraticTo (area.getX(), area.getHeight() * 0.45f, area.getX() + 3.0f, area.getY() + 5.0f);
    pick.quadraticTo (area.getCentreX(), area.getY() - 2.0f, area.getRight() - 3.0f, area.getY() + 5.0f);
    pick.quadraticTo (area.getRight(), area.getHeight() * 0.45f, area.getCentreX(), area.getBottom() - 1.0f);
    pick.closeSubPath();
    g.setGradientFill (juce::ColourGradient (lit ? juce::Colour (0xffff6a50) : juce::Colour (0xffb01830), area.getCentreX(), 4.0f,
                                             lit ? juce::Colour (0xffb01820) : juce::Colour (0xff500810), area.getCentreX(), area.getBottom(), false));
    g.fillPath (pick);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (pick, juce::PathStrokeType (1.0f));
}

void ImagePainter::paintStringLane (juce::Graphics& g, const Entry& e) const
{
    // "sus" is a string ringing on, "2" and "3" are the brighter states of a string just played.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String what (e.caption);
    const float strength = what == "sus" ? 0.35f : what == "2" ? 0.65f : 1.0f;
    const float c = area.getCentreY();
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.5f * strength), 0.0f, c, hot.withAlpha (0.0f), 0.0f, 0.0f, false));
    g.fillRect (area);
    g.setColour (juce::Colour (0xffffe0d0).withAlpha (0.4f + 0.6f * strength));
    g.fillRect (0.0f, c - 1.0f, area.getWidth(), 2.0f);
}
