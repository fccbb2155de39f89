// The HammerMetal panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable hammerMetalPanel;
const PanelTable hammerMetalPanel { 123498, "HammerMetal", "HammerMetalGlut", "/effect_bg_HammerMetal.png", 70, {} };
} // namespace gvn::panels
