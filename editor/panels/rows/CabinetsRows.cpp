// The Cabinets panel's control rows (see PanelTable.h): four cabinets, two by two, each with a
// response selector (name and menu button), a phase and an on switch, and delay, vol and pan knobs.
// The delay knobs are the small strip, above the pan knobs, so that every control and caption
// stands clear of the others; the vol and pan knobs start just below the menu buttons.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr const char* strip = "/effect_knob3.png";
constexpr const char* smallStrip = "/effect_knob5.png";
constexpr ControlRow toggle (const char* on, const char* off, int x, int y, int w, int h, int param) noexcept
{
    return toggleRow (on, off, x, y, w, h, param);
}
constexpr ControlRow phase (int x, int y, int param) noexcept
{
    return toggle ("/effect_button4_dn.png", "/effect_button4_up.png", x, y, 60, 29, param);
}
constexpr ControlRow on (int x, int y, int param) noexcept
{
    return toggle ("/effect_button2_dn.png", "/effect_button2_up.png", x, y, 50, 29, param);
}
constexpr ControlRow rows[] = {
    choiceRow (57, 38, 138, 17, 0, 0),
    menuButtonRow (192, 35, 0),
    choiceRow (317, 38, 138, 17, 1, 0),
    menuButtonRow (452, 35, 1),
    phase (117, 60, 2),
    phase (377, 60, 3),
    on (55, 66, 4),
    on (315, 66, 5),
    choiceRow (57, 113, 138, 17, 6, 0),
    menuButtonRow (192, 111, 6),
    choiceRow (317, 113, 138, 17, 7, 0),
    menuButtonRow (452, 111, 7),
    phase (117, 135, 8),
    phase (377, 135, 9),
    on (55, 141, 10),
    on (315, 141, 11),
    knobRow (smallStrip, 268, 8, 30, 30, 12, "delay", CaptionPlace::left),
    knobRow (smallStrip, 528, 8, 30, 30, 13, "delay", CaptionPlace::left),
    knobRow (strip, 202, 56, 40, 40, 14, "vol"),
    knobRow (strip, 263, 56, 40, 40, 15, "pan"),
    knobRow (strip, 461, 56, 40, 40, 16, "vol"),
    knobRow (strip, 523, 56, 40, 40, 17, "pan"),
    knobRow (smallStrip, 268, 98, 30, 30, 18, "delay", CaptionPlace::left),
    knobRow (smallStrip, 528, 98, 30, 30, 19, "delay", CaptionPlace::left),
    knobRow (strip, 202, 132, 40, 40, 20, "vol", CaptionPlace::below),
    knobRow (strip, 263, 132, 40, 40, 21, "pan", CaptionPlace::below),
    knobRow (strip, 461, 132, 40, 40, 22, "vol", CaptionPlace::below),
    knobRow (strip, 523, 132, 40, 40, 23, "pan", CaptionPlace::below),
    artworkRow (57, 22, 138, 13, "cabinet 1", CaptionPlace::at),
    artworkRow (317, 22, 138, 13, "cabinet 2", CaptionPlace::at),
    artworkRow (57, 97, 138, 13, "cabinet 3", CaptionPlace::at),
    artworkRow (317, 97, 138, 13, "cabinet 4", CaptionPlace::at),
};
} // namespace

extern const PanelTable cabinetsPanel;
const PanelTable cabinetsPanel { 123482, "Cabinets", "CabinetsEffectGlut", "/effect_bg_Cabinets.png", 201, rows };
} // namespace gvn::panels
