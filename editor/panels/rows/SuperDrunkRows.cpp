// The SuperDrunk panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob0.png", 206, 20, 48, 48, 1, "drive"),
    knobRow ("/effect_knob0.png", 321, 20, 48, 48, 2, "tone"),
    knobRow ("/effect_knob0.png", 434, 20, 48, 48, 3, "level"),
};
} // namespace

extern const PanelTable superDrunkPanel;
const PanelTable superDrunkPanel { 123503, "SuperDrunk", "SuperDrunkGlut", "/effect_bg_SuperDrunk.png", 71, rows };
} // namespace gvn::panels
