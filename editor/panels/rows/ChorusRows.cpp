// The Chorus panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable chorusPanel;
const PanelTable chorusPanel { 123485, "Chorus", "ChorusEffectGlut", "/effect_bg_Chorus.png", 55, {} };
} // namespace gvn::panels
