// The Utility panel's control rows (see PanelTable.h): the on/off switch and six knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 39, 33, 38, 33, 0),
    knobRow ("/effect_knob0.png", 143, 23, 48, 48, 1, "left delay"),
    knobRow ("/effect_knob0.png", 208, 23, 48, 48, 2, "left vol."),
    knobRow ("/effect_knob0.png", 296, 23, 48, 48, 3, "right delay"),
    knobRow ("/effect_knob0.png", 361, 23, 48, 48, 4, "right vol."),
    knobRow ("/effect_knob0.png", 446, 23, 48, 48, 5, "width"),
    knobRow ("/effect_knob0.png", 529, 23, 48, 48, 6, "level"),
};
} // namespace

extern const PanelTable utilityPanel;
const PanelTable utilityPanel { 123494, "Utility", "UtilityEffectGlut", "/effect_bg_Utility.png", 71, rows };
} // namespace gvn::panels
