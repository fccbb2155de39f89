// The Ping Pong Delay panel (PingPongEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable pingPongPanel;
}

std::unique_ptr<EffectGlutBase> makePingPongPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::pingPongPanel);
}
