// The Stepper panel's control rows (see PanelTable.h): the on/off switch, the six knobs beside
// their patterns, and the places of the three sixteen-step charts (pan, volume, filter), which the
// panel builds itself and whose names the background carries in the strips above them.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 37, 33, 38, 33, 0),
    knobRow ("/effect_knob6.png", 184, 73, 24, 24, 1, "pan depth", CaptionPlace::below),
    knobRow ("/effect_knob6.png", 45, 147, 24, 24, 2, "clock", CaptionPlace::below),
    knobRow ("/effect_knob6.png", 185, 168, 24, 24, 3, "vol depth", CaptionPlace::below),
    knobRow ("/effect_knob6.png", 101, 263, 24, 24, 4, "Q", CaptionPlace::below),
    knobRow ("/effect_knob6.png", 142, 263, 24, 24, 5, "freq", CaptionPlace::below),
    knobRow ("/effect_knob6.png", 185, 263, 24, 24, 6, "depth", CaptionPlace::below),
    // The charts fill their places, so each name stands in the strip just above its chart (the
    // strips between two charts are 11 pixels high).
    artworkRow (251, 36, 324, 79, "", CaptionPlace::none),
    artworkRow (251, 126, 324, 79, "", CaptionPlace::none),
    artworkRow (251, 216, 324, 79, "", CaptionPlace::none),
    artworkRow (251, 24, 324, 11, "pan", CaptionPlace::at),
    artworkRow (251, 115, 324, 11, "volume", CaptionPlace::at),
    artworkRow (251, 205, 324, 11, "filter", CaptionPlace::at),
};
} // namespace

extern const PanelTable stepperPanel;
const PanelTable stepperPanel { 123493, "Stepper", "StepperEffectGlut", "/effect_bg_Stepper.png", 316, rows };
} // namespace gvn::panels
