// The Tap Delay panel's control rows (see PanelTable.h): the On and Sync switches, the Mix, Rate and
// Depth column and three taps of six knobs (captions over the first tap).
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
// Rows run in parameter order, not in screen order. Mix, rate and depth (2, 9 and 16) share the
// column at x 542, and each is followed by the six knobs of one tap, so the taps start at 3, 10
// and 17. Knob k (0 to 5) of tap t (0 to 2) has index 3 + 7 * t + k: pan on the third tap is 3 +
// 14 + 4 = 21. The taps share six x places, so moving a column means changing three rows.
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 30, 30, 38, 33, 0),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 33, 155, 23, 30, 1, "sync", CaptionPlace::above),
    knobRow ("/effect_knob1.png", 542, 28, 40, 40, 2, "mix"),
    knobRow ("/effect_knob1.png", 83, 47, 40, 40, 3, "time"),
    knobRow ("/effect_knob1.png", 153, 47, 40, 40, 4, "feedback"),
    knobRow ("/effect_knob1.png", 242, 47, 40, 40, 5, "low-cut"),
    knobRow ("/effect_knob1.png", 316, 47, 40, 40, 6, "high-cut"),
    knobRow ("/effect_knob1.png", 397, 47, 40, 40, 7, "pan"),
    knobRow ("/effect_knob1.png", 471, 47, 40, 40, 8, "level"),
    knobRow ("/effect_knob1.png", 542, 94, 40, 40, 9, "rate"),
    knobRow ("/effect_knob1.png", 83, 109, 40, 40, 10, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 153, 109, 40, 40, 11, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 242, 109, 40, 40, 12, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 316, 109, 40, 40, 13, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 397, 109, 40, 40, 14, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 471, 109, 40, 40, 15, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 542, 160, 40, 40, 16, "depth"),
    knobRow ("/effect_knob1.png", 83, 165, 40, 40, 17, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 153, 165, 40, 40, 18, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 242, 165, 40, 40, 19, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 316, 165, 40, 40, 20, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 397, 165, 40, 40, 21, "", CaptionPlace::none),
    knobRow ("/effect_knob1.png", 471, 165, 40, 40, 22, "", CaptionPlace::none),
    artworkRow (8, 72, 70, 12, "tap 1", CaptionPlace::at),
    artworkRow (8, 123, 70, 12, "tap 2", CaptionPlace::at),
    artworkRow (8, 192, 70, 12, "tap 3", CaptionPlace::at),
};
} // namespace

// This declaration lets other files link to the table, since a const is otherwise private to its
// own file.
extern const PanelTable tapDelayPanel;
const PanelTable tapDelayPanel { 123491, "Tap Delay", "TapDelayEffectGlut", "/effect_bg_TapDelay.png", 223, rows };
} // namespace gvn::panels
