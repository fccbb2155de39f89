// The BigBuff panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob_BigBuff.png", 207, 23, 38, 38, 1, "level"),
    knobRow ("/effect_knob_BigBuff.png", 341, 23, 38, 38, 2, "tone"),
    knobRow ("/effect_knob_BigBuff.png", 467, 23, 38, 38, 3, "sustain"),
};
} // namespace

extern const PanelTable bigBuffPanel;
const PanelTable bigBuffPanel { 123504, "BigBuff", "BigBuffGlut", "/effect_bg_BigBuff.png", 70, rows };
} // namespace gvn::panels
