// The Overdrive panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob0.png", 228, 22, 48, 48, 1, "drive"),
    knobRow ("/effect_knob0.png", 408, 22, 48, 48, 2, "level"),
};
} // namespace

extern const PanelTable overDrivePanel;
const PanelTable overDrivePanel { 123478, "Overdrive", "OverDriveEffectGlut", "/effect_bg_OverDrive.png", 72, rows };
} // namespace gvn::panels
