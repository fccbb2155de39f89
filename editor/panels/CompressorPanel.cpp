// The Compressor panel (CompressorEffectGlut): built from its rows with the standard bindings.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable compressorPanel;
}

std::unique_ptr<EffectGlutBase> makeCompressorPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::compressorPanel);
}
