// The SuperDrunk panel (SuperDrunkGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable superDrunkPanel;
}

std::unique_ptr<EffectGlutBase> makeSuperDrunkPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::superDrunkPanel);
}
