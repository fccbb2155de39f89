// The FullOD panel's control rows (see PanelTable.h): the on/off switch, the two-position HP/LP
// selector (custom: its own binding in FullODPanel.cpp) and three knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr const char* strip = "/effect_knob_FullCD.png";
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    { ControlKind::knob, "/effect_switch_lphp.png", "", 127, 17, 45, 45, 1, Binding::custom, 0, 2, "filter", CaptionPlace::above, Well::none },
    knobRow (strip, 205, 21, 47, 47, 2, "drive"),
    knobRow (strip, 320, 21, 47, 47, 3, "tone"),
    knobRow (strip, 434, 21, 47, 47, 4, "level"),
};
} // namespace

extern const PanelTable fullODPanel;
const PanelTable fullODPanel { 123499, "FullOD", "FullODGlut", "/effect_bg_FullOD.png", 70, rows };
} // namespace gvn::panels
