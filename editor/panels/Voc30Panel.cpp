// The Voc30 panel (Voc30Glut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable voc30Panel;
}

std::unique_ptr<EffectGlutBase> makeVoc30Panel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::voc30Panel);
}
