// The Octave panel's control rows (see PanelTable.h): the on/off switch and five knobs; the two voice
// knobs step through the 49 semitones -24..24.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    steppedKnobRow ("/effect_knob0.png", 183, 22, 48, 48, 1, 48, "voice 1"),
    knobRow ("/effect_knob0.png", 267, 22, 48, 48, 2, "mix 1"),
    steppedKnobRow ("/effect_knob0.png", 351, 22, 48, 48, 3, 48, "voice 2"),
    knobRow ("/effect_knob0.png", 435, 22, 48, 48, 4, "mix 2"),
    knobRow ("/effect_knob0.png", 519, 22, 48, 48, 5, "level"),
};
} // namespace

extern const PanelTable octavePanel;
const PanelTable octavePanel { 123497, "Octave", "OctaveGlut", "/effect_bg_Octave.png", 71, rows };
} // namespace gvn::panels
