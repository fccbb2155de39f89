// The EQ12 panel (Eq12EffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable eq12Panel;
}

std::unique_ptr<EffectGlutBase> makeEq12Panel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::eq12Panel);
}
