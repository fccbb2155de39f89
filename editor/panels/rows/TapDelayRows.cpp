// The Tap Delay panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable tapDelayPanel;
const PanelTable tapDelayPanel { 123491, "Tap Delay", "TapDelayEffectGlut", "/effect_bg_TapDelay.png", 223, {} };
} // namespace gvn::panels
