// The Wahwah panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable wahWahPanel;
const PanelTable wahWahPanel { 123487, "Wahwah", "WahWahEffectGlut", "/effect_bg_WahWah.png", 64, {} };
} // namespace gvn::panels
