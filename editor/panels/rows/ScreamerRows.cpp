// The Screamer panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob0.png", 205, 22, 48, 48, 1, "drive"),
    knobRow ("/effect_knob0.png", 320, 22, 48, 48, 2, "tone"),
    knobRow ("/effect_knob0.png", 434, 22, 48, 48, 3, "level"),
};
} // namespace

extern const PanelTable screamerPanel;
const PanelTable screamerPanel { 123477, "Screamer", "ScreamerEffectGlut", "/effect_bg_Screamer.png", 71, rows };
} // namespace gvn::panels
