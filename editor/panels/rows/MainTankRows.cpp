// The MainTank panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob_MT2.png", 133, 27, 40, 40, 1, "dist"),
    knobRow ("/effect_knob_MT2.png", 209, 27, 40, 40, 2, "low"),
    knobRow ("/effect_knob_MT2.png", 285, 27, 40, 40, 3, "mid freq"),
    knobRow ("/effect_knob_MT2.png", 363, 27, 40, 40, 4, "mid"),
    knobRow ("/effect_knob_MT2.png", 440, 27, 40, 40, 5, "high"),
    knobRow ("/effect_knob_MT2.png", 514, 27, 40, 40, 6, "level"),
};
} // namespace

extern const PanelTable mainTankPanel;
const PanelTable mainTankPanel { 123501, "MainTank", "MainTankGlut", "/effect_bg_MainTank.png", 71, rows };
} // namespace gvn::panels
