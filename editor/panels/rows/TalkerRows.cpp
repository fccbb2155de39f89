// The Talker panel's control rows (see PanelTable.h): the on/off and LFO sync switches, the large
// Pedal knob and four more knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 44, 26, 38, 33, 0),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 232, 33, 23, 30, 1, "lfo sync", CaptionPlace::above),
    knobRow ("/effect_knob2.png", 145, 13, 45, 45, 2, "pedal", CaptionPlace::left),
    knobRow ("/effect_knob4.png", 305, 27, 33, 33, 3, "lfo depth"),
    knobRow ("/effect_knob4.png", 383, 27, 33, 33, 4, "lfo speed"),
    knobRow ("/effect_knob4.png", 461, 27, 33, 33, 5, "mix"),
    knobRow ("/effect_knob4.png", 539, 27, 33, 33, 6, "level"),
};
} // namespace

extern const PanelTable talkerPanel;
const PanelTable talkerPanel { 123488, "Talker", "TalkerEffectGlut", "/effect_bg_Talker.png", 68, rows };
} // namespace gvn::panels
