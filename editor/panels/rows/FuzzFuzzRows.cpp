// The FuzzFuzz panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable fuzzFuzzPanel;
const PanelTable fuzzFuzzPanel { 123500, "FuzzFuzz", "FuzzFuzzGlut", "/effect_bg_FuzzFuzz.png", 71, {} };
} // namespace gvn::panels
