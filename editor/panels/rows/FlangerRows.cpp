// The Flanger panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable flangerPanel;
const PanelTable flangerPanel { 123484, "Flanger", "FlangerEffectGlut", "/effect_bg_Flanger.png", 55, {} };
} // namespace gvn::panels
