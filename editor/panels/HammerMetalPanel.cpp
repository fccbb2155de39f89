// The HammerMetal panel (HammerMetalGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable hammerMetalPanel;
}

std::unique_ptr<EffectGlutBase> makeHammerMetalPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::hammerMetalPanel);
}
