// The Brit800 panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button_dn_Brit800.png", "/effect_button_up_Brit800.png", 29, 61, 25, 33, 0),
    // The narrow switch sits in a mount as wide as the other panels' on-buttons.
    artworkRow (22, 61, 39, 33, "", CaptionPlace::none, Well::frame),
    knobRow ("/effect_knob_Brit800.png", 75, 51, 48, 48, 1, "gain"),
    knobRow ("/effect_knob_Brit800.png", 151, 51, 48, 48, 2, "low"),
    knobRow ("/effect_knob_Brit800.png", 228, 51, 48, 48, 3, "mid"),
    knobRow ("/effect_knob_Brit800.png", 304, 51, 48, 48, 4, "high"),
    knobRow ("/effect_knob_Brit800.png", 380, 51, 48, 48, 5, "presence"),
    knobRow ("/effect_knob_Brit800.png", 457, 51, 48, 48, 6, "lead gain"),
    knobRow ("/effect_knob_Brit800.png", 533, 51, 48, 48, 7, "level"),
};
} // namespace

extern const PanelTable brit800Panel;
const PanelTable brit800Panel { 123508, "Brit800", "Brit800Glut", "/effect_bg_Brit800.png", 130, rows };
} // namespace gvn::panels
