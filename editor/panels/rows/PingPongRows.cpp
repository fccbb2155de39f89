// The Ping Pong Delay panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable pingPongPanel;
const PanelTable pingPongPanel { 123490, "Ping Pong Delay", "PingPongEffectGlut", "/effect_bg_PingPong.png", 76, {} };
} // namespace gvn::panels
