// The Compressor panel's control rows (see PanelTable.h): the on/off switch and eleven knobs in one row.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
// The last number in each row is the effect-local parameter index. It is written out rather than
// taken from the row's position: 0 is the switch, and 1 to 11 run through the knobs from left to
// right.
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 28, 36, 38, 33, 0),
    knobRow ("/effect_knob4.png", 101, 43, 33, 33, 1, "sc lo-cut"),
    knobRow ("/effect_knob4.png", 151, 43, 33, 33, 2, "sc hi-cut"),
    knobRow ("/effect_knob4.png", 200, 43, 33, 33, 3, "sc freq"),
    knobRow ("/effect_knob4.png", 239, 43, 33, 33, 4, "sc Q"),
    knobRow ("/effect_knob4.png", 279, 43, 33, 33, 5, "sc gain"),
    knobRow ("/effect_knob4.png", 332, 43, 33, 33, 6, "lookahead"),
    knobRow ("/effect_knob4.png", 380, 43, 33, 33, 7, "thr."),
    knobRow ("/effect_knob4.png", 429, 43, 33, 33, 8, "ratio"),
    knobRow ("/effect_knob4.png", 477, 43, 33, 33, 9, "attack"),
    knobRow ("/effect_knob4.png", 525, 43, 33, 33, 10, "release"),
    knobRow ("/effect_knob4.png", 572, 43, 33, 33, 11, "level"),
};
} // namespace

// A const at namespace scope is local to its file by default; this declaration gives the table
// external linkage, so other files can refer to it.
extern const PanelTable compressorPanel;
const PanelTable compressorPanel { 123489, "Compressor", "CompressorEffectGlut", "/effect_bg_Compressor.png", 91, rows };
} // namespace gvn::panels
