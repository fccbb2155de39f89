// The Reverb panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable reverbPanel;
const PanelTable reverbPanel { 123492, "Reverb", "ReverbEffectGlut", "/effect_bg_Reverb.png", 71, {} };
} // namespace gvn::panels
