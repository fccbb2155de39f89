// The Chorus panel's control rows (see PanelTable.h): the sync, stereo and on/off switches, then the
// knobs from Speed to Level.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 159, 25, 23, 30, 1, "sync", CaptionPlace::above),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 213, 25, 23, 30, 2, "stereo", CaptionPlace::above),
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 25, 26, 50, 29, 0),
    knobRow ("/effect_knob7.png", 121, 26, 25, 25, 3, "speed"),
    knobRow ("/effect_knob7.png", 300, 26, 25, 25, 4, "depth"),
    knobRow ("/effect_knob7.png", 378, 26, 25, 25, 5, "delay"),
    knobRow ("/effect_knob7.png", 456, 26, 25, 25, 6, "mix"),
    knobRow ("/effect_knob7.png", 557, 26, 25, 25, 7, "level"),
};
} // namespace

extern const PanelTable chorusPanel;
const PanelTable chorusPanel { 123485, "Chorus", "ChorusEffectGlut", "/effect_bg_Chorus.png", 55, rows };
} // namespace gvn::panels
