// The Utility panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable utilityPanel;
const PanelTable utilityPanel { 123494, "Utility", "UtilityEffectGlut", "/effect_bg_Utility.png", 71, {} };
} // namespace gvn::panels
