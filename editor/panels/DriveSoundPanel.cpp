// The DriveSound panel (DriveSoundGlut): a switch and knobs with the standard bindings, built from its rows.
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable driveSoundPanel;
}

std::unique_ptr<EffectGlutBase> makeDriveSoundPanel (EffectRack::RackEffect&)
{
    return std::make_unique<TablePanel> (gvn::panels::driveSoundPanel);
}
