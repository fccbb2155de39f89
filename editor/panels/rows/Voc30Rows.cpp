// The Voc30 panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 52, 65, 50, 29, 0),
    knobRow ("/effect_knob_Voc30.png", 148, 39, 48, 48, 1, "normal"),
    knobRow ("/effect_knob_Voc30.png", 204, 39, 48, 48, 2, "brilliant"),
    knobRow ("/effect_knob_Voc30.png", 268, 39, 48, 48, 3, "low"),
    knobRow ("/effect_knob_Voc30.png", 321, 39, 48, 48, 4, "mid freq"),
    knobRow ("/effect_knob_Voc30.png", 370, 39, 48, 48, 5, "mid"),
    knobRow ("/effect_knob_Voc30.png", 421, 39, 48, 48, 6, "high"),
    knobRow ("/effect_knob_Voc30.png", 484, 39, 48, 48, 7, "level"),
    knobRow ("/effect_knob_Voc30.png", 539, 39, 48, 48, 8, "presence"),
};
} // namespace

extern const PanelTable voc30Panel;
const PanelTable voc30Panel { 123505, "Voc30", "Voc30Glut", "/effect_bg_Voc30.png", 128, rows };
} // namespace gvn::panels
