// The AMP panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable ampPanel;
const PanelTable ampPanel { 123481, "AMP", "AmpEffectGlut", "/effect_bg_AMP_fixed.png", 118, {} };
} // namespace gvn::panels
