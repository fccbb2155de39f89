// The BigBuff panel (BigBuffGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable bigBuffPanel;
}

std::unique_ptr<EffectGlutBase> makeBigBuffPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::bigBuffPanel);
}
