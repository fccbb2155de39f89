// The Cabinets panel (CabinetsEffectGlut): the standard switches and knobs, and four response
// selectors listing the effect's cabinet library (built-in responses, then the user's files).
#include "Cabinets.h"
#include "CabinetsPanel.h"
#include "PanelMakers.h"

namespace gvn::panels
{
extern const PanelTable cabinetsPanel;
}

std::unique_ptr<ChoicePanel> makeCabinetsPanelWith (const juce::StringArray& responseNames)
{
    auto panel = std::make_unique<ChoicePanel> (gvn::panels::cabinetsPanel);
    for (size_t labelRow : { 0u, 2u, 8u, 10u })
        panel->addSelector (labelRow, responseNames, 3);
    return panel;
}

std::unique_ptr<EffectGlutBase> makeCabinetsPanel (EffectRack::RackEffect& effect)
{
    juce::StringArray names;
    if (auto* cabinets = dynamic_cast<EffectRack::Cabinets*> (&effect); cabinets != nullptr && cabinets->getLibrary() != nullptr)
        for (int k = 0; k < cabinets->getLibrary()->size(); ++k)
            names.add (cabinets->getLibrary()->entry (k).name);
    else
        EffectRack::CabinetEffectModelSharedData::getIRNames (names);
    return makeCabinetsPanelWith (names);
}
