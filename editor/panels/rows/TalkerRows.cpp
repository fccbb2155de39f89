// The Talker panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable talkerPanel;
const PanelTable talkerPanel { 123488, "Talker", "TalkerEffectGlut", "/effect_bg_Talker.png", 68, {} };
} // namespace gvn::panels
