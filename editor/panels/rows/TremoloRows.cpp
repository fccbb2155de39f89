// The Tremolo panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable tremoloPanel;
const PanelTable tremoloPanel { 123483, "Tremolo", "TremoloEffectGlut", "/effect_bg_Tremolo.png", 55, {} };
} // namespace gvn::panels
