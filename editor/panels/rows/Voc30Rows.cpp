// The Voc30 panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable voc30Panel;
const PanelTable voc30Panel { 123505, "Voc30", "Voc30Glut", "/effect_bg_Voc30.png", 128, {} };
} // namespace gvn::panels
