// The Tremolo panel's control rows (see PanelTable.h): the sync, stereo and on/off switches, then the
// Speed, Depth, Shape and Level knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 159, 25, 23, 30, 1, "sync", CaptionPlace::above),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 211, 25, 23, 30, 2, "stereo", CaptionPlace::above),
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 25, 26, 50, 29, 0),
    knobRow ("/effect_knob7.png", 121, 27, 25, 25, 3, "speed"),
    knobRow ("/effect_knob7.png", 325, 27, 25, 25, 4, "depth"),
    knobRow ("/effect_knob7.png", 427, 27, 25, 25, 5, "shape"),
    knobRow ("/effect_knob7.png", 557, 27, 25, 25, 6, "level"),
};
} // namespace

extern const PanelTable tremoloPanel;
const PanelTable tremoloPanel { 123483, "Tremolo", "TremoloEffectGlut", "/effect_bg_Tremolo.png", 55, rows };
} // namespace gvn::panels
