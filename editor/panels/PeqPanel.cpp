// The PEQ panel (PeqEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable peqPanel;
}

std::unique_ptr<EffectGlutBase> makePeqPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::peqPanel);
}
