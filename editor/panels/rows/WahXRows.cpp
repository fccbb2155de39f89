// The WahX panel's control rows (see PanelTable.h): the type label and its menu button, the
// on/off switch, the envelope and LFO groups, the Min, Max and Q knobs over the type's picture
// (which carries their captions) and the tall Pedal. The type rows, the three type knobs' strips and the Pedal are the panel's
// own (their pictures follow the chosen type); the rest carry the standard bindings.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
/** Min, Max or Q: the type's picture lies over this part of the background, so these knobs
    get neither well nor caption here; every picture carries them instead. */
constexpr ControlRow typeKnobRow (int x, int param) noexcept
{
    return { ControlKind::knob, "/effect_wah_base_knob.png", "", x, 44, 40, 40, param, Binding::standard, 0, 128, "",
             CaptionPlace::none, Well::none };
}

constexpr ControlRow rows[] = {
    { ControlKind::choice, "", "", 326, 12, 123, 13, 1, Binding::custom, 7, 128, "", CaptionPlace::none, Well::frame },
    { ControlKind::choice, "/effect_button3_up.png", "", 452, 9, 20, 21, 1, Binding::custom, 0, 128, "", CaptionPlace::none, Well::none },
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 27, 38, 38, 33, 0),
    knobRow ("/effect_env_knob.png", 132, 48, 25, 25, 2, "peak"),
    knobRow ("/effect_env_knob.png", 165, 48, 25, 25, 3, "depth"),
    toggleRow ("/sync_dn.png", "/sync_up.png", 200, 57, 26, 11, 4, "sync", CaptionPlace::above),
    knobRow ("/effect_lfo_knob.png", 232, 48, 25, 25, 5, "speed"),
    knobRow ("/effect_lfo_knob.png", 269, 48, 25, 25, 6, "depth"),
    typeKnobRow (355, 7),
    typeKnobRow (416, 8),
    typeKnobRow (475, 9),
    { ControlKind::knob, "/effect_wah_base_pedal.png", "", 548, 10, 60, 79, 10, Binding::custom, 0, 128, "", CaptionPlace::none, Well::none },
    artworkRow (128, 20, 66, 12, "envelope", CaptionPlace::at),
    artworkRow (200, 20, 96, 12, "LFO", CaptionPlace::at),
    // The type's picture, drawn over the background behind the Min, Max and Q knobs.
    artworkRow (320, 32, 227, 48, "", CaptionPlace::none),
};
} // namespace

extern const PanelTable wahXPanel;
const PanelTable wahXPanel { 123495, "WahX", "WahXEffectGlut", "/effect_bg_WahX.png", 89, rows };
} // namespace gvn::panels
