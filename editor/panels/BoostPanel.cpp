// The Booster panel (BoostEffectGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable boostPanel;
}

std::unique_ptr<EffectGlutBase> makeBoostPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::boostPanel);
}
