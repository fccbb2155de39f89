// The SuperDrunk panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable superDrunkPanel;
const PanelTable superDrunkPanel { 123503, "SuperDrunk", "SuperDrunkGlut", "/effect_bg_SuperDrunk.png", 71, {} };
} // namespace gvn::panels
