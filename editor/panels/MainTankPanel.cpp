// The MainTank panel (MainTankGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable mainTankPanel;
}

std::unique_ptr<EffectGlutBase> makeMainTankPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::mainTankPanel);
}
