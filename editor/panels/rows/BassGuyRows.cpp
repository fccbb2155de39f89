// The BassGuy panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable bassGuyPanel;
const PanelTable bassGuyPanel { 123507, "BassGuy", "BassGuyGlut", "/effect_bg_BassGuy.png", 105, {} };
} // namespace gvn::panels
