// The MetalBall panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button_dn_MetalBall.png", "/effect_button_up_MetalBall.png", 33, 108, 29, 36, 0),
    // The narrow switch sits in a mount as wide as the other panels' on-buttons.
    artworkRow (28, 108, 39, 36, "", CaptionPlace::none, Well::frame),
    knobRow ("/effect_knob_MetalBall.png", 82, 98, 50, 50, 1, "drive"),
    knobRow ("/effect_knob_MetalBall.png", 148, 98, 50, 50, 2, "low gain"),
    knobRow ("/effect_knob_MetalBall.png", 201, 98, 50, 50, 3, "mid freq"),
    knobRow ("/effect_knob_MetalBall.png", 254, 98, 50, 50, 4, "mid gain"),
    knobRow ("/effect_knob_MetalBall.png", 305, 98, 50, 50, 5, "high gain"),
    knobRow ("/effect_knob_MetalBall.png", 359, 98, 50, 50, 6, "presence"),
    knobRow ("/effect_knob_MetalBall.png", 425, 98, 50, 50, 7, "boom"),
    knobRow ("/effect_knob_MetalBall.png", 475, 98, 50, 50, 8, "ultrahigh"),
    knobRow ("/effect_knob_MetalBall.png", 539, 98, 50, 50, 9, "level"),
};
} // namespace

extern const PanelTable metalBallPanel;
const PanelTable metalBallPanel { 123509, "MetalBall", "MetalBallGlut", "/effect_bg_MetalBall.png", 177, rows };
} // namespace gvn::panels
