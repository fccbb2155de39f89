// The PitchPedal panel's control rows (see PanelTable.h): the on/off switch, the Level knob, the
// Low and High knobs stepping through their 25 semitones (-24..0 and 0..24), and the Pedal knob.
// The panel adds the Pedal's controller box above the Pedal knob.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob0.png", 205, 22, 48, 48, 1, "level"),
    steppedKnobRow ("/effect_knob0.png", 301, 22, 48, 48, 2, 24, "low"),
    steppedKnobRow ("/effect_knob0.png", 397, 22, 48, 48, 3, 24, "high"),
    knobRow ("/effect_knob0.png", 493, 22, 48, 48, 4, "pedal"),
};
} // namespace

extern const PanelTable pitchPedalPanel;
const PanelTable pitchPedalPanel { 123496, "PitchPedal", "PitchPedalGlut", "/effect_bg_Pitch.png", 71, rows };
} // namespace gvn::panels
