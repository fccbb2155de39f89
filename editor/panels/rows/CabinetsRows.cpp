// The Cabinets panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable cabinetsPanel;
const PanelTable cabinetsPanel { 123482, "Cabinets", "CabinetsEffectGlut", "/effect_bg_Cabinets.png", 201, {} };
} // namespace gvn::panels
