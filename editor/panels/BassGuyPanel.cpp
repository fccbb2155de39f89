// The BassGuy panel (BassGuyGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable bassGuyPanel;
}

std::unique_ptr<EffectGlutBase> makeBassGuyPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::bassGuyPanel);
}
