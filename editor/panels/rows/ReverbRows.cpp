// The Reverb panel's control rows (see PanelTable.h): the on/off switch and four knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 27, 38, 33, 0),
    knobRow ("/effect_knob5.png", 175, 31, 30, 30, 1, "room size"),
    knobRow ("/effect_knob5.png", 275, 31, 30, 30, 2, "damping"),
    knobRow ("/effect_knob5.png", 376, 31, 30, 30, 3, "width"),
    knobRow ("/effect_knob5.png", 478, 31, 30, 30, 4, "mix"),
};
} // namespace

extern const PanelTable reverbPanel;
const PanelTable reverbPanel { 123492, "Reverb", "ReverbEffectGlut", "/effect_bg_Reverb.png", 71, rows };
} // namespace gvn::panels
