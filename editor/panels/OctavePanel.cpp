// The Octave panel (OctaveGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable octavePanel;
}

std::unique_ptr<EffectGlutBase> makeOctavePanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::octavePanel);
}
