// The BassGuy panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 67, 60, 50, 29, 0),
    knobRow ("/effect_knob_BassGuy.png", 158, 21, 60, 60, 1, "bass"),
    knobRow ("/effect_knob_BassGuy.png", 229, 21, 60, 60, 2, "mid freq"),
    knobRow ("/effect_knob_BassGuy.png", 300, 21, 60, 60, 3, "mid"),
    knobRow ("/effect_knob_BassGuy.png", 370, 21, 60, 60, 4, "treble"),
    knobRow ("/effect_knob_BassGuy.png", 441, 21, 60, 60, 5, "presence"),
    knobRow ("/effect_knob_BassGuy.png", 512, 21, 60, 60, 6, "volume"),
};
} // namespace

extern const PanelTable bassGuyPanel;
const PanelTable bassGuyPanel { 123507, "BassGuy", "BassGuyGlut", "/effect_bg_BassGuy.png", 105, rows };
} // namespace gvn::panels
