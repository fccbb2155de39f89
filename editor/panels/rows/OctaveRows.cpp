// The Octave panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable octavePanel;
const PanelTable octavePanel { 123497, "Octave", "OctaveGlut", "/effect_bg_Octave.png", 71, {} };
} // namespace gvn::panels
