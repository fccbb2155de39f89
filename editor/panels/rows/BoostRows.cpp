// The Booster panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable boostPanel;
const PanelTable boostPanel { 123476, "Booster", "BoostEffectGlut", "/effect_bg_Boost.png", 71, {} };
} // namespace gvn::panels
