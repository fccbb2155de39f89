// The Overdrive panel (OverDriveEffectGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable overDrivePanel;
}

std::unique_ptr<EffectGlutBase> makeOverDrivePanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::overDrivePanel);
}
