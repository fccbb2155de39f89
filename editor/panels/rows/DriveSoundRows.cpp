// The DriveSound panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable driveSoundPanel;
const PanelTable driveSoundPanel { 123502, "DriveSound", "DriveSoundGlut", "/effect_bg_DriveSound.png", 71, {} };
} // namespace gvn::panels
