// The Screamer panel (ScreamerEffectGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable screamerPanel;
}

std::unique_ptr<EffectGlutBase> makeScreamerPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::screamerPanel);
}
