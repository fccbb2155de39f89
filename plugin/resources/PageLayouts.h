#pragma once

#include <span>
#include <string_view>

/** Where the controls of the editor's pages and effect panels sit, with the caption each carries.
    The image generator prints the captions and control wells into the background images from
    these rows, so a background always matches the places its page gives its widgets. GUI-free. */
namespace gvn::resources
{
/** Where a control's caption goes, relative to its bounds. */
enum class CaptionPlace : unsigned char
{
    none,    ///< the control draws its own caption (switches, buttons) or has none
    below,
    above,
    left,
    right,
    inside,  ///< a framed area whose caption is printed faintly inside it
    at,      ///< a caption alone, printed in exactly the row's rectangle
    title,   ///< a heading filling the row's rectangle
};

/** What the background draws under a control. */
enum class Well : unsigned char
{
    none,
    round,   ///< knob: a recessed circle with a scale around it
    slot,    ///< slider: a groove along the long side
    frame,   ///< display, keyboard, image sequence: a dark framed box
    neck,    ///< the guitar neck: fretboard with frets and inlays
};

/** One control of a page or panel, in the coordinates of that page or panel. */
struct LayoutRow
{
    const char* member;    ///< the widget (or a group name for a caption alone)
    int x, y, width, height;
    const char* caption;
    CaptionPlace place;
    Well well;
};

/** A background image and the rows drawn into it. */
struct Layout
{
    const char* image;                 ///< resource name of the background
    const char* title;                 ///< heading printed on it ("" for none)
    std::span<const LayoutRow> rows;
    /** The page draws these captions itself over its background (LayoutCaptions.h), so the
        generator leaves them out of the image. */
    bool liveCaptions = false;
};

/** The playing page's neck: the nut at this x (page pixels), then 24 frets of equal width; the
    note marker of fret n sits centred at 189 + 22 n, the open string's at 191. */
inline constexpr int neckNutX = 200;
inline constexpr int neckFretWidth = 22;
inline constexpr int neckFrets = 24;
/** The fretboard's right end (page pixels), and the x where the page draws its string lanes: a
    lane shows the string only up to the fretboard's end. */
inline constexpr int neckEndX = 732;
inline constexpr int stringLaneX = 194;

/** A rectangle in the pixels of a page or panel. */
struct Area
{
    float x = 0, y = 0, width = 0, height = 0;
};

/** Where the image generator prints a row's caption (empty for `CaptionPlace::none`). `above`,
    `below`, `left` and `right` reach 16 pixels past the control on either side so that a word
    wider than a small knob still fits; the words are centred in the area. */
Area captionArea (const LayoutRow& row) noexcept;

/** The two lines of the hint the rack page's slot column shows while it is empty, in page pixels
    (caption place `inside`). Not part of the page's background: the column draws them. */
std::span<const LayoutRow> rackSlotsHint() noexcept;

/** A knob's round well as the image generator draws it, around the control's centre: a dark
    recess of radius `recess` and the scale's ticks from just outside it out to `outer`. */
struct KnobRing
{
    float cx = 0, cy = 0, recess = 0, outer = 0;
};

/** The well of a `Well::round` row of `layout`: a recess of about the knob's size with ticks
    reaching a fifth of its radius beyond, drawn smaller where another knob is close. The space
    between two knobs' centres is shared in the ratio of their sizes, so neighbouring rings never
    meet, and knobs of one size on one background get the same ring; where knobs overlap (the
    playing page's tension and resonance) the ring keeps a few pixels of scale outside its
    recess. */
KnobRing knobRingOf (const Layout& layout, const LayoutRow& row) noexcept;

/** The caption's font height for that row, in pixels. */
float captionHeight (const LayoutRow& row) noexcept;

/** The layout drawn into that background image, or null when the image has none. */
const Layout* layoutFor (std::string_view imageName) noexcept;
} // namespace gvn::resources
