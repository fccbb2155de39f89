// The PEQ panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable peqPanel;
const PanelTable peqPanel { 123480, "PEQ", "PeqEffectGlut", "/effect_bg_Peq.png", 59, {} };
} // namespace gvn::panels
