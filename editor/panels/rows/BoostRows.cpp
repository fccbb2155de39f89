// The Booster panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 39, 33, 38, 33, 0),
    knobRow ("/effect_knob0.png", 135, 23, 48, 48, 1, "bottom gain"),
    knobRow ("/effect_knob0.png", 225, 23, 48, 48, 2, "low freq."),
    knobRow ("/effect_knob0.png", 287, 23, 48, 48, 3, "low gain"),
    knobRow ("/effect_knob0.png", 375, 23, 48, 48, 4, "high freq."),
    knobRow ("/effect_knob0.png", 437, 23, 48, 48, 5, "high gain"),
    knobRow ("/effect_knob0.png", 529, 23, 48, 48, 6, "level"),
};
} // namespace

extern const PanelTable boostPanel;
const PanelTable boostPanel { 123476, "Booster", "BoostEffectGlut", "/effect_bg_Boost.png", 71, rows };
} // namespace gvn::panels
