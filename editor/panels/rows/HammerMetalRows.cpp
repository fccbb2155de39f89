// The HammerMetal panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob_MH2.png", 211, 27, 40, 40, 1, "dist"),
    knobRow ("/effect_knob_MH2.png", 300, 27, 40, 40, 2, "low"),
    knobRow ("/effect_knob_MH2.png", 392, 27, 40, 40, 3, "high"),
    knobRow ("/effect_knob_MH2.png", 483, 27, 40, 40, 4, "level"),
};
} // namespace

extern const PanelTable hammerMetalPanel;
const PanelTable hammerMetalPanel { 123498, "HammerMetal", "HammerMetalGlut", "/effect_bg_HammerMetal.png", 70, rows };
} // namespace gvn::panels
