// The Brit800 panel (Brit800Glut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable brit800Panel;
}

std::unique_ptr<EffectGlutBase> makeBrit800Panel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::brit800Panel);
}
