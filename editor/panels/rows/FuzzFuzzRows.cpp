// The FuzzFuzz panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 47, 29, 38, 33, 0),
    knobRow ("/effect_knob_fuzzfuzz.png", 168, 25, 38, 38, 1, "volume"),
    knobRow ("/effect_knob_fuzzfuzz.png", 488, 25, 38, 38, 2, "fuzz"),
};
} // namespace

extern const PanelTable fuzzFuzzPanel;
const PanelTable fuzzFuzzPanel { 123500, "FuzzFuzz", "FuzzFuzzGlut", "/effect_bg_FuzzFuzz.png", 71, rows };
} // namespace gvn::panels
