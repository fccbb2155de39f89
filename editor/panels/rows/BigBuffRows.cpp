// The BigBuff panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable bigBuffPanel;
const PanelTable bigBuffPanel { 123504, "BigBuff", "BigBuffGlut", "/effect_bg_BigBuff.png", 70, {} };
} // namespace gvn::panels
