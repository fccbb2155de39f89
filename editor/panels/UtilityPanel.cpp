// The Utility panel (UtilityEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable utilityPanel;
}

std::unique_ptr<EffectGlutBase> makeUtilityPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::utilityPanel);
}
