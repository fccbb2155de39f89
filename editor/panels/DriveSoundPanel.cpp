// The DriveSound panel (DriveSoundGlut): not built yet. Its maker answers null, so the factory refuses the
// type with its error text and the rack shows the effect's name bar without a panel.
#include "PanelMakers.h"

std::unique_ptr<EffectGlutBase> makeDriveSoundPanel (EffectRack::RackEffect&)
{
    return nullptr;
}
