// The AMP panel (AmpEffectGlut): the standard switch and knobs, and the model selector over the
// sixteen amplifier models, in the order of the "AMP Type" choice.
#include "AmpModels.h"
#include "ChoiceSelector.h"
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable ampPanel;
}

std::unique_ptr<EffectGlutBase> makeAmpPanel (EffectRack::RackEffect&)
{
    auto panel = std::make_unique<ChoicePanel> (gvn::panels::ampPanel);
    juce::StringArray models;
    for (const auto& model : EffectRack::ampModels())
        models.add (model.name);
    panel->addSelector (0, models, 1);
    return panel;
}
