// The Tremolo panel (TremoloEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable tremoloPanel;
}

std::unique_ptr<EffectGlutBase> makeTremoloPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::tremoloPanel);
}
