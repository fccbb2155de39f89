// The TenderRev panel (TenderRevGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable tenderRevPanel;
}

std::unique_ptr<EffectGlutBase> makeTenderRevPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::tenderRevPanel);
}
