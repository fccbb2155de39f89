// The Wahwah panel's control rows (see PanelTable.h): the on/off and LFO sync switches, the Pedal knob
// and four more knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 44, 24, 38, 33, 0),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 154, 31, 23, 30, 1, "lfo sync", CaptionPlace::above),
    knobRow ("/effect_knob4.png", 227, 25, 33, 33, 2, "pedal"),
    knobRow ("/effect_knob4.png", 305, 25, 33, 33, 3, "lfo depth"),
    knobRow ("/effect_knob4.png", 383, 25, 33, 33, 4, "lfo speed"),
    knobRow ("/effect_knob4.png", 461, 25, 33, 33, 5, "mix"),
    knobRow ("/effect_knob4.png", 539, 25, 33, 33, 6, "level"),
};
} // namespace

extern const PanelTable wahWahPanel;
const PanelTable wahWahPanel { 123487, "Wahwah", "WahWahEffectGlut", "/effect_bg_WahWah.png", 64, rows };
} // namespace gvn::panels
