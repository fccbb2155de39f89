// The WahX panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable wahXPanel;
const PanelTable wahXPanel { 123495, "WahX", "WahXEffectGlut", "/effect_bg_WahX.png", 89, {} };
} // namespace gvn::panels
