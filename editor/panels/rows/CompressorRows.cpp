// The Compressor panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable compressorPanel;
const PanelTable compressorPanel { 123489, "Compressor", "CompressorEffectGlut", "/effect_bg_Compressor.png", 91, {} };
} // namespace gvn::panels
