// The Talker panel (TalkerEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable talkerPanel;
}

std::unique_ptr<EffectGlutBase> makeTalkerPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::talkerPanel);
}
