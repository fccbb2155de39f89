// The Tap Delay panel (TapDelayEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable tapDelayPanel;
}

std::unique_ptr<EffectGlutBase> makeTapDelayPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::tapDelayPanel);
}
