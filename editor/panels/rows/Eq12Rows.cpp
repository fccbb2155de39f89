// The EQ12 panel's control rows (see PanelTable.h): the on/off switch, twelve band gains and the level.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
// The band knobs stand 40 pixels apart, so knob n has x = 90 + 40 * (n - 1), which puts knob 12 at
// 530. The level knob leaves that grid and sits at 572. Each knob is 33 pixels wide, so
// neighbouring bands have 7 pixels between them.
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 28, 36, 38, 33, 0),
    knobRow ("/effect_knob4.png", 90, 43, 33, 33, 1, "81"),
    knobRow ("/effect_knob4.png", 130, 43, 33, 33, 2, "132"),
    knobRow ("/effect_knob4.png", 170, 43, 33, 33, 3, "217"),
    knobRow ("/effect_knob4.png", 210, 43, 33, 33, 4, "324"),
    knobRow ("/effect_knob4.png", 250, 43, 33, 33, 5, "445"),
    knobRow ("/effect_knob4.png", 290, 43, 33, 33, 6, "534"),
    knobRow ("/effect_knob4.png", 330, 43, 33, 33, 7, "647"),
    knobRow ("/effect_knob4.png", 370, 43, 33, 33, 8, "798"),
    knobRow ("/effect_knob4.png", 410, 43, 33, 33, 9, "1k"),
    knobRow ("/effect_knob4.png", 450, 43, 33, 33, 10, "2k"),
    knobRow ("/effect_knob4.png", 490, 43, 33, 33, 11, "2.9k"),
    knobRow ("/effect_knob4.png", 530, 43, 33, 33, 12, "6k"),
    knobRow ("/effect_knob4.png", 572, 43, 33, 33, 13, "level"),
};
} // namespace

// Without this declaration the const below would have internal linkage and could not be reached
// from another file.
extern const PanelTable eq12Panel;
const PanelTable eq12Panel { 123479, "EQ12", "Eq12EffectGlut", "/effect_bg_Eq12.png", 90, rows };
} // namespace gvn::panels
