// The Phaser panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable phaserPanel;
const PanelTable phaserPanel { 123486, "Phaser", "PhaserEffectGlut", "/effect_bg_Phaser.png", 55, {} };
} // namespace gvn::panels
