// The BigBuff panel (BigBuffGlut): not built yet. Its maker answers null, so the factory refuses the
// type with its error text and the rack shows the effect's name bar without a panel.
#include "PanelMakers.h"

std::unique_ptr<EffectGlutBase> makeBigBuffPanel (EffectRack::RackEffect&)
{
    return nullptr;
}
