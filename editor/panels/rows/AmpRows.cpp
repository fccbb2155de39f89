// The AMP panel's control rows (see PanelTable.h): the model selector (name and menu button), the
// on/off switch and seven knobs.
#include "PanelTable.h"

namespace gvn::panels
{
namespace
{
constexpr const char* strip = "/effect_knob1.png";
constexpr ControlRow rows[] = {
    choiceRow (92, 12, 123, 13, 1, 16, "model", CaptionPlace::left),
    menuButtonRow (219, 9, 1),
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 34, 71, 38, 33, 0),
    knobRow (strip, 95, 62, 40, 40, 2, "drive"),
    knobRow (strip, 159, 62, 40, 40, 3, "low gain"),
    knobRow (strip, 224, 62, 40, 40, 4, "mid freq"),
    knobRow (strip, 288, 62, 40, 40, 5, "mid gain"),
    knobRow (strip, 352, 62, 40, 40, 6, "high gain"),
    knobRow (strip, 417, 62, 40, 40, 7, "presence"),
    knobRow (strip, 481, 62, 40, 40, 8, "level"),
};
} // namespace

extern const PanelTable ampPanel;
const PanelTable ampPanel { 123481, "AMP", "AmpEffectGlut", "/effect_bg_AMP_fixed.png", 118, rows };
} // namespace gvn::panels
