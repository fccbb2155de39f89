// The FuzzFuzz panel (FuzzFuzzGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable fuzzFuzzPanel;
}

std::unique_ptr<EffectGlutBase> makeFuzzFuzzPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::fuzzFuzzPanel);
}
