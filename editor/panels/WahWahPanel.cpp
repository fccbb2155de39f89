// The Wahwah panel (WahWahEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable wahWahPanel;
}

std::unique_ptr<EffectGlutBase> makeWahWahPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::wahWahPanel);
}
