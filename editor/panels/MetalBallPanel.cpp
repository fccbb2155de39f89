// The MetalBall panel (MetalBallGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable metalBallPanel;
}

std::unique_ptr<EffectGlutBase> makeMetalBallPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::metalBallPanel);
}
