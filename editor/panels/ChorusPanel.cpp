// The Chorus panel (ChorusEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable chorusPanel;
}

std::unique_ptr<EffectGlutBase> makeChorusPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::chorusPanel);
}
