/*
 * Paints the editor's images in code from manifest entries, which give a name, a kind, a size, a
 * number of frames and a caption. `paint` makes a clear image, sets the scale and picks a painter
 * by kind; for a film strip it runs that painter once per frame, the frames stacked from top to
 * bottom. The painters work in unscaled entry pixels and choose their look from the entry's name
 * or caption, while pages and panels also take wells and captions from shared layout rows. They
 * keep no state between calls: the member they read is the typeface, for lettering.
 */
#include "ImagePainter.h"

#include "LayoutCaptions.h"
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
// Fill of the sunken parts: knob recesses, slider grooves, number windows and text consoles. It
// differs only in case from the layout enum `Well`.
const juce::Colour well { 0xff070405 };
const juce::Colour edge { 0xff4a2a30 };
// The deeper red, used for halos behind lettering and the faded ends of rules; `hot` is the
// brighter one for lit parts, pointers and rims.
const juce::Colour accent { 0xffb0101e };
const juce::Colour hot { 0xffff3a3a };
const juce::Colour text { 0xffd8cccc };
const juce::Colour dimText { 0xff8a7478 };

constexpr float pi = juce::MathConstants<float>::pi;
// Angles count clockwise from the top, in radians, as JUCE's centred arcs do. With y pointing down
// the direction of an angle a is (sin a, -cos a), the form used for pointers and scale marks
// below. Position 0.5 gives -0.75 pi + 0.75 pi = 0, so a knob at half way points straight up.
constexpr float knobStart = -0.75f * pi;   // pointer at frame 0: 135 degrees left of top
constexpr float knobSweep = 1.5f * pi;     // 270 degrees over the whole strip

bool nameHas (const Entry& e, const char* part)
{
    // A case-sensitive match anywhere in the name, so a short part such as "_4" hits wherever it
    // occurs; callers that test several parts depend on their order.
    return juce::String (e.name).contains (part);
}

/** The playing page's switches that carry a controller tag at their top right corner. */
bool hasTagNotch (const Entry& e)
{
    // These are prefixes, not whole names: an image whose name goes on after one of them gets the
    // notch as well. The states of a switch keep one outline as long as their names share the
    // prefix.
    for (const char* name : { "/play_octaves_button", "/simple_chord_button", "/one_key_fifth_button", "/legato_mode_button",
                              "/unison_bend_button", "/glide_mode_button", "/dropA_button", "/guitar_down_picking_button",
                              "/guitar_higher_frets_button", "/guitar_doubling_button" })
        if (juce::String (e.name).startsWith (name))
            return true;
    return false;
}

/** Position 0..1 of frame `index` in a strip of `count` frames. */
float framePosition (int index, int count)
{
    // With 31 frames, index 15 gives 15 / 30 = 0.5 and index 30 gives 1. A single frame has no
    // range to divide by, so it stands at 0 instead of dividing by zero.
    return count > 1 ? (float) index / (float) (count - 1) : 0.0f;
}

/** How an effect's panel is dressed: its body colour, the colour of the words printed on it, and
    whether it is a pedal (enamelled case) or an amplifier head (a control plate in a dark frame). */
struct PanelLook
{
    const char* caption;   ///< the manifest caption of the background ("Screamer", "AMP_fixed", ...)
    // Both colours are packed as alpha, red, green, blue (0xAARRGGBB) and become a juce::Colour
    // only when a panel is painted.
    juce::uint32 body;
    juce::uint32 ink;
    bool head;
};

// lookOf searches these rows from the top for an exact, case-sensitive match, so "Amp" and
// "AMP_fixed" need a row each. A panel whose caption has no row here is painted in the editor's
// own dark red dress.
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

// Gives a pointer into the table above, or null when the caption has no row. paintPanel and
// panelTitle both branch on that null, and the place of the title follows from it, so the two have
// to ask the same question.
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
    // The match is exact here too: the strip caption is "fuzzfuzz", while the panel row above is
    // spelt "FuzzFuzz". A new cap colour needs no pointer colour beside it, because paintKnob
    // derives a dark or light pointer from the brightness of the cap.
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

// The typeface is a reference-counted handle, moved into the member; font() derives the lettering
// sizes from it.
ImagePainter::ImagePainter (juce::Typeface::Ptr face) : typeface (std::move (face)) {}

juce::Font ImagePainter::font (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

// Sets words centred on at most two lines, squeezed to no less than 0.6 of their natural width.
// The glow is the same text laid down four times in translucent red, one pixel to the left, right,
// top and bottom, before the text itself goes on top. Empty words or an empty area draw nothing,
// so callers may pass a missing caption.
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

// Returns a new image of the entry's size times `scale`, each side rounded to whole pixels: an
// entry of 100 by 40 at scale 1.5 gives 150 by 60. The image starts out fully transparent, and
// what a painter leaves alone stays so.
juce::Image ImagePainter::paint (const Entry& e, float scale) const
{
    // The software image type keeps the pixels in ordinary memory, so painting does not depend on
    // a native image format or an open window.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) e.width * scale), juce::roundToInt ((float) e.height * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    // The painters go on using entry pixels and the transform enlarges what they draw. Curves and
    // letters are therefore drawn at the final resolution, not stretched from a small picture.
    if (scale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (scale));
    // A frame count below 1 is taken as 1, so the loop below runs at least once.
    const int frames = juce::jmax (1, e.frames);
    const float fw = (float) e.width;
    const float fh = (float) e.frameHeight();

    // Hands the painter the rectangle and the index of each frame in turn. With frames 40 pixels
    // high, frame 2 is the strip from y 80 to 120.
    auto eachFrame = [&] (auto&& draw) {
        for (int i = 0; i < frames; ++i)
        {
            // The saved state takes back the clip at the end of each pass. Without it the clips
            // would add up, and from the second frame on nothing would be left to draw in. The
            // clip itself keeps shadows and glows from spilling into the next frame.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, i * e.frameHeight(), e.width, e.frameHeight());
            draw (juce::Rectangle<float> (0.0f, (float) i * fh, fw, fh), i);
        }
    };

    // There is no default case, so a compiler that checks enum switches can point at a new Kind
    // that has no painter yet.
    switch (e.kind)
    {
        case Kind::page: paintPage (g, e); break;
        case Kind::panel: paintPanel (g, e); break;
        case Kind::knob: eachFrame ([&] (auto r, int i) { paintKnob (g, r, framePosition (i, frames), e); }); break;
        case Kind::knobLight: eachFrame ([&] (auto r, int i) { paintKnobLight (g, r, framePosition (i, frames)); }); break;
        case Kind::wheel: eachFrame ([&] (auto r, int i) { paintWheel (g, r, framePosition (i, frames)); }); break;
        case Kind::pedal: eachFrame ([&] (auto r, int i) { paintPedal (g, r, framePosition (i, frames), e); }); break;
        case Kind::whammy: eachFrame ([&] (auto r, int i) { paintWhammy (g, r, framePosition (i, frames)); }); break;
        // Selectors and number strips move in whole steps, so they receive the frame index, or the
        // number the manifest gives for it, where the other strips receive a position from 0 to 1.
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
        // Nothing to draw for these kinds; the returned image stays transparent.
        case Kind::fontPiece:
        case Kind::data: break;
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void ImagePainter::paintPage (juce::Graphics& g, const Entry& e) const
{
    // The ground, its texture and the border come first, then one of three endings: layout rows,
    // the art of a prompt window, or a heading band. The first two return, so a page with a layout
    // never gets the band.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, area.getBottom(), false));
    g.fillRect (area);
    // A faint brushed texture: fixed diagonal lines, no randomness.
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    // The lines rise to the right at 45 degrees, so the first must start one page height left of
    // the edge for the texture to reach the top left corner. On a page 300 high it runs from
    // (-300, 300) to (0, 0).
    for (float x = -area.getHeight(); x < area.getWidth(); x += 7.0f)
        g.drawLine (x, area.getBottom(), x + area.getHeight(), 0.0f, 1.0f);
    g.setColour (edge);
    g.drawRect (area, 2.0f);

    const juce::String name (e.name);
    // The body goes down before the layout rows, so that the wells and captions of the controls
    // lie on top of it.
    if (name == "/bg.png")
        paintGuitarBody (g);
    if (gvn::resources::layoutFor (e.name) != nullptr)
    {
        paintLayoutRows (g, e, text);
        return;
    }
    if (name == "/about_page.png" || name == "/midi learn.png" || name == "/loading_wait_window.png"
        || name == "/loading_sample_name_window.png" || name == "/prepare_bg.png")
    {
        paintPrompt (g, e);
        return;
    }
    // Windows and pages without a layout: a heading band with the caption.
    const float band = juce::jlimit (16.0f, 36.0f, area.getHeight() * 0.12f);
    // The band takes 12 percent of the page's height, held between 16 and 36 pixels: a page 100
    // high gets 16 instead of 12, one 250 high gets 30, and one 600 high gets 36 instead of 72.
    g.setColour (well.withAlpha (0.6f));
    g.fillRect (area.withHeight (band).reduced (2.0f, 2.0f));
    g.setColour (accent);
    g.fillRect (area.withY (band).withHeight (2.0f).reduced (2.0f, 0.0f));
    caption (g, juce::String (e.caption).toUpperCase(), area.withHeight (band), band * 0.6f, text, true);
    // Only pages more than 200 pixels high get an inner panel under the heading. It begins 22
    // pixels below the band: 10 trimmed and 12 from the inset.
    if (e.height > 200)
    {
        g.setColour (well.withAlpha (0.35f));
        g.fillRoundedRectangle (area.withTrimmedTop (band + 10.0f).reduced (12.0f), 6.0f);
    }
}

void ImagePainter::paintGuitarBody (juce::Graphics& g) const
{
    // The solid body the neck runs into, behind the guitar's own controls on the right of the
    // playing page: cherry burst under clear lacquer with a cream binding, a chrome control plate
    // under the tone and volume knobs and the tremolo's bridge plate under the whammy bar's socket.
    juce::Path outline;
    // The outline is in the playing page's own pixels and runs clockwise from the neck joint,
    // closing along the straight edge at x 737 between y 294 and y 226. Each curve starts where
    // the one before it ended. When an end point moves, the control points on both sides of it
    // have to move along, or the edge shows a kink.
    outline.startNewSubPath (737.0f, 226.0f);                                   // the neck joint
    outline.cubicTo (770.0f, 226.0f, 800.0f, 218.0f, 816.0f, 196.0f);            // upper horn
    outline.cubicTo (824.0f, 184.0f, 840.0f, 178.0f, 862.0f, 176.0f);
    outline.cubicTo (900.0f, 174.0f, 930.0f, 158.0f, 975.0f, 156.0f);
    outline.cubicTo (1030.0f, 154.0f, 1056.0f, 196.0f, 1052.0f, 250.0f);         // upper bout
    outline.cubicTo (1048.0f, 300.0f, 1028.0f, 330.0f, 1034.0f, 370.0f);         // waist
    outline.cubicTo (1040.0f, 420.0f, 1000.0f, 468.0f, 930.0f, 466.0f);          // lower bout
    outline.cubicTo (880.0f, 465.0f, 846.0f, 452.0f, 828.0f, 420.0f);
    outline.cubicTo (814.0f, 396.0f, 796.0f, 360.0f, 776.0f, 330.0f);            // lower horn
    outline.cubicTo (766.0f, 314.0f, 752.0f, 296.0f, 737.0f, 294.0f);
    outline.closeSubPath();

    // Six strokes, from 15 down to 2.5 pixels wide, each 6 percent black. Close to the outline
    // they all overlap and add up to about 31 percent (1 - 0.94 to the sixth power); further out
    // fewer of them reach, so the shadow fades. The inner half disappears under the body painted
    // next.
    for (int i = 6; i >= 1; --i)   // a soft shadow on the panel
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.strokePath (outline, juce::PathStrokeType ((float) i * 2.5f), juce::AffineTransform::translation (2.0f, 4.0f));
    }
    // A radial gradient: the first point is its centre and the second only sets the radius, about
    // 195 pixels here (125 across and 150 up). The two added stops keep the middle red for longer
    // before it darkens towards the rim.
    juce::ColourGradient burst (juce::Colour (0xffb8421e), 935.0f, 330.0f, juce::Colour (0xff1c0604), 1060.0f, 180.0f, true);
    burst.addColour (0.35, juce::Colour (0xff9a2414));
    burst.addColour (0.7, juce::Colour (0xff4a0c0a));
    g.setGradientFill (burst);
    g.fillPath (outline);
    // Lacquer: a broad soft highlight along the upper bout.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.13f), 900.0f, 190.0f, juce::Colours::transparentWhite,
                                             930.0f, 260.0f, false));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xffe4d8bc).withAlpha (0.85f));
    g.strokePath (outline, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (outline, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, 1.5f));

    // Paints a shadow, a diagonal metal gradient and an outline. The box comes separately because
    // the gradient runs between the corners of a rectangle, while the plate may be a turned shape;
    // that caller passes the shape's bounds.
    auto chromePlate = [&g] (juce::Path plate, juce::Rectangle<float> box) {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillPath (plate, juce::AffineTransform::translation (1.5f, 3.0f));
        juce::ColourGradient chrome (juce::Colour (0xffc8c4c0), box.getX(), box.getY(), juce::Colour (0xff3a3634), box.getRight(),
                                     box.getBottom(), false);
        chrome.addColour (0.5, juce::Colour (0xff86807c));
        g.setGradientFill (chrome);
        g.fillPath (plate);
        g.setColour (juce::Colour (0xff2a2426));
        g.strokePath (plate, juce::PathStrokeType (1.0f));
    };
    auto screw = [&g] (juce::Point<float> at) {
        const auto head = juce::Rectangle<float> (5.0f, 5.0f).withCentre (at);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0ece8), head.getX(), head.getY(), juce::Colour (0xff4a4644),
                                                 head.getRight(), head.getBottom(), false));
        g.fillEllipse (head);
        g.setColour (juce::Colour (0xff2a2426));
        g.drawLine (head.getX() + 1.0f, head.getCentreY() + 1.0f, head.getRight() - 1.0f, head.getCentreY() - 1.0f, 0.8f);
    };

    // Control plate along the tone and volume knobs.
    {
        // The plate is built level, with the tone knob at the origin and the volume knob on the x
        // axis, and then turned and moved into place. The knobs lie 68 across and 31 down from
        // each other, so 74.7 apart at 24.5 degrees. The plate reaches 31 pixels past both
        // centres, which makes it about 136.7 long.
        const juce::Point<float> tone (888.0f, 355.0f), vol (956.0f, 386.0f);
        juce::Path plate;
        plate.addRoundedRectangle (-31.0f, -29.0f, tone.getDistanceFrom (vol) + 62.0f, 58.0f, 29.0f);
        plate.applyTransform (juce::AffineTransform::rotation (std::atan2 (vol.y - tone.y, vol.x - tone.x)).translated (tone));
        chromePlate (plate, plate.getBounds());
        // Going 0.36 of the knob distance beyond a centre is about 27 pixels, so a screw of radius
        // 2.5 still lies within the 31 pixels that the plate overhangs.
        screw (tone + (tone - vol) * 0.36f);
        screw (vol + (vol - tone) * 0.36f);
    }
    // The tremolo's bridge plate, where the whammy bar screws in.
    {
        const auto box = juce::Rectangle<float> (905.0f, 285.0f, 60.0f, 28.0f);
        juce::Path plate;
        plate.addRoundedRectangle (box, 5.0f);
        chromePlate (plate, box);
        // The screws sit at x 914, 924 and 934, towards the left end of a plate that runs from 905
        // to 965; its right end stays bare.
        for (int i = 0; i < 3; ++i)
            screw ({ box.getX() + 9.0f + 10.0f * (float) i, box.getCentreY() });
    }
    // The pickup switch's plate.
    {
        const auto box = juce::Rectangle<float> (971.0f, 308.0f, 25.0f, 34.0f);
        juce::Path plate;
        plate.addRoundedRectangle (box, 6.0f);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillPath (plate, juce::AffineTransform::translation (1.0f, 2.0f));
        g.setColour (juce::Colour (0xff141010));
        g.fillPath (plate);
        g.setColour (juce::Colour (0xffe4d8bc).withAlpha (0.5f));
        g.strokePath (plate, juce::PathStrokeType (1.0f));
    }
}

// Draws the five windows that paintPage names. Four branches return when their picture is done,
// and "/prepare_bg.png" is what remains at the end, so another name added to paintPage's test
// would get that backdrop unless it had a branch of its own here.
void ImagePainter::paintPrompt (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String name (e.name);
    // The shadow lies two pixels lower than the panel, so a caller has to leave a little room at
    // the bottom. The light line starts and ends where the rounded corners do, and the rim is
    // drawn half a pixel inwards so that its one-pixel stroke stays inside the rectangle.
    auto bevelPanel = [&] (juce::Rectangle<float> r, float corner) {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (r.translated (0.0f, 2.0f), corner);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e171b), 0.0f, r.getY(), juce::Colour (0xff120809), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawLine (r.getX() + corner, r.getY() + 1.0f, r.getRight() - corner, r.getY() + 1.0f, 1.0f);
        g.setColour (edge.brighter (0.3f));
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    };
    auto redRule = [&] (float y, float x0, float x1) {
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.0f), x0, y, accent.withAlpha (0.0f), x1, y, false));
        juce::ColourGradient rule (accent.withAlpha (0.0f), x0, y, accent.withAlpha (0.0f), x1, y, false);
        // The end stops are fully clear, so with this one in the middle the rule is brightest at
        // its centre and fades to nothing at x0 and x1.
        rule.addColour (0.5, hot.withAlpha (0.9f));
        g.setGradientFill (rule);
        g.fillRect (x0, y, x1 - x0, 1.5f);
    };

    if (name == "/about_page.png")
    {
        // The words (name, version, credits) are drawn over this by the page itself, in the
        // display font, so they stay sharp at every scale.
        bevelPanel (area.reduced (1.0f), 10.0f);
        // The fan gets the same rectangle and corner radius as the panel, so its strings are
        // clipped to the rounded shape. It comes before the text box, whose translucent fill then
        // dims the strings behind the words.
        paintStringFan (g, area.reduced (1.0f), 10.0f);
        g.setColour (well.withAlpha (0.55f));
        g.fillRoundedRectangle (juce::Rectangle<float> (28.0f, 112.0f, area.getWidth() - 56.0f, 160.0f), 6.0f);
        g.setColour (edge);
        g.drawRoundedRectangle (juce::Rectangle<float> (28.0f, 112.0f, area.getWidth() - 56.0f, 160.0f), 6.0f, 1.0f);
        // The box for the words runs from y 112 to 272; the rules keep 12 pixels clear of it, at
        // 100 above and 284 below.
        redRule (100.0f, 40.0f, area.getRight() - 40.0f);
        redRule (284.0f, 40.0f, area.getRight() - 40.0f);
        // The two emblems mirror each other: one starts 36 pixels from the left edge, the other
        // ends 36 pixels before the right.
        paintEmblem (g, juce::Rectangle<float> (36.0f, 24.0f, 64.0f, 64.0f));
        paintEmblem (g, juce::Rectangle<float> (area.getRight() - 100.0f, 24.0f, 64.0f, 64.0f));
        return;
    }
    if (name == "/midi learn.png")
    {
        // A controller with a knob being turned, on its cable; the instruction is drawn over it
        // live.
        bevelPanel (area.reduced (1.0f), 10.0f);
        redRule (44.0f, 24.0f, area.getRight() - 24.0f);
        const auto box = juce::Rectangle<float> (83.0f, 58.0f, 180.0f, 74.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (box.translated (2.0f, 4.0f), 6.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3638), 0.0f, box.getY(), juce::Colour (0xff151314), 0.0f, box.getBottom(), false));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (juce::Colour (0xff6a6466));
        g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
        // Four knobs, the second one turning (motion arcs), and three faders.
        for (int i = 0; i < 4; ++i)
        {
            // The knobs are 22 wide and 26 apart, which leaves 4 pixels between neighbours.
            const auto k = juce::Rectangle<float> (22.0f, 22.0f).withCentre ({ box.getX() + 22.0f + 26.0f * (float) i, box.getY() + 24.0f });
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillEllipse (k.translated (0.5f, 1.5f));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5456), 0.0f, k.getY(), juce::Colour (0xff0e0c0c), 0.0f, k.getBottom(), false));
            g.fillEllipse (k);
            // The second knob stands at 0.75 of its sweep, which is -135 + 202.5 = 67.5 degrees.
            // The others stand at 0.2, 0.56 and 0.74, so that the row does not look lined up.
            const float a = knobStart + knobSweep * (i == 1 ? 0.75f : 0.2f + 0.18f * (float) i);
            g.setColour (i == 1 ? hot : juce::Colour (0xffe8e0e0));
            g.drawLine (juce::Line<float> (k.getCentre(), k.getCentre() + juce::Point<float> (std::sin (a), -std::cos (a)) * 9.0f), 2.0f);
            if (i == 1)
            {
                // The arc has radius 16 around a knob of radius 11 and runs clockwise from -0.6 to
                // 1.6 radians. Its current position afterwards is the clockwise end, which is
                // where the arrowhead belongs.
                juce::Path arc;
                arc.addCentredArc (k.getCentreX(), k.getCentreY(), 16.0f, 16.0f, 0.0f, -0.6f, 1.6f, true);
                g.setColour (hot.withAlpha (0.9f));
                g.strokePath (arc, juce::PathStrokeType (1.6f));
                const auto end = arc.getCurrentPosition();
                juce::Path head;
                head.addTriangle (end.x + 3.5f, end.y - 3.0f, end.x - 3.0f, end.y + 3.5f, end.x + 3.0f, end.y + 4.0f);
                g.fillPath (head);
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            const float x = box.getX() + 125.0f + 18.0f * (float) i;
            g.setColour (juce::Colour (0xff050404));
            g.fillRoundedRectangle (x - 1.5f, box.getY() + 10.0f, 3.0f, 54.0f, 1.5f);
            // The term (i * 2) % 3 gives 0, 2 and 1, so the fader caps start 18, 42 and 30 pixels
            // below the top of the box.
            const float y = box.getY() + 18.0f + 12.0f * (float) ((i * 2) % 3);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d2d0), 0.0f, y, juce::Colour (0xff6a6466), 0.0f, y + 10.0f, false));
            g.fillRoundedRectangle (x - 6.0f, y, 12.0f, 10.0f, 2.0f);
            g.setColour (juce::Colours::black);
            g.drawLine (x - 5.0f, y + 5.0f, x + 5.0f, y + 5.0f, 1.0f);
        }
        juce::Path cable;
        cable.startNewSubPath (box.getRight() - 10.0f, box.getBottom());
        cable.cubicTo (box.getRight() + 10.0f, box.getBottom() + 30.0f, box.getRight() + 40.0f, box.getY(), area.getRight() - 6.0f, box.getY() + 6.0f);
        g.setColour (juce::Colour (0xff0a0808));
        g.strokePath (cable, juce::PathStrokeType (3.0f));
        redRule (area.getBottom() - 46.0f, 24.0f, area.getRight() - 24.0f);
        return;
    }
    if (name == "/loading_wait_window.png")
    {
        bevelPanel (area.reduced (1.0f), 8.0f);
        // The words are set over it by the loading page.
        paintEmblem (g, juce::Rectangle<float> (12.0f, 11.0f, 56.0f, 56.0f));
        return;
    }
    if (name == "/loading_sample_name_window.png")
    {
        // The loader's lines are written over this from the top left; a console with faint rows.
        bevelPanel (area.reduced (0.5f), 6.0f);
        // The 14 pixels taken off the bottom leave a strip under the console for the small line of
        // text drawn last.
        const auto console = area.reduced (2.0f, 4.0f).withTrimmedBottom (14.0f);
        g.setColour (juce::Colour (0xff080405));
        g.fillRoundedRectangle (console, 4.0f);
        // Rows are 13 pixels high and the step is 26, so every second row is tinted: 23 to 36,
        // then 49 to 62. The loop stops short of the console's bottom edge.
        for (float y = 8.0f + 13.0f; y < console.getBottom() - 2.0f; y += 26.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.025f));
            g.fillRect (console.getX() + 2.0f, y + 2.0f, console.getWidth() - 4.0f, 13.0f);
        }
        g.setFont (font (10.0f));
        g.setColour (dimText);
        g.drawText ("sample sets being read", juce::Rectangle<float> (8.0f, area.getBottom() - 15.0f, area.getWidth() - 16.0f, 12.0f),
                    juce::Justification::centredRight, false);
        return;
    }
    // "/prepare_bg.png": the backdrop of the loading page (bar at y 102, the wait window at the
    // left from y 150, the loader's lines at the right): the product's name over the bar and
    // a guitar's strings fanning out below the wait window.
    paintStringFan (g, juce::Rectangle<float> (40.0f, 250.0f, 500.0f, 300.0f), 0.0f);
    // The emblem, the name and the line below it share one centre at x 296: 236 plus half of 120,
    // and 150 plus half of 292. Moving one of them means moving the others.
    paintEmblem (g, juce::Rectangle<float> (236.0f, 268.0f, 120.0f, 120.0f));
    paintWordmark (g, juce::Rectangle<float> (150.0f, 398.0f, 292.0f, 46.0f));
    g.setFont (font (13.0f));
    g.setColour (text);
    g.drawText ("seven-string electric guitar", juce::Rectangle<float> (150.0f, 446.0f, 292.0f, 18.0f), juce::Justification::centred, false);
    paintWordmark (g, juce::Rectangle<float> (392.0f, 30.0f, 291.0f, 44.0f));
    redRule (84.0f, 207.0f, 860.0f);
}

// Draws the strings clipped to `r` with rounded corners; a corner of 0 clips to the plain
// rectangle. The saved state gives the caller its own clip back on return.
void ImagePainter::paintStringFan (juce::Graphics& g, juce::Rectangle<float> r, float corner) const
{
    // Seven faint strings running in from the lower left, as on a headstock.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (r, corner);
    g.reduceClipRegion (clip);
    for (int i = 0; i < 7; ++i)
    {
        // t runs from 0 for the top string to 1 for the bottom one. The strings begin 8 pixels
        // apart at the left and end 20 apart at the right, which opens the fan. The width falls
        // from 2.3 to 0.8 pixels while the opacity rises from 0.05 to 0.08, so the thin strings do
        // not get lost.
        const float t = (float) i / 6.0f;
        g.setColour (juce::Colour (0xffe0c8c0).withAlpha (0.05f + 0.03f * t));
        g.drawLine (r.getX() - 20.0f, r.getBottom() - 30.0f + 8.0f * (float) i, r.getRight() + 20.0f, r.getBottom() - 150.0f + 20.0f * (float) i,
                    0.8f + 0.25f * (6.0f - (float) i));
    }
}

// The pick is laid out in fractions of `r`, so the same mark serves the 40-pixel logo and the
// 120-pixel backdrop.
void ImagePainter::paintEmblem (juce::Graphics& g, juce::Rectangle<float> r) const
{
    // The maker's mark: a guitar pick in red enamel with a chrome rim and a seven for the strings.
    juce::Path pick;
    const float w = r.getWidth(), h = r.getHeight();
    // The outline starts at the point, goes up the left side, over the top and down the right. The
    // right half mirrors the left, so a change to one of the outer curves needs its counterpart in
    // the other.
    pick.startNewSubPath (r.getCentreX(), r.getBottom() - h * 0.02f);
    pick.cubicTo (r.getX() + w * 0.25f, r.getY() + h * 0.72f, r.getX(), r.getY() + h * 0.35f, r.getX() + w * 0.08f, r.getY() + h * 0.14f);
    pick.cubicTo (r.getX() + w * 0.2f, r.getY() - h * 0.04f, r.getRight() - w * 0.2f, r.getY() - h * 0.04f, r.getRight() - w * 0.08f,
                  r.getY() + h * 0.14f);
    pick.cubicTo (r.getRight(), r.getY() + h * 0.35f, r.getRight() - w * 0.25f, r.getY() + h * 0.72f, r.getCentreX(), r.getBottom() - h * 0.02f);
    pick.closeSubPath();
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillPath (pick, juce::AffineTransform::translation (w * 0.02f, h * 0.05f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff5a48), r.getCentreX(), r.getY() + h * 0.25f, juce::Colour (0xff5a0610),
                                             r.getRight(), r.getBottom(), true));
    g.fillPath (pick);
    // One gradient is used twice, for the rim and for the figure, so both look lit from the same
    // top left corner.
    juce::ColourGradient rim (juce::Colour (0xfff4f0ec), r.getX(), r.getY(), juce::Colour (0xff6a6462), r.getRight(), r.getBottom(), false);
    g.setGradientFill (rim);
    // The rim grows with the mark but is never thinner than 1.2 pixels: 120 wide gives 4.2, 40
    // wide gives 1.4, and the floor takes over below about 34.
    g.strokePath (pick, juce::PathStrokeType (juce::jmax (1.2f, w * 0.035f)));
    juce::GlyphArrangement seven;
    seven.addFittedText (font (h * 0.55f), "7", r.getX(), r.getY() + h * 0.04f, w, h * 0.62f, juce::Justification::centred, 1);
    // As a path the figure can be filled twice from one outline, shifted down for the shadow and
    // in place with the rim's gradient.
    juce::Path glyph;
    seven.createPath (glyph);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (glyph, juce::AffineTransform::translation (0.0f, h * 0.02f));
    g.setGradientFill (rim);
    g.fillPath (glyph);
}

void ImagePainter::paintWordmark (juce::Graphics& g, juce::Rectangle<float> r) const
{
    // The name in wide chrome capitals with a dark edge.
    juce::GlyphArrangement word;
    // The letters take 78 percent of the box's height and get extra spacing. The fitted text then
    // has a single line to use, so a narrow box squeezes the word and does not wrap it.
    auto f = font (r.getHeight() * 0.78f);
    f.setExtraKerningFactor (0.12f);
    word.addFittedText (f, "GORVANTH", r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::Justification::centred, 1);
    juce::Path glyphs;
    word.createPath (glyphs);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (glyphs, juce::AffineTransform::translation (0.0f, 2.0f));
    // The two stops at 0.48 and 0.52 lie close together, so light turns to dark almost at once,
    // like a horizon mirrored in chrome. In a box 46 high the gradient is 34.5 pixels long and
    // that step takes about 1.4 of them.
    juce::ColourGradient chrome (juce::Colour (0xffffffff), 0.0f, r.getY() + r.getHeight() * 0.15f, juce::Colour (0xff8a8284), 0.0f,
                                 r.getBottom() - r.getHeight() * 0.1f, false);
    chrome.addColour (0.48, juce::Colour (0xffd8d2d2));
    chrome.addColour (0.52, juce::Colour (0xff9a9294));
    g.setGradientFill (chrome);
    g.fillPath (glyphs);
    g.setColour (juce::Colour (0xff2a0a0e));
    // The edge is stroked after the fill because half its width lies inside the letters and would
    // otherwise be covered.
    g.strokePath (glyphs, juce::PathStrokeType (0.8f));
}

// Paints an effect panel in one of two ways, as lookOf decides: without a look it is the editor's
// dark red panel with a small heading; with one it takes the body and ink colours of a pedal or an
// amplifier head. In both, the body comes first, then the wells and captions of the layout, then
// the name. panelTitle supplies the place and size of the name.
void ImagePainter::paintPanel (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const auto* look = lookOf (e);
    const auto* layout = gvn::resources::layoutFor (e.name);
    // A title in the layout wins over the caption unless it is empty. Its first character is read
    // without a null test, so a layout has to point its title at some text, if only an empty one.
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
        const auto spot = panelTitle (e);
        g.setFont (font (spot.size));
        // The red copy, shifted by a pixel to the right and half a pixel down, goes under the
        // light one and shows as a thin edge.
        g.setColour (accent.withAlpha (0.6f));
        g.drawText (title.toUpperCase(), spot.area.translated (1.0f, 0.5f), juce::Justification::centredLeft, false);
        g.setColour (text.withAlpha (0.9f));
        g.drawText (title.toUpperCase(), spot.area, juce::Justification::centredLeft, false);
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
        // panelTitle repeats this inset to place the name. The two have to change together, or the
        // name no longer lines up with the plate.
        plate = area.reduced (5.0f, 4.0f);
        g.setColour (juce::Colour (0xffb8b0a0).withAlpha (0.7f));
        g.drawRoundedRectangle (plate.expanded (1.5f), 4.0f, 1.0f);
    }
    // The enamel (pedals) or the control plate (heads): lit from above, brushed.
    g.setGradientFill (juce::ColourGradient (body.brighter (0.25f), 0.0f, plate.getY(), body.darker (0.35f), 0.0f,
                                             plate.getBottom(), false));
    g.fillRoundedRectangle (plate, look->head ? 3.0f : 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    // The brushed lines keep 2 pixels away from the plate's sides, clear of its rim.
    for (float y = plate.getY() + 1.0f; y < plate.getBottom(); y += 3.0f)
        g.drawHorizontalLine ((int) y, plate.getX() + 2.0f, plate.getRight() - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine (plate.getX() + 6.0f, plate.getY() + 0.8f, plate.getRight() - 6.0f, plate.getY() + 0.8f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (plate.reduced (0.5f), look->head ? 3.0f : 7.0f, 1.0f);
    // Heads already have a frame and piping, so only pedals get screws, in a darker shade of their
    // own enamel.
    if (! look->head)
        screws (g, area.reduced (1.0f), body.darker (0.6f));

    if (layout != nullptr)
        paintLayoutRows (g, e, ink);

    // The name, as big as the widest free band across the panel allows, on the left.
    const auto spot = panelTitle (e);
    const float size = spot.size;
    const auto nameArea = spot.area;
    g.setFont (font (size).boldened());
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The name stays on one line and may be squeezed to 0.7 of its width, so a long one keeps to
    // its band. The dark copy one pixel down and right goes under it.
    g.drawFittedText (title.toUpperCase(), nameArea.translated (1.0f, 1.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    g.setColour (ink);
    g.drawFittedText (title.toUpperCase(), nameArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
}

// Works out where the name goes, the plate it stands on and its letter height, and draws nothing.
// It makes the same choices as paintPanel, from the look to the inset of a head, so that what it
// returns matches the painted panel.
ImagePainter::PanelTitle ImagePainter::panelTitle (const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const auto* look = lookOf (e);
    if (look == nullptr)   // the editor's own panels: a small heading in the top left corner
        return { juce::Rectangle<float> (10.0f, 4.0f, 160.0f, 13.0f), area, 11.0f };
    const auto plate = look->head ? area.reduced (5.0f, 4.0f) : area;
    // The name, as big as the tallest free band across the panel allows, kept 6 pixels inside
    // the plate's edge (its frame, piping or screws) and within the band.
    const auto band = freeBand (e, gvn::resources::layoutFor (e.name), plate.reduced (6.0f, 6.0f));
    // The letters take 0.8 of the band's height, held between 10 and 34. A band 30 high gives size
    // 24 and a name area of 27.6; a band 60 high would give 48, is held at 34, and gets an area of
    // 39.1 centred in the band.
    const float size = juce::jlimit (10.0f, 34.0f, juce::jmin (band.getHeight() * 0.8f, band.getHeight() / 1.15f));
    const auto nameArea = band.withSizeKeepingCentre (band.getWidth(), juce::jmin (band.getHeight(), size * 1.15f)).withTrimmedLeft (8.0f);
    return { nameArea, plate, size };
}

// Puts a slotted screw 6 pixels from the right and bottom edges of the area. The left and top
// positions are the plain number 6, not measured from the area, so the area has to begin at or
// near the origin.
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
    // Starts at the right edge, so a panel without a layout or without rows counts as having no
    // control in the way.
    float firstControlX = within.getRight();
    if (layout != nullptr)
        for (const auto& row : layout->rows)
        {
            // A caption takes rows of its own. A control 40 high at y 50 with its caption above
            // blocks rows 33 to 89 (13 + 40 / 10 = 17 more at the top); with the caption below it
            // blocks 50 to 102.
            int top = row.y, bottom = row.y + row.height;
            if (row.place == CaptionPlace::above)
                top -= 13 + row.height / 10;
            if (row.place == CaptionPlace::below)
                bottom += 13;
            // Rows above the image or past the end of the list are cut off here, so a control that
            // reaches beyond the plate cannot write outside `used`.
            for (int y = juce::jmax (0, top); y < juce::jmin ((int) used.size(), bottom); ++y)
                used[(size_t) y] = true;
            firstControlX = juce::jmin (firstControlX, (float) row.x);
        }
    int bestTop = (int) within.getY(), bestHeight = 0;
    // Looks for the longest run of unused rows. On a plate whose inside runs from y 6 to 114, with
    // rows 33 to 89 blocked, the runs are 27 and 24 rows long and the upper one wins.
    for (int y = (int) within.getY(); y < (int) within.getBottom();)
    {
        if (used[(size_t) y]) { ++y; continue; }
        int end = y;
        // `used` has one entry more than the bottom row's number, so an index below the bottom
        // stays inside it.
        while (end < (int) within.getBottom() && ! used[(size_t) end])
            ++end;
        // Only a longer run replaces the best one, so of two equal bands the upper is kept.
        if (end - y > bestHeight)
        {
            bestTop = y;
            bestHeight = end - y;
        }
        y = end;
    }
    // A band lower than 14 rows is too flat for a name. A usable one gives up the right 40 percent
    // of its width; otherwise the name goes into a strip 16 high in the top left corner, as wide
    // as the first control allows but at least 110 pixels.
    if (bestHeight >= 14)
        return { within.getX(), (float) bestTop, within.getWidth() * 0.6f, (float) bestHeight };
    // No band across: the corner left of the first control, above the middle.
    return { within.getX(), within.getY(), juce::jmax (110.0f, firstControlX - within.getX() - 20.0f), 16.0f };
}

// Paints the well of each layout row and, unless the captions are live, its caption. The entry
// must have a layout: the result of layoutFor is used without a null test, so callers check it
// first. `ink` colours the knob scales and the captions, which lets them suit the panel they stand
// on.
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
                // Neighbouring knobs share the space between them: their rings never meet.
                const auto ring = gvn::resources::knobRingOf (*layout, row);
                // knobRingOf takes the whole layout as well as the row, since the ring's size
                // depends on the neighbours. `recess` is the radius of the dark hollow and `outer`
                // is where the scale marks end.
                const juce::Point<float> c (ring.cx, ring.cy);
                const float recess = ring.recess, tickOut = ring.outer;
                g.setColour (well.withAlpha (0.8f));
                g.fillEllipse (r.withSizeKeepingCentre (recess * 2.0f, recess * 2.0f));
                g.setColour (juce::Colours::white.withAlpha (0.06f));
                g.drawEllipse (r.withSizeKeepingCentre (recess * 2.0f, recess * 2.0f).translated (0.0f, 0.5f), 1.0f);
                g.setColour (ink.withAlpha (0.8f));
                // Eleven marks, 27 degrees apart, from -135 to +135 degrees. They use the start
                // and sweep of the knob strips, so the first mark, the sixth (straight up) and the
                // last meet the pointer at positions 0, 0.5 and 1.
                for (int tick = 0; tick <= 10; ++tick)
                {
                    const float a = knobStart + knobSweep * (float) tick / 10.0f;
                    const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
                    g.drawLine (juce::Line<float> (c + dir * (recess + 0.8f), c + dir * tickOut), 1.0f);
                }
                break;
            }
            case Well::slot:
            {
                // The shape of the control decides the direction, and a square one counts as
                // horizontal. A slot of 20 by 100 gets a groove of 4 by 96, one of 100 by 20 a
                // groove of 94 by 4.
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
                // The nut and the fret width come from shared layout constants and not from this
                // row, so the picture has to follow them if it is to agree with the markers placed
                // by the same numbers.
                const float nut = (float) neckNutX, fretWidth = (float) neckFretWidth;
                g.setColour (juce::Colour (0xffd8d0c0).withAlpha (0.85f));
                g.fillRect (nut - 2.0f, r.getY(), 4.0f, r.getHeight());
                for (int fret = 1; fret <= neckFrets; ++fret)
                {
                    const float wire = nut + fretWidth * (float) fret;
                    g.setColour (juce::Colour (0xffa8a0a0).withAlpha (0.55f));
                    g.fillRect (wire - 1.0f, r.getY(), 2.0f, r.getHeight());
                    // The wire closes its fret on the right, so the middle of the fret lies half a
                    // fret width before it. With the nut at 100 and frets 30 wide, the wire of
                    // fret 3 is at 190 and its dot at 175.
                    const float centre = wire - fretWidth * 0.5f;
                    g.setColour (juce::Colour (0xffd8d0c8).withAlpha (0.35f));
                    if (fret == 3 || fret == 5 || fret == 7 || fret == 9 || fret == 15 || fret == 17 || fret == 19 || fret == 21)
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getCentreY() }));
                    else if (fret == 12 || fret == 24)
                    {
                        // The octave frets carry two dots, at 30 and 70 percent of the neck's
                        // height.
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getY() + r.getHeight() * 0.3f }));
                        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ centre, r.getY() + r.getHeight() * 0.7f }));
                    }
                }
                g.setColour (edge);
                g.drawRect (r, 1.0f);
                break;
            }
        }

        // With live captions the words are left out of the image and only the wells are baked in.
        // freeBand does not look at this flag, so the space for the captions stays reserved in
        // either case.
        if (! layout->liveCaptions)
            gvn::resources::paintCaption (g, row, font (10.0f), ink);
    }
}

// ---------------------------------------------------------------------------------------------
// Film strips

void ImagePainter::paintKnob (juce::Graphics& g, juce::Rectangle<float> frame, float position, const Entry& e) const
{
    // The playing page's knobs sit close together and carry controller tags at their corners: their
    // caps leave the frame's edge free (the scale and the light ring go there).
    const bool guitar = nameHas (e, "guitar_knob");
    // The inset is a share of the frame's width on each side: 12 percent for the guitar's knobs,
    // 15 for the other page knobs and 8 for the rest. In a frame 50 pixels wide the caps are 38,
    // 35 and 42 across. The guitar test comes first because such a knob also counts as a page
    // knob.
    const bool pageKnob = guitar || nameHas (e, "small_knob") || nameHas (e, "/pitch");
    const auto body = frame.reduced (frame.getWidth() * (guitar ? 0.12f : pageKnob ? 0.15f : 0.08f));
    const auto c = body.getCentre();
    const float radius = body.getWidth() * 0.5f;
    if (guitar)
    {
        paintGuitarKnob (g, body, position);
        return;
    }
    // Cap colour: effect knobs of one panel type get their own tint, from the caption.
    const bool pitch = juce::String (e.caption) == "pitch";
    const auto capTop = pitch ? juce::Colour (0xff5a4a30) : knobCapOf (e.caption);
    // Brightness is the largest colour channel over 255. The grey cap's 0x4a gives 0.29 and counts
    // as dark, while the MetalBall cap's 0x94 gives 0.58 and counts as light. A light cap gets a
    // milder shade towards the bottom and a dark pointer, so the pointer stands out on both.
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
        // Adding the pointer's angle makes the marks, 15 degrees apart, move from frame to frame
        // with the pointer.
        const float a = angle + 2.0f * pi * (float) i / 24.0f;
        const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
        g.drawLine (juce::Line<float> (c + dir * (radius * 0.82f), c + dir * (radius * 0.97f)), 1.0f);
    }
    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    g.setColour (lightCap ? juce::Colour (0xff141010) : juce::Colour (0xfff0e8e8));
    // The pointer leaves the centre free and stops short of the rim, from 25 to 90 percent of the
    // radius; its width has a floor so that it stays visible on small knobs.
    g.drawLine (juce::Line<float> (c + dir * (radius * 0.25f), c + dir * (radius * 0.9f)), juce::jmax (1.5f, radius * 0.12f));
}

// Draws from the outside in: shadow, skirt, dome, insert, and the pointer last. `body` is the cap
// already reduced by paintKnob, and the lengths below are fractions of its radius.
void ImagePainter::paintGuitarKnob (juce::Graphics& g, juce::Rectangle<float> body, float position) const
{
    // A top-hat guitar knob: a black knurled skirt, a domed top with a chrome insert, and a white
    // pointer line across the skirt.
    const auto c = body.getCentre();
    const float radius = body.getWidth() * 0.5f;
    const float angle = knobStart + knobSweep * position;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (body.translated (1.0f, 2.5f).expanded (1.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3536), c.x, body.getY(), juce::Colour (0xff060505), c.x, body.getBottom(), false));
    g.fillEllipse (body);
    // Knurling on the skirt turns with the knob.
    for (int i = 0; i < 36; ++i)
    {
        const float a = angle + 2.0f * pi * (float) i / 36.0f;
        const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
        // dir.y is -1 at the top and 1 at the bottom, so `lit` goes from 1 to 0 and the opacity
        // from 0.17 to 0.05. It depends on where a mark is on the screen, so the light stays
        // overhead while the marks turn.
        const float lit = 0.5f - 0.5f * dir.y;   // brighter towards the top
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.12f * lit));
        g.drawLine (juce::Line<float> (c + dir * (radius * 0.74f), c + dir * (radius * 0.98f)), 1.0f);
    }
    g.setColour (juce::Colour (0xff000000));
    g.drawEllipse (body, 1.0f);
    // The dome has 0.72 of the skirt's radius, just inside the knurling, which begins at 0.74.
    const auto top = body.reduced (radius * 0.28f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4446), c.x, top.getY(), juce::Colour (0xff0e0c0c), c.x, top.getBottom(), false));
    g.fillEllipse (top);
    const auto insert = top.reduced (top.getWidth() * 0.22f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff2f0ec), insert.getX(), insert.getY(), juce::Colour (0xff6e6a66),
                                             insert.getRight(), insert.getBottom(), false));
    g.fillEllipse (insert);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (insert, 0.8f);
    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    g.setColour (juce::Colour (0xfff4ece8));
    // The pointer starts on the dome at 0.6 of the radius, outside the insert (which ends at about
    // 0.4), and crosses the skirt almost to its edge.
    g.drawLine (juce::Line<float> (c + dir * (radius * 0.6f), c + dir * (radius * 0.97f)), 2.2f);
}

// Draws only the light, on a transparent ground: an arc from the start of the scale to the current
// angle and a glow at its tip. At position 0 the arc has no length and the glow stands alone. The
// ring's radius is 0.43 of the frame's width, more than the 0.35 to 0.42 that paintKnob's caps
// reach in a frame of the same size.
void ImagePainter::paintKnobLight (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    const auto c = frame.getCentre();
    const float radius = frame.getWidth() * 0.43f;
    const float angle = knobStart + knobSweep * position;
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, knobStart, angle, true);
    g.setColour (hot.withAlpha (0.55f));
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.5f, frame.getWidth() * 0.06f)));
    const auto tip = c + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (radius * 0.9f);
    const float glow = frame.getWidth() * 0.18f;
    // A radial gradient around the tip: its second point lies one glow radius to the right, so the
    // light has faded out exactly at the rim of the ellipse filled with it.
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.85f), tip.x, tip.y, hot.withAlpha (0.0f), tip.x + glow, tip.y, true));
    g.fillEllipse (juce::Rectangle<float> (glow * 2.0f, glow * 2.0f).withCentre (tip));
}

void ImagePainter::paintWheel (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    // A rubber-gripped wheel in its slot, lit from above: its ribs and its white mark roll over
    // the curved face as it turns (the mark at the bottom in frame 0, centred half way, at the top
    // in the last frame).
    const auto slot = frame.reduced (1.0f, 0.5f);
    g.setColour (juce::Colour (0xff050304));
    g.fillRoundedRectangle (slot, 4.0f);
    g.setColour (edge.brighter (0.2f));
    g.drawRoundedRectangle (slot.reduced (0.5f), 4.0f, 1.0f);
    const auto wheel = slot.reduced (4.0f, 2.5f);
    // The shade is fixed to the slot and does not turn: dark at both ends, brightest a little
    // above the middle. That makes the face look round and lit from above, while ribs and mark
    // move across it.
    juce::ColourGradient shade (juce::Colour (0xff080707), 0.0f, wheel.getY(), juce::Colour (0xff080707), 0.0f, wheel.getBottom(), false);
    shade.addColour (0.2, juce::Colour (0xff2c2829));
    shade.addColour (0.42, juce::Colour (0xff5e5859));
    shade.addColour (0.6, juce::Colour (0xff3c3738));
    shade.addColour (0.85, juce::Colour (0xff1a1718));
    g.setGradientFill (shade);
    g.fillRoundedRectangle (wheel, 2.5f);

    const float radius = wheel.getHeight() * 0.5f;
    const float cy = wheel.getCentreY();
    // Positions 0, 0.5 and 1 give -1.2, 0 and 1.2 radians. A negative angle lands below the
    // centre, because y is the centre minus the radius times the sine.
    const float turn = (position - 0.5f) * 2.4f;   // radians either side of the centre
    constexpr float step = 0.17f;
    // The ribs are 0.17 radians apart and shifted by half a step, so the mark at `turn` falls
    // between two of them. Only those within 1.45 radians of the front are drawn. Even with the
    // wheel turned fully to one side, the range of k reaches well past both edges of the visible
    // face.
    for (int k = -40; k <= 40; ++k)
    {
        const float theta = turn + step * (float) k + step * 0.5f;
        if (std::abs (theta) >= 1.45f)
            continue;
        const float y = cy - radius * std::sin (theta);
        // The cosine is 1 at the front and about 0.12 at the edge of the visible face; it thins
        // and fades a rib as it rolls out of sight.
        const float face = std::cos (theta);
        g.setColour (juce::Colours::black.withAlpha (0.25f + 0.45f * face));
        g.fillRect (wheel.getX() + 0.5f, y - 0.5f * face - 0.3f, wheel.getWidth() - 1.0f, 0.6f + 1.0f * face);
        g.setColour (juce::Colours::white.withAlpha (0.1f * face));
        g.fillRect (wheel.getX() + 0.5f, y + 0.8f * face, wheel.getWidth() - 1.0f, 0.6f * face);
    }
    // The mark, foreshortened as it rolls away.
    const float markY = cy - radius * std::sin (turn) * 0.92f;
    // At either end of the travel the mark is 3.5 times cos 1.2, about 1.3 pixels high, against
    // 3.5 in the middle. The factor 0.92 in its position keeps it inside the wheel there.
    const float markH = juce::jmax (1.0f, 3.5f * std::cos (turn));
    g.setColour (hot);
    g.fillRect (wheel.getX() + 1.0f, markY - markH * 0.5f - 0.5f, wheel.getWidth() - 2.0f, markH + 1.0f);
    g.setColour (juce::Colour (0xfffff0e8));
    g.fillRect (wheel.getX() + 2.0f, markY - markH * 0.25f, wheel.getWidth() - 4.0f, markH * 0.5f);
    // Side walls of the slot throw a shadow over the wheel's edges.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), wheel.getX(), 0.0f, juce::Colours::transparentBlack,
                                             wheel.getX() + 4.0f, 0.0f, false));
    g.fillRect (wheel.withWidth (4.0f));
    // The second gradient starts at the right edge and runs leftwards, mirroring the first, so
    // both shadows are darkest at the walls of the slot.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), wheel.getRight(), 0.0f, juce::Colours::transparentBlack,
                                             wheel.getRight() - 4.0f, 0.0f, false));
    g.fillRect (wheel.withLeft (wheel.getRight() - 4.0f));
}

void ImagePainter::paintPedal (juce::Graphics& g, juce::Rectangle<float> frame, float position, const Entry& e) const
{
    // The plate tilts forward: its top edge comes down and narrows as the pedal goes down.
    const auto r = frame.reduced (2.0f);
    // With 100 pixels of inner height the top edge travels from 0 down to 35, while each top
    // corner moves in by up to 8 percent of the width. The bottom edge stays put, and that gives
    // the tilt.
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
    // The ridges start from the moving top edge, so fewer fit as the pedal goes down: 15 on a
    // raised plate 100 pixels high, 10 on a lowered one. They keep to the narrow top width all the
    // way, so they stay on the plate.
    for (float y = top + 6.0f; y < r.getBottom() - 4.0f; y += 6.0f)
        g.drawLine (r.getX() + inset + 4.0f, y, r.getRight() - inset - 4.0f, y, 1.5f);
    // The caption is set at the foot of the plate, the part that does not move, so it stays in the
    // same place in every frame.
    caption (g, e.caption, juce::Rectangle<float> (r.getX(), r.getBottom() - 16.0f, r.getWidth(), 14.0f), 10.0f, text);
}

void ImagePainter::paintWhammy (juce::Graphics& g, juce::Rectangle<float> frame, float position) const
{
    // A tremolo arm: a chrome rod screwed into its socket on the bridge at the right, bent just
    // after the socket, with a cream plastic tip; it swings down about the socket as it is pressed.
    const auto pivot = juce::Point<float> (frame.getRight() - 18.0f, frame.getY() + 16.0f);
    // The arm goes from 4 degrees above level to 22 degrees below it. `dir` points left from the
    // socket, and a larger angle turns it downwards.
    const float angle = juce::degreesToRadians (-4.0f + position * 26.0f);
    const auto dir = juce::Point<float> (-std::cos (angle), std::sin (angle));
    const auto normal = juce::Point<float> (-dir.y, dir.x);
    // `normal` is `dir` turned by a quarter and points up the frame, so subtracting 3 of it puts
    // the rod 3 pixels lower than the socket's centre. The curve over the first 14 pixels makes
    // that step look like a bend in the metal.
    const auto bend = pivot + dir * 14.0f - normal * 3.0f;
    // The socket is 18 pixels from the right edge and the rod is the frame's width less 34 long,
    // so a level arm ends 16 pixels from the left edge and leaves room for the plastic tip and its
    // shadow.
    const auto tip = pivot + dir * (frame.getWidth() - 34.0f) - normal * 3.0f;

    juce::Path rod;
    rod.startNewSubPath (pivot);
    rod.quadraticTo (pivot + dir * 9.0f, bend);
    rod.lineTo (tip);

    // Shadow on the body, then a dark edge, the chrome and its highlight.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (rod, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (2.0f, 5.0f));
    g.setColour (juce::Colour (0xff1e1a1c));
    g.strokePath (rod, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The gradient is laid across the rod, two pixels to either side of its middle, and is rebuilt
    // from `normal` for each angle, so the sheen follows the arm as it swings.
    const auto mid = (bend + tip) * 0.5f;
    juce::ColourGradient chrome (juce::Colour (0xfff4f2f0), mid.x - normal.x * 2.0f, mid.y - normal.y * 2.0f,
                                 juce::Colour (0xff55504e), mid.x + normal.x * 2.0f, mid.y + normal.y * 2.0f, false);
    chrome.addColour (0.45, juce::Colour (0xffb8b4b2));
    g.setGradientFill (chrome);
    g.strokePath (rod, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawLine (juce::Line<float> (bend - normal * 0.8f, tip - normal * 0.8f + dir * -2.0f), 0.8f);

    // The plastic tip: a capsule along the rod's end.
    juce::Path cap;
    // The capsule is built around the origin with x along the rod and the rod's end at 0. It
    // covers the last 28 pixels and reaches 2 beyond them. It has to be turned before it is moved,
    // or it would swing about the wrong point.
    cap.addRoundedRectangle (-28.0f, -4.5f, 30.0f, 9.0f, 4.5f);
    const auto place = juce::AffineTransform::rotation (std::atan2 (dir.y, dir.x)).translated (tip);
    cap.applyTransform (place);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillPath (cap, juce::AffineTransform::translation (2.0f, 5.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6eedc), tip.x - normal.x * 4.5f, tip.y - normal.y * 4.5f,
                                             juce::Colour (0xff9c927c), tip.x + normal.x * 4.5f, tip.y + normal.y * 4.5f, false));
    g.fillPath (cap);
    g.setColour (juce::Colour (0xff3a342c));
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    // The socket: a chrome nut on the bridge.
    const auto nut = juce::Rectangle<float> (14.0f, 14.0f).withCentre (pivot);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (nut.translated (1.5f, 3.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e6e4), nut.getX(), nut.getY(), juce::Colour (0xff4a4644), nut.getRight(),
                                             nut.getBottom(), false));
    g.fillEllipse (nut);
    g.setColour (juce::Colour (0xff1e1a1c));
    g.drawEllipse (nut, 1.0f);
    g.setColour (juce::Colour (0xff2a2628));
    g.fillEllipse (nut.reduced (4.5f));
}

void ImagePainter::paintSelector (juce::Graphics& g, juce::Rectangle<float> frame, int index, const Entry& e) const
{
    // The number of frames decides the picture: two make a word switch, anything else the blade
    // switch, whose geometry is meant for indices 0 to 2.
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
        // Frame 0 lights the first word of the caption and frame 1 the second. With one word only,
        // the lower half stays blank, since a StringArray returns an empty string for an index it
        // does not have and caption() skips that.
        caption (g, words[0], top, 12.0f, index == 0 ? hot : dimText, index == 0);
        caption (g, words[1], bottom, 12.0f, index == 1 ? hot : dimText, index == 1);
        return;
    }
    // A three-way blade switch: a chrome plate with a slot, the black cap at the top (0), middle
    // (1) or bottom (2) of the slot.
    const auto plate = frame.reduced (1.0f, 0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (plate.translated (1.0f, 1.5f), 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeceae6), plate.getX(), plate.getY(), juce::Colour (0xff6a6662),
                                             plate.getRight(), plate.getBottom(), false));
    g.fillRoundedRectangle (plate, 3.0f);
    g.setColour (juce::Colour (0xff2a2628));
    g.drawRoundedRectangle (plate.reduced (0.5f), 3.0f, 1.0f);
    const auto slot = plate.withSizeKeepingCentre (3.0f, plate.getHeight() - 6.0f);
    g.setColour (juce::Colour (0xff0a0808));
    g.fillRoundedRectangle (slot, 1.5f);
    // The cap keeps 3 pixels off both ends of the slot. A plate 40 high has a slot of 34, so the
    // cap's centre is 3, 17 or 31 pixels below the slot's top for index 0, 1 or 2.
    const float y = slot.getY() + 3.0f + (slot.getHeight() - 6.0f) * 0.5f * (float) index;
    const auto knob = juce::Rectangle<float> (plate.getWidth() - 4.0f, 7.0f).withCentre ({ plate.getCentreX(), y });
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (knob.translated (0.5f, 1.5f), 2.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4446), 0.0f, knob.getY(), juce::Colour (0xff0c0a0a), 0.0f,
                                             knob.getBottom(), false));
    g.fillRoundedRectangle (knob, 2.5f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawHorizontalLine ((int) knob.getY() + 1, knob.getX() + 2.0f, knob.getRight() - 2.0f);
}

void ImagePainter::paintNumber (juce::Graphics& g, juce::Rectangle<float> frame, int number) const
{
    g.setColour (well);
    g.fillRoundedRectangle (frame.reduced (0.5f), 2.0f);
    // The figures take 80 percent of the frame's height; caption() centres them and may narrow a
    // wide number to 0.6 of its width.
    caption (g, juce::String (number), frame, frame.getHeight() * 0.8f, hot);
}

// ---------------------------------------------------------------------------------------------
// Buttons, switches and icons

void ImagePainter::paintTwoState (juce::Graphics& g, const Entry& e, bool lit) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    // Tags leave early and stay blank: the caption is not painted on them, and neither the lamp
    // nor the notch below applies.
    if (nameHas (e, "midi_mask"))
    {
        // A controller number's tag: a small raised label with a light rim, hung at the corner of
        // its control (the switches leave a notch for it).
        const auto tag = area.reduced (0.5f);
        g.setGradientFill (juce::ColourGradient (lit ? juce::Colour (0xff3a1016) : juce::Colour (0xff2a1a1d), 0.0f, 0.0f,
                                                 lit ? juce::Colour (0xff1a0608) : juce::Colour (0xff0c0708), 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle (tag, 2.5f);
        g.setColour (lit ? hot : juce::Colour (0xff8a5258));
        g.drawRoundedRectangle (tag, 2.5f, 0.9f);
        return;
    }
    const float corner = juce::jmin (4.0f, area.getHeight() * 0.25f);
    const auto body = area.reduced (0.5f);
    const bool hover = nameHas (e, "_big");   // the hover state of a lit button: brighter
    // Hover is tested before lit, so it wins for the two body colours. The rim, lamp and caption
    // follow `lit` alone, so hover changes nothing else.
    const auto top = hover ? juce::Colour (0xff8e1420) : lit ? juce::Colour (0xff6a0c16) : juce::Colour (0xff3a3034);
    const auto bottom = hover ? juce::Colour (0xff3c060c) : lit ? juce::Colour (0xff2a0408) : juce::Colour (0xff141012);
    juce::Path shape;
    if (hasTagNotch (e))
    {
        // The playing page hangs controller tags at the right corners of these switches (one
        // switch's tag also reaches the corner of the switch above it): both corners are cut
        // away, so a tag sits in its notch instead of over the switch.
        const float nx = body.getRight() - 15.0f, ny = body.getY() + 6.0f, by = body.getBottom() - 7.0f, r = corner;
        // Runs clockwise from the top left corner. `nx` is the inner side of both notches, `ny`
        // the floor of the upper one and `by` the ceiling of the lower. On a switch of 80 by 30
        // the body ends at 79.5 and 29.5, which makes nx 64.5, ny 6.5 and by 22.5, so the full
        // width is kept only between those two heights.
        shape.startNewSubPath (body.getX() + r, body.getY());
        shape.lineTo (nx - 2.0f, body.getY());
        shape.quadraticTo (nx, body.getY(), nx, body.getY() + 2.0f);
        shape.lineTo (nx, ny - 2.0f);
        shape.quadraticTo (nx, ny, nx + 2.0f, ny);
        shape.lineTo (body.getRight() - r, ny);
        shape.quadraticTo (body.getRight(), ny, body.getRight(), ny + r);
        shape.lineTo (body.getRight(), by - r);
        shape.quadraticTo (body.getRight(), by, body.getRight() - r, by);
        shape.lineTo (nx + 2.0f, by);
        shape.quadraticTo (nx, by, nx, by + 2.0f);
        shape.lineTo (nx, body.getBottom() - 2.0f);
        shape.quadraticTo (nx, body.getBottom(), nx - 2.0f, body.getBottom());
        shape.lineTo (body.getX() + r, body.getBottom());
        shape.quadraticTo (body.getX(), body.getBottom(), body.getX(), body.getBottom() - r);
        shape.lineTo (body.getX(), body.getY() + r);
        shape.quadraticTo (body.getX(), body.getY(), body.getX() + r, body.getY());
        shape.closeSubPath();
    }
    else
        shape.addRoundedRectangle (body, corner);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, area.getBottom(), false));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.16f : 0.08f));
    // On a notched switch the light line ends 17 pixels before the right side, where the top edge
    // begins to curve into the notch.
    g.drawHorizontalLine (1, body.getX() + corner, hasTagNotch (e) ? body.getRight() - 17.0f : body.getRight() - corner);
    g.setColour (lit ? hot.withAlpha (0.8f) : edge);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
    // Big buttons get a lamp at the left, or the symbol of what they do; tiny ones only change
    // their text.
    auto textArea = area.reduced (2.0f, 1.0f);
    // paintSymbol both draws and reports whether this caption has a symbol. The size test comes
    // first, so a small button never gets one drawn. The symbol's box spans x 8 to 22, and the
    // text, which starts at 2, is moved by 20 to begin right after it.
    if (e.height >= 24 && e.width >= 60 && paintSymbol (g, e, juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ 15.0f, area.getCentreY() }), lit))
        textArea = textArea.withTrimmedLeft (20.0f);
    else if (e.height >= 24 && e.width >= 60)
    {
        const auto lamp = juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ 8.0f, area.getCentreY() });
        g.setColour (lit ? hot : juce::Colour (0xff301c20));
        g.fillEllipse (lamp);
        // The lamp ends at x 11 and the text now starts at 12.
        textArea = textArea.withTrimmedLeft (10.0f);
    }
    // The letters take 62 percent of the height, held between 7 and 13: a button 20 high gets
    // 12.4, and one 24 high gets 13 instead of 14.9.
    const float height = juce::jlimit (7.0f, 13.0f, area.getHeight() * 0.62f);
    caption (g, e.caption, textArea, height, lit ? juce::Colours::white : dimText, lit);
}

// Draws the symbol for a known caption and returns true; for another caption it returns false with
// nothing drawn, and the caller puts a lamp there. Most shapes are gathered in `p` and painted at
// the end, while "sync" paints itself and returns early because its arrows are red when lit, not
// white.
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
        // Two arcs of 2.3 radians start half a turn apart, which leaves a gap of about 0.84
        // radians after each for its arrowhead.
        for (float start : { 0.25f, 0.25f + pi })
        {
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, start, start + 2.3f, true);
            g.setColour (lit ? hot : dimText);
            g.strokePath (arc, juce::PathStrokeType (1.8f));
            const auto tip = arc.getCurrentPosition();
            // The direction of a clockwise angle a is (sin a, -cos a); its derivative (cos a, sin
            // a) points onwards along the circle, so the arrowhead continues the arc.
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
        // The tray is an open line with short sides and is stroked straight away. It must not go
        // into `p`, which is filled at the end and would turn it into a solid block.
        tray.startNewSubPath (r.getX(), r.getBottom() - 5.0f);
        tray.lineTo (r.getX(), r.getBottom());
        tray.lineTo (r.getRight(), r.getBottom());
        tray.lineTo (r.getRight(), r.getBottom() - 5.0f);
        g.setColour (ink);
        g.strokePath (tray, juce::PathStrokeType (1.6f));
    }
    else
        return false;
    // The red halo is stroked before the fill, so only its outer half shows around the white
    // symbol.
    if (lit)
    {
        g.setColour (hot.withAlpha (0.45f));
        g.strokePath (p, juce::PathStrokeType (2.5f));
    }
    g.setColour (ink);
    g.fillPath (p);
    return true;
}

// The caption chooses the shape and the kind chooses the colour: red when lit, dark red when
// pressed, otherwise the pale text colour. Star, check and rotate set colours of their own. An
// unknown caption leaves the image transparent.
void ImagePainter::paintIcon (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const auto colour = e.kind == Kind::iconLit ? hot : e.kind == Kind::iconDown ? juce::Colour (0xff7a1018) : text.withAlpha (0.8f);
    const juce::String what (e.caption);
    // The inset is 18 percent of the width but at least 2 pixels, so thick strokes stay inside
    // small icons.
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
        // The inner points lie at 0.2 and the outer ones at 0.47 of the width from the centre; in
        // an icon 20 wide that is 4 and 9.4 pixels, leaving a little room for the outline.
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
        // The box looks the same in both states; only the lit kind adds the tick.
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
        // The arc covers 4.4 radians, about 252 degrees, and the opening left over makes room for
        // the arrowhead at its clockwise end.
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
    // A small badge centred in the image (the marker is centred on its string): strings lie 9 to
    // 10 px apart, so the markers of a chord stacked on one fret stay readable one above the other.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const juce::String name (e.caption);
    // The badge is 9 pixels high whatever the image's size, which is what keeps stacked markers
    // apart. A name of more than one character gets 20 pixels of width, a single letter 14. The
    // corner radius of 4.5 is half the height, so the ends are round.
    const auto badge = juce::Rectangle<float> (name.length() > 1 ? 20.0f : 14.0f, 9.0f).withCentre (area.getCentre());
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8303a), 0.0f, badge.getY(), juce::Colour (0xff8a0a14), 0.0f, badge.getBottom(), false));
    g.fillRoundedRectangle (badge, 4.5f);
    g.setColour (juce::Colour (0xff3a0206));
    g.drawRoundedRectangle (badge.reduced (0.4f), 4.1f, 0.8f);
    // Set a little bold (twice, half a pixel apart), so the small letters hold against the red.
    g.setFont (font (10.0f));
    g.setColour (juce::Colours::white);
    g.drawText (name, badge.translated (-0.25f, 0.0f), juce::Justification::centred, false);
    g.drawText (name, badge.translated (0.25f, 0.0f), juce::Justification::centred, false);
}

void ImagePainter::paintPianoKey (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    // This spelling has to match the entry names letter for letter; a name without it is painted
    // as an ebony key.
    const bool white = nameHas (e, "wihte");
    const bool down = nameHas (e, "_dn");
    // Ivory and ebony keys. The zone a key belongs to shows as a coloured strip along the back of
    // the key and a light tint of the key itself: pitch keys blue, key switches amber, repeat keys
    // green, octave keys violet; ignored keys are greyed. A pressed key is tinted red, shaded where
    // it dips under the key in front and lit red along its front edge.
    juce::Colour zone = juce::Colours::transparentBlack;
    // The first match wins, and the loosest part, "_4", is tested last, so a key switch or repeat
    // key that also has it in its name keeps its own colour. A name that matches none leaves the
    // zone transparent, and with it both the tint and the strip are dropped.
    if (nameHas (e, "Npitch"))
        zone = juce::Colour (0xff3a78d0);
    else if (nameHas (e, "_ks_"))
        zone = juce::Colour (0xffe0a020);
    else if (nameHas (e, "_rep_"))
        zone = juce::Colour (0xff3aa048);
    else if (nameHas (e, "_4"))
        zone = juce::Colour (0xff9a5ad8);
    const bool ignored = nameHas (e, "ignore");

    juce::Colour top = white ? juce::Colour (0xffe6dfd2) : juce::Colour (0xff2a2628);
    juce::Colour bottom = white ? juce::Colour (0xfffbf8f0) : juce::Colour (0xff0c0a0b);
    if (! zone.isTransparent())
    {
        top = top.interpolatedWith (zone, white ? 0.16f : 0.12f);
        bottom = bottom.interpolatedWith (zone, white ? 0.1f : 0.1f);
    }
    // The greys replace the colours and do not mix with them, so this has to come after the zone's
    // tint. It comes before the pressed state, so an ignored key still shows red when it is held
    // down.
    if (ignored)
    {
        top = white ? juce::Colour (0xff8e8a86) : juce::Colour (0xff343234);
        bottom = white ? juce::Colour (0xffa4a09a) : juce::Colour (0xff232122);
    }
    if (down)
    {
        top = top.interpolatedWith (hot, white ? 0.45f : 0.4f).darker (0.2f);
        bottom = bottom.interpolatedWith (hot, white ? 0.45f : 0.4f).darker (0.1f);
    }

    const auto body = white ? area.reduced (0.5f, 0.0f) : area;
    // The gradient ends at 85 percent of the height; the front of the key below that has the plain
    // bottom colour.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, area.getBottom() * 0.85f, false));
    g.fillRect (body);
    if (white)
    {
        // The front lip of an ivory key, and the gap to its neighbours.
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRect (body.withTop (body.getBottom() - 4.0f));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawRect (body, 1.0f);
    }
    else
    {
        // An ebony key: a bevelled top lit from the front.
        const auto face = body.reduced (2.0f, 0.0f).withTrimmedBottom (6.0f);
        // The face runs the other way from the body behind it, dark at the back and lighter at the
        // front, which sets it off from the bevel.
        g.setGradientFill (juce::ColourGradient (bottom, 0.0f, 0.0f, top.brighter (0.1f), 0.0f, face.getBottom(), false));
        g.fillRect (face);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (face.withTop (face.getBottom() - 1.0f));
        g.setColour (juce::Colours::black);
        g.drawRect (body, 1.0f);
    }
    if (! zone.isTransparent() && ! ignored)
    {
        // The zone strip, below the shade of the keyboard's back edge.
        const auto strip = body.reduced (white ? 1.5f : 2.0f, 0.0f).withY (white ? 15.0f : 13.0f).withHeight (white ? 4.0f : 3.0f);
        g.setColour (zone.withAlpha (0.95f));
        g.fillRoundedRectangle (strip, 1.0f);
    }
    if (down)
    {
        // The shade takes 15 percent of the key's height but no more than 10 pixels: 9 on a key 60
        // high, 10 on one 100 high.
        const float shade = juce::jmin (10.0f, area.getHeight() * 0.15f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, shade, false));
        g.fillRect (body.withHeight (shade));
        g.setColour (hot);
        g.drawRect (body.reduced (1.0f, 0.0f), 1.5f);
        // The front edge is drawn last, over the lip of an ivory key or the bevel of an ebony one.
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
        // Bars 3 pixels high with a gap of 1. The gradient spans the whole column, so a bar's
        // colour depends only on its height: amber about 30 percent down, deep red at the foot.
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
    // The dub light flashes over the logo with the output level: a soft red halo alone, since a
    // second word there would show through the logo.
    const auto c = area.getCentre();
    // A caption other than "column", "bar" or "logo" gets the halo alone.
    if (what != "logo")
    {
        g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.7f), c.x, c.y, hot.withAlpha (0.0f), c.x + area.getWidth() * 0.5f, c.y, true));
        g.fillEllipse (area);
        return;
    }
    // The logo: the pick emblem and the name in chrome over a faint glow, a red rule and the
    // instrument's line under it.
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.28f), c.x, c.y, hot.withAlpha (0.0f), c.x + area.getWidth() * 0.5f, c.y, true));
    g.fillEllipse (area);
    paintEmblem (g, juce::Rectangle<float> (8.0f, 24.0f, 40.0f, 42.0f));
    // The name spans x 52 to 218. The rule and the line of text below are centred on the same x
    // 135, and the emblem ends at 48, 4 pixels before the name.
    paintWordmark (g, juce::Rectangle<float> (52.0f, 22.0f, 166.0f, 34.0f));
    juce::ColourGradient rule (accent.withAlpha (0.0f), 52.0f, 0.0f, accent.withAlpha (0.0f), 218.0f, 0.0f, false);
    rule.addColour (0.5, hot);
    g.setGradientFill (rule);
    g.fillRect (56.0f, 58.0f, 158.0f, 1.5f);
    g.setFont (font (10.0f));
    g.setColour (text);
    g.drawText ("SEVEN-STRING GUITAR", juce::Rectangle<float> (52.0f, 61.0f, 166.0f, 13.0f), juce::Justification::centred, false);
}

void ImagePainter::paintMeter (juce::Graphics& g, const Entry& e) const
{
    // LED segments; the hot end faces away from the logo in the middle of the page.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    const bool left = juce::String (e.caption) == "left";
    // Segments are 5 wide on a step of 7, and one is drawn only if it fits whole. In a meter 100
    // wide they start at 2, 9 and so on up to 93, which makes 14.
    for (float x = 2.0f; x + 5.0f < area.getRight(); x += 7.0f)
    {
        // t grows towards the outer end. In a meter 100 wide the segment at x 2 has t 0.98 and is
        // yellow on the left meter; on the right one it has 0.02 and is red.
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
        // Only the top 14 pixels are filled, the length of the gradient, so the rest of the mask
        // stays transparent.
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
    // Any other caption ends up here with a dark plate at an alpha of 0xf0 out of 0xff, so a trace
    // of what lies below still shows through.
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
    // Takes what follows "wah " in the caption. Without that text the result is empty, which
    // leaves the grey tint and prints no name.
    const juce::String name = juce::String (e.caption).fromFirstOccurrenceOf ("wah ", false, false);
    auto tint = juce::Colour (0xff3a3a40);
    // The tests go from top to bottom and stop at the first part found, so a name that contains
    // two of them takes the colour of the earlier.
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
    // The layout is looked up first because paintLayoutRows needs one; a plate without it keeps
    // its tint and name.
    if (gvn::resources::layoutFor (e.name) != nullptr)
        paintLayoutRows (g, e, text);
    g.setFont (font (9.0f).boldened());
    g.setColour (text.withAlpha (0.75f));
    // The box covers x 3 to 33 and y 13 to 45, and the name may break into three lines there.
    g.drawFittedText (name.toUpperCase(), juce::Rectangle<int> (3, 13, 30, 32), juce::Justification::centred, 3, 0.6f);
}

void ImagePainter::paintText (juce::Graphics& g, const Entry& e) const
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) e.width, (float) e.height);
    // The capital D matters: the match is case-sensitive, unlike the "_dn" that marks a pressed
    // piano key.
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
        // The triangle starts where the rounded body ends, at 60 percent of the height, and its
        // tip marks the exact spot one pixel above the bottom edge.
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
    // The curves stay inside the image although their control points lie on or beyond its edge.
    // Across the top, ends at y 5 and a control point at -2 put the middle of the curve at 1.25 -
    // 1 + 1.25 = 1.5.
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
    // Captions other than "sus" and "2" get full strength. The string line's opacity is 0.45 +
    // 0.55 times this: about 0.64 for "sus", 0.81 for "2" and 1 at full strength.
    const float strength = what == "sus" ? 0.35f : what == "2" ? 0.65f : 1.0f;
    const float c = area.getCentreY();
    // The page draws the strings from x 194; they end with the fretboard instead of running on
    // under the controls beside it.
    const float end = juce::jmin (area.getWidth(), (float) (gvn::resources::neckEndX - gvn::resources::stringLaneX));
    const auto lane = area.withWidth (end);
    g.setGradientFill (juce::ColourGradient (hot.withAlpha (0.5f * strength), 0.0f, c, hot.withAlpha (0.0f), 0.0f, 0.0f, false));
    g.fillRect (lane);
    juce::ColourGradient wire (juce::Colour (0xfffff0e4).withAlpha (0.45f + 0.55f * strength), 0.0f, 0.0f,
                               juce::Colour (0xffb8a8a0).withAlpha (0.45f + 0.55f * strength), 0.0f, 0.0f, false);
    // The gradient is created with both ends on one point and has no direction until these two
    // lines spread it over the two pixels of the string, light above and darker below.
    wire.point1 = { 0.0f, c - 1.0f };
    wire.point2 = { 0.0f, c + 1.0f };
    g.setGradientFill (wire);
    g.fillRect (0.0f, c - 1.0f, end, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (0.0f, c + 1.0f, end, 1.0f);
}
