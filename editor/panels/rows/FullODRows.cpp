// The FullOD panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable fullODPanel;
const PanelTable fullODPanel { 123499, "FullOD", "FullODGlut", "/effect_bg_FullOD.png", 70, {} };
} // namespace gvn::panels
