#include "PageLayouts.h"

#include "PanelTable.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace gvn::resources
{
namespace
{
using P = CaptionPlace;
using W = Well;

// The playing page, 1075 x 557. Control rows give the wells under the widgets; "caption" rows
// (place `at`) are hand-placed where the page has room, since its widgets sit close together.
constexpr LayoutRow playingPage[] = {
    // The word itself is carried by the logo light drawn over this spot.
    { "logo", 424, 14, 224, 56, "", P::none, W::none },
    { "m_levelMeterLeft", 19, 0, 411, 23, "", P::none, W::frame },
    { "m_levelMeterRight", 645, 0, 411, 23, "", P::none, W::frame },
    { "m_neck", 180, 205, neckEndX - 180, 92, "", P::none, W::neck },
    { "m_chordLabel", 462, 180, 162, 37, "chord", P::above, W::frame },
    { "m_volKnob", 931, 361, 50, 50, "vol", P::below, W::round },
    { "m_toneKnob", 863, 330, 50, 50, "", P::none, W::round },
    { "tone", 823, 349, 40, 12, "tone", P::at, W::none },
    { "m_susKnob", 998, 166, 50, 50, "sus.", P::below, W::round },
    { "m_modKnob", 973, 88, 50, 50, "mod.", P::below, W::round },
    { "m_pickupSelector", 975, 312, 17, 26, "", P::none, W::none },
    { "pickup", 960, 299, 47, 12, "pickup", P::at, W::none },
    { "m_tensionKnob", 327, 337, 40, 40, "", P::none, W::round },
    { "tension", 258, 351, 48, 12, "tension", P::at, W::none },
    { "m_resonanceKnob", 327, 371, 40, 40, "", P::none, W::round },
    { "resonance", 256, 386, 50, 12, "resonance", P::at, W::none },
    { "m_attackVolKnob", 834, 70, 40, 40, "", P::none, W::round },
    { "attack vol", 876, 72, 58, 12, "attack vol", P::at, W::none },
    { "m_pmMixKnob", 834, 118, 40, 40, "", P::none, W::round },
    { "P.M. mix", 876, 120, 58, 12, "P.M. mix", P::at, W::none },
    { "m_mutingPedal", 864, 197, 30, 100, "", P::none, W::frame },
    { "muting", 850, 185, 58, 12, "muting", P::at, W::none },
    { "m_whammyBar", 738, 283, 215, 81, "", P::none, W::none },
    { "whammy", 738, 366, 60, 12, "whammy", P::at, W::none },
    { "m_vibSpeedSlider", 4, 357, 138, 25, "", P::none, W::slot },
    { "vib. speed", 4, 345, 100, 12, "vib. speed", P::at, W::none },
    { "m_vibDepthSlider", 4, 396, 138, 25, "", P::none, W::slot },
    { "vib. depth", 4, 384, 100, 12, "vib. depth", P::at, W::none },
    { "m_strumSpeedSlider", 182, 418, 138, 25, "", P::none, W::slot },
    { "strum speed", 182, 406, 140, 12, "strumming speed", P::at, W::none },
    { "m_pmPressureSlider", 903, 233, 93, 25, "", P::none, W::slot },
    { "P.M. pressure", 903, 221, 64, 12, "P.M. pressure", P::at, W::none },
    { "m_keyboard", 168, 486, 896, 71, "", P::none, W::frame },
    { "m_pitchWheel", 100, 493, 30, 51, "", P::none, W::frame },
    { "bend", 94, 545, 40, 11, "bend", P::at, W::none },
    { "m_modWheel", 130, 493, 30, 51, "", P::none, W::frame },
    { "mod", 128, 545, 36, 11, "mod", P::at, W::none },
    { "bend range", 8, 479, 82, 12, "bend range", P::at, W::none },
    { "m_bendUpDisplay", 16, 495, 29, 16, "", P::none, W::frame },
    { "m_bendDownDisplay", 16, 533, 29, 16, "", P::none, W::frame },
    { "up", 16, 512, 29, 10, "up", P::at, W::none },
    { "down", 16, 522, 29, 10, "down", P::at, W::none },
    { "strings", 196, 70, 235, 14, "string mix", P::at, W::none },
    { "str.7 vol", 194, 87, 19, 100, "7", P::below, W::slot },
    { "str.6 vol", 229, 87, 19, 100, "6", P::below, W::slot },
    { "str.5 vol", 265, 87, 19, 100, "5", P::below, W::slot },
    { "str.4 vol", 301, 87, 19, 100, "4", P::below, W::slot },
    { "str.3 vol", 338, 87, 19, 100, "3", P::below, W::slot },
    { "str.2 vol", 375, 87, 19, 100, "2", P::below, W::slot },
    { "str.1 vol", 412, 87, 19, 100, "1", P::below, W::slot },
    { "m_masterVolKnob", 116, 83, 40, 40, "", P::none, W::round },
    { "master vol.", 104, 71, 64, 12, "master vol.", P::at, W::none },
    { "m_pitchKnob", 116, 135, 40, 40, "", P::none, W::round },
    { "pitch", 104, 124, 64, 11, "pitch", P::at, W::none },
    { "m_masterTuneKnob", 116, 178, 40, 40, "", P::none, W::round },
    { "master tune", 104, 219, 64, 11, "master tune", P::at, W::none },
    { "vib. cc", 20, 313, 30, 11, "vib.", P::at, W::none },
    { "fret", 130, 291, 32, 11, "fret", P::at, W::none },
};

// The effect rack page, 1075 x 557: the title band, the effect names on the left (from y 138),
// the slot column (from x 220, y 109), the captions over the go-back button, the bypass switch
// and the two name bars, and the preset column on the right (897, 90).
constexpr LayoutRow rackPage[] = {
    { "title", 330, 10, 415, 50, "EFFECT RACK", P::title, W::none },
    { "names caption", 8, 116, 186, 16, "effects", P::at, W::none },
    { "names", 1, 136, 199, 420, "", P::none, W::frame },
    { "slots", 218, 107, 656, 449, "", P::none, W::frame },
    { "bypass caption", 230, 70, 97, 12, "all effects", P::at, W::none },
    { "patch caption", 623, 70, 95, 12, "patch", P::at, W::none },
    { "preset caption", 729, 70, 95, 12, "preset", P::at, W::none },
    { "presets caption", 897, 72, 177, 14, "presets", P::at, W::none },
    { "presets", 895, 88, 179, 468, "", P::none, W::frame },
};

// The hint of the rack page's empty slot column, in page pixels: the column draws it itself while
// it holds no slot (the background does not carry it, so it never shows between slots).
constexpr LayoutRow rackSlotsHintRows[] = {
    { "slots hint", 218, 300, 656, 20, "drag an effect name here to add it", P::inside, W::none },
    { "slots hint 2", 218, 318, 656, 20, "drag a slot back to the names to remove it", P::inside, W::none },
};

// The WahX's type pictures, 227 x 48, drawn at (320, 32) of the panel with the Min, Max and Q
// knobs (40 x 40 at panel x 355, 416 and 475, y 44) over their lower part: each picture carries
// the three captions in its top strip, above the knobs.
constexpr LayoutRow wahPicture[] = {
    { "min", 27, 1, 56, 11, "min", P::at, W::none },
    { "max", 88, 1, 56, 11, "max", P::at, W::none },
    { "Q", 147, 1, 56, 11, "Q", P::at, W::none },
};

// The settings window, 662 x 401, in window pixels: names for the values the settings page sets.
// The buttons and the three boxes carry their own texts; each slider's value shows under its right end.
constexpr LayoutRow settingsWindow[] = {
    { "title", 231, 6, 200, 30, "SETTINGS", P::title, W::none },
    { "chord groove", 410, 56, 200, 25, "", P::none, W::slot },
    { "sample start groove", 410, 106, 200, 25, "", P::none, W::slot },
    { "buffer groove", 410, 155, 200, 25, "", P::none, W::slot },
    { "legato groove", 410, 204, 200, 25, "", P::none, W::slot },
    { "light groove", 410, 252, 200, 25, "", P::none, W::slot },
    { "threshold38", 212, 64, 140, 16, "picking noise thr.", P::at, W::none },
    { "threshold39", 212, 91, 140, 16, "muting thr.", P::at, W::none },
    { "threshold40", 212, 133, 140, 16, "softer thr.", P::at, W::none },
    { "threshold41", 212, 160, 140, 16, "tapping thr.", P::at, W::none },
    { "sustainCheckBox", 212, 203, 140, 16, "sustain at start", P::at, W::none },
    { "chordSlider", 410, 81, 136, 16, "chord detection", P::at, W::none },
    { "sampleStartSlider", 410, 131, 136, 16, "sample start", P::at, W::none },
    { "bufferSizeSlider", 410, 180, 136, 16, "disk buffer", P::at, W::none },
    { "legatoSlider", 410, 229, 136, 16, "legato release", P::at, W::none },
    { "lightSlider", 410, 279, 136, 16, "page light", P::at, W::none },
    { "resampleField", 63, 193, 97, 16, "sample quality", P::at, W::none },
    { "scaleField", 63, 251, 97, 16, "window size", P::at, W::none },
};

// The loops window, 719 x 467, in window pixels: the heading (the close button sits in it), the
// frames of the two lists with their column captions, and the well of the preview buttons.
constexpr LayoutRow loopsWindow[] = {
    { "heading", 8, 6, 703, 34, "", P::none, W::frame },
    { "title", 259, 8, 200, 30, "LOOPS", P::title, W::none },
    { "groupScrollList", 26, 63, 265, 337, "", P::none, W::frame },
    { "loopScrollList", 299, 63, 398, 379, "", P::none, W::frame },
    { "groups", 56, 47, 128, 13, "GROUPS", P::at, W::none },
    { "group rating", 186, 47, 86, 13, "RATING", P::at, W::none },
    { "loops", 303, 47, 222, 13, "LOOPS", P::at, W::none },
    { "loop rating", 525, 47, 86, 13, "RATING", P::at, W::none },
    { "bpm", 611, 47, 68, 13, "BPM", P::at, W::none },
    { "preview", 22, 402, 258, 44, "", P::none, W::frame },
};

constexpr Layout all[] = {
    { "/setting_bg.png", "SETTINGS", settingsWindow },
    { "/loopswindow.png", "LOOPS", loopsWindow },
    { "/bg.png", "", playingPage, true },
    { "/effect_bg.png", "", rackPage },
    { "/effect_wah_base_bg.png", "", wahPicture },
    { "/effect_wah_slash_bg.png", "", wahPicture },
    { "/effect_wah_10_bg.png", "", wahPicture },
    { "/effect_wah_46_bg.png", "", wahPicture },
    { "/effect_wah_47_bg.png", "", wahPicture },
    { "/effect_wah_fuzz_bg.png", "", wahPicture },
    { "/effect_wah_morley_bg.png", "", wahPicture },
};
} // namespace

namespace
{
/** The layouts of the effect panels: made from each panel's control table, once. */
struct PanelTableLayouts
{
    PanelTableLayouts()
    {
        for (const auto* table : gvn::panels::panelTables())
        {
            if (table->rows.empty())
                continue;
            auto& rows = storage.emplace_back();
            // Every row, so that the generator keeps the panel's name off every control (a
            // switch draws its own words and needs no caption or well).
            for (const auto& row : table->rows)
                rows.push_back ({ row.caption, row.x, row.y, row.width, row.height, row.caption, row.place, row.well });
            made.push_back ({ table->background, table->effectName, rows });
        }
    }

    std::deque<std::vector<LayoutRow>> storage;
    std::vector<Layout> made;
};

const PanelTableLayouts& panelTableLayouts()
{
    static const PanelTableLayouts layouts;
    return layouts;
}
} // namespace

Area captionArea (const LayoutRow& row) noexcept
{
    const float x = (float) row.x, y = (float) row.y, w = (float) row.width, h = (float) row.height;
    switch (row.place)
    {
        case CaptionPlace::none: return {};
        case CaptionPlace::at:
        case CaptionPlace::title: return { x, y, w, h };
        case CaptionPlace::inside: return { x, y + 3.0f, w, 14.0f };
        case CaptionPlace::below: return { x - 16.0f, y + h + 1.0f, w + 32.0f, 12.0f };
        // Clear of a knob well's top tick, which reaches a fifth of the knob above it.
        case CaptionPlace::above: return { x - 16.0f, y - 12.0f - h * 0.1f, w + 32.0f, 11.0f };
        case CaptionPlace::left: return { x - 60.0f, y + h * 0.5f - 6.0f, 58.0f, 12.0f };
        case CaptionPlace::right: return { x + w + 2.0f, y + h * 0.5f - 6.0f, 58.0f, 12.0f };
    }
    return {};
}

std::span<const LayoutRow> rackSlotsHint() noexcept
{
    return rackSlotsHintRows;
}

namespace
{
/** How far a knob's scale may reach: a fifth of its radius beyond the knob, at most its share
    of the space to each other knob's centre (shared in the ratio of their sizes), a pixel clear
    of the meeting point. */
float scaleReach (const Layout& layout, const LayoutRow& row) noexcept
{
    const float cx = (float) row.x + (float) row.width * 0.5f, cy = (float) row.y + (float) row.height * 0.5f;
    const float radius = (float) std::min (row.width, row.height) * 0.5f;
    float outer = radius * 1.2f;
    for (const auto& other : layout.rows)
    {
        if (&other == &row || other.well != Well::round)
            continue;
        const float ox = (float) other.x + (float) other.width * 0.5f, oy = (float) other.y + (float) other.height * 0.5f;
        const float otherRadius = (float) std::min (other.width, other.height) * 0.5f;
        const float distance = std::hypot (ox - cx, oy - cy);
        outer = std::min (outer, distance * radius / std::max (1.0f, radius + otherRadius) - 0.5f);
    }
    return outer;
}
} // namespace

KnobRing knobRingOf (const Layout& layout, const LayoutRow& row) noexcept
{
    // Knobs of one size on one background get one ring: the smallest that any of them needs.
    float outer = scaleReach (layout, row);
    for (const auto& other : layout.rows)
        if (other.well == Well::round && other.width == row.width && other.height == row.height)
            outer = std::min (outer, scaleReach (layout, other));
    outer = std::max (outer, 3.0f);
    const float radius = (float) std::min (row.width, row.height) * 0.5f;
    const float recess = std::max (1.0f, std::min (radius * 1.05f, outer - 3.0f));
    return { (float) row.x + (float) row.width * 0.5f, (float) row.y + (float) row.height * 0.5f, recess, outer };
}

float captionHeight (const LayoutRow& row) noexcept
{
    switch (row.place)
    {
        case CaptionPlace::at: return row.height < 11 ? (float) row.height : 11.0f;
        case CaptionPlace::title: return (float) row.height * 0.55f;
        case CaptionPlace::inside: return 11.0f;
        case CaptionPlace::none: return 0.0f;
        default: return 10.0f;
    }
}

const Layout* layoutFor (std::string_view imageName) noexcept
{
    // A panel's own control table, once filled, is what its background shows.
    for (const auto& layout : panelTableLayouts().made)
        if (imageName == layout.image)
            return &layout;
    for (const auto& layout : all)
        if (imageName == layout.image)
            return &layout;
    return nullptr;
}
} // namespace gvn::resources
