// The Screamer panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable screamerPanel;
const PanelTable screamerPanel { 123477, "Screamer", "ScreamerEffectGlut", "/effect_bg_Screamer.png", 71, {} };
} // namespace gvn::panels
