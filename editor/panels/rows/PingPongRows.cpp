// The Ping Pong Delay panel's control rows (see PanelTable.h): the on/off and sync switches and seven knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 53, 31, 38, 33, 0),
    toggleRow ("/effect_button1_dn.png", "/effect_button1_up.png", 151, 37, 23, 30, 1, "sync", CaptionPlace::above),
    knobRow ("/effect_knob1.png", 185, 27, 40, 40, 2, "time"),
    knobRow ("/effect_knob1.png", 242, 27, 40, 40, 3, "feedback"),
    knobRow ("/effect_knob1.png", 312, 27, 40, 40, 4, "low-cut"),
    knobRow ("/effect_knob1.png", 367, 27, 40, 40, 5, "high-cut"),
    knobRow ("/effect_knob1.png", 432, 27, 40, 40, 6, "rate"),
    knobRow ("/effect_knob1.png", 482, 27, 40, 40, 7, "depth"),
    knobRow ("/effect_knob1.png", 540, 27, 40, 40, 8, "mix"),
};
} // namespace

extern const PanelTable pingPongPanel;
const PanelTable pingPongPanel { 123490, "Ping Pong Delay", "PingPongEffectGlut", "/effect_bg_PingPong.png", 76, rows };
} // namespace gvn::panels
