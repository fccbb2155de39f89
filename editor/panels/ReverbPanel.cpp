// The Reverb panel (ReverbEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable reverbPanel;
}

std::unique_ptr<EffectGlutBase> makeReverbPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::reverbPanel);
}
