// The Flanger panel's control rows (see PanelTable.h): the sync, stereo and on/off switches, then the
// knobs from Speed to Level.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 159, 25, 23, 30, 1, "sync", CaptionPlace::above),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 213, 25, 23, 30, 2, "stereo", CaptionPlace::above),
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 25, 26, 50, 29, 0),
    knobRow ("/effect_knob7.png", 121, 26, 25, 25, 3, "speed"),
    knobRow ("/effect_knob7.png", 270, 26, 25, 25, 4, "depth"),
    knobRow ("/effect_knob7.png", 342, 26, 25, 25, 5, "delay"),
    knobRow ("/effect_knob7.png", 413, 26, 25, 25, 6, "feedback"),
    knobRow ("/effect_knob7.png", 485, 26, 25, 25, 7, "mix"),
    knobRow ("/effect_knob7.png", 557, 26, 25, 25, 8, "level"),
};
} // namespace

extern const PanelTable flangerPanel;
const PanelTable flangerPanel { 123484, "Flanger", "FlangerEffectGlut", "/effect_bg_Flanger.png", 55, rows };
} // namespace gvn::panels
