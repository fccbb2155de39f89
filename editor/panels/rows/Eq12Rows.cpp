// The EQ12 panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable eq12Panel;
const PanelTable eq12Panel { 123479, "EQ12", "Eq12EffectGlut", "/effect_bg_Eq12.png", 90, {} };
} // namespace gvn::panels
