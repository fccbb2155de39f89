// The PitchPedal panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable pitchPedalPanel;
const PanelTable pitchPedalPanel { 123496, "PitchPedal", "PitchPedalGlut", "/effect_bg_Pitch.png", 71, {} };
} // namespace gvn::panels
