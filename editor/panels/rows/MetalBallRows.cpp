// The MetalBall panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable metalBallPanel;
const PanelTable metalBallPanel { 123509, "MetalBall", "MetalBallGlut", "/effect_bg_MetalBall.png", 177, {} };
} // namespace gvn::panels
