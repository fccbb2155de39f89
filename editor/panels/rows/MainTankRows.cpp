// The MainTank panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable mainTankPanel;
const PanelTable mainTankPanel { 123501, "MainTank", "MainTankGlut", "/effect_bg_MainTank.png", 71, {} };
} // namespace gvn::panels
