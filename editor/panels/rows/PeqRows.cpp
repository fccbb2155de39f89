// The PEQ panel's control rows (see PanelTable.h): the on/off switch, four bands of frequency, gain
// and Q, and the level.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 3, 28, 50, 29, 0),
    knobRow ("/effect_knob7.png", 70, 29, 25, 25, 1, "freq"),
    knobRow ("/effect_knob7.png", 108, 29, 25, 25, 2, "gain"),
    knobRow ("/effect_knob7.png", 145, 29, 25, 25, 3, "Q"),
    knobRow ("/effect_knob7.png", 200, 29, 25, 25, 4, "freq"),
    knobRow ("/effect_knob7.png", 238, 29, 25, 25, 5, "gain"),
    knobRow ("/effect_knob7.png", 275, 29, 25, 25, 6, "Q"),
    knobRow ("/effect_knob7.png", 330, 29, 25, 25, 7, "freq"),
    knobRow ("/effect_knob7.png", 368, 29, 25, 25, 8, "gain"),
    knobRow ("/effect_knob7.png", 405, 29, 25, 25, 9, "Q"),
    knobRow ("/effect_knob7.png", 460, 29, 25, 25, 10, "freq"),
    knobRow ("/effect_knob7.png", 498, 29, 25, 25, 11, "gain"),
    knobRow ("/effect_knob7.png", 535, 29, 25, 25, 12, "Q"),
    knobRow ("/effect_knob7.png", 584, 29, 25, 25, 13, "level"),
};
} // namespace

extern const PanelTable peqPanel;
const PanelTable peqPanel { 123480, "PEQ", "PeqEffectGlut", "/effect_bg_Peq.png", 59, rows };
} // namespace gvn::panels
