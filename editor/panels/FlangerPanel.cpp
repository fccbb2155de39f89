// The Flanger panel (FlangerEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable flangerPanel;
}

std::unique_ptr<EffectGlutBase> makeFlangerPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::flangerPanel);
}
