// The Overdrive panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable overDrivePanel;
const PanelTable overDrivePanel { 123478, "Overdrive", "OverDriveEffectGlut", "/effect_bg_OverDrive.png", 72, {} };
} // namespace gvn::panels
