// The Overdrive panel (OverDriveEffectGlut): not built yet. Its maker answers null, so the factory refuses the
// type with its error text and the rack shows the effect's name bar without a panel.
#include "PanelMakers.h"

std::unique_ptr<EffectGlutBase> makeOverDrivePanel (EffectRack::RackEffect&)
{
    return nullptr;
}
