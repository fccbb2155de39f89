// The PitchPedal panel (PitchPedalGlut): built from its rows, plus the Pedal's controller box.
#include "PanelMakers.h"
#include "PedalControllerBox.h"

namespace gvn::panels
{
extern const PanelTable pitchPedalPanel;
}

namespace
{
// Effect-local index; the maker turns it into the plug-in index the box needs.
constexpr int pedalParam = 4;

class PitchPedalGlut : public TablePanel
{
public:
    explicit PitchPedalGlut (int pedalPluginIndex) : TablePanel (gvn::panels::pitchPedalPanel), box (pedalPluginIndex)
    {
        box.setBounds (540, 10, 21, 11);
        addAndMakeVisible (box);
    }

    // The box is a member, destroyed before the base class, so it is detached while both are still
    // whole.
    ~PitchPedalGlut() override { removeChildComponent (&box); }

    // JUCE also calls this when an ancestor is added or removed.
    void parentHierarchyChanged() override { box.refresh(); }

    PedalControllerBox box;
};
} // namespace

std::unique_ptr<EffectGlutBase> makePitchPedalPanel (EffectRack::RackEffect& effect)
{
    return std::make_unique<PitchPedalGlut> (effect.getParamIndex (pedalParam));
}
