// The TenderRev panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable tenderRevPanel;
const PanelTable tenderRevPanel { 123506, "TenderRev", "TenderRevGlut", "/effect_bg_TenderRev.png", 112, {} };
} // namespace gvn::panels
