// The Phaser panel (PhaserEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable phaserPanel;
}

std::unique_ptr<EffectGlutBase> makePhaserPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::phaserPanel);
}
