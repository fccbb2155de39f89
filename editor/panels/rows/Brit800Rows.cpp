// The Brit800 panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable brit800Panel;
const PanelTable brit800Panel { 123508, "Brit800", "Brit800Glut", "/effect_bg_Brit800.png", 130, {} };
} // namespace gvn::panels
