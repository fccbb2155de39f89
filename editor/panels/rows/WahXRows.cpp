// The WahX panel's control rows (see PanelTable.h): the type label and its menu button, the
// on/off switch, the envelope and LFO groups, the Min, Max and Q knobs over the type's picture
// and the tall Pedal. The type rows, the three type knobs' strips and the Pedal are the panel's
// own (their pictures follow the chosen type); the rest carry the standard bindings.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    { ControlKind::choice, "", "", 326, 12, 123, 13, 1, Binding::custom, 7, 128, "", CaptionPlace::none, Well::frame },
    { ControlKind::choice, "/effect_button3_up.png", "", 452, 9, 20, 21, 1, Binding::custom, 0, 128, "", CaptionPlace::none, Well::none },
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 27, 38, 38, 33, 0),
    knobRow ("/effect_env_knob.png", 132, 48, 25, 25, 2, "peak"),
    knobRow ("/effect_env_knob.png", 165, 48, 25, 25, 3, "depth"),
    toggleRow ("/sync_dn.png", "/sync_up.png", 200, 57, 26, 11, 4, "sync", CaptionPlace::above),
    knobRow ("/effect_lfo_knob.png", 232, 48, 25, 25, 5, "speed"),
    knobRow ("/effect_lfo_knob.png", 269, 48, 25, 25, 6, "depth"),
    knobRow ("/effect_wah_base_knob.png", 355, 44, 40, 40, 7, "min"),
    knobRow ("/effect_wah_base_knob.png", 416, 44, 40, 40, 8, "max"),
    knobRow ("/effect_wah_base_knob.png", 475, 44, 40, 40, 9, "Q"),
    { ControlKind::knob, "/effect_wah_base_pedal.png", "", 548, 10, 60, 79, 10, Binding::custom, 0, 128, "", CaptionPlace::none, Well::none },
    artworkRow (128, 20, 66, 12, "envelope", CaptionPlace::at),
    artworkRow (200, 20, 96, 12, "LFO", CaptionPlace::at),
};
} // namespace

extern const PanelTable wahXPanel;
const PanelTable wahXPanel { 123495, "WahX", "WahXEffectGlut", "/effect_bg_WahX.png", 89, rows };
} // namespace gvn::panels
