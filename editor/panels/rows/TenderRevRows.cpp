// The TenderRev panel's control rows (see PanelTable.h): the on/off switch, then one knob per
// further parameter, each bound by its effect-local index.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr ControlRow rows[] = {
    toggleRow ("/effect_button2_dn.png", "/effect_button2_up.png", 57, 44, 50, 29, 0),
    knobRow ("/effect_knob_TenderRev.png", 201, 19, 50, 50, 1, "volume"),
    knobRow ("/effect_knob_TenderRev.png", 277, 19, 50, 50, 2, "treble"),
    knobRow ("/effect_knob_TenderRev.png", 354, 19, 50, 50, 3, "mid freq"),
    knobRow ("/effect_knob_TenderRev.png", 431, 19, 50, 50, 4, "middle"),
    knobRow ("/effect_knob_TenderRev.png", 507, 19, 50, 50, 5, "bass"),
};
} // namespace

extern const PanelTable tenderRevPanel;
const PanelTable tenderRevPanel { 123506, "TenderRev", "TenderRevGlut", "/effect_bg_TenderRev.png", 112, rows };
} // namespace gvn::panels
