// The Stepper panel (StepperEffectGlut): the table's controls plus three step charts that follow
// the effect's playing step.
#include "StepperPanel.h"

#include "PanelMakers.h"
#include "Stepper.h"

namespace gvn::panels
{
extern const PanelTable stepperPanel;
}

namespace
{
struct ChartSpec
{
    // An index into the table's rows, used only for the position; reordering those rows means
    // changing it here too.
    int row;            // the chart's place in the table
    juce::Colour colour;
    int firstParam;
    bool bipolar;
    float defaultValue;
};

// In screen order: pan on top, then volume, then filter.
const ChartSpec chartSpecs[] = {
    { 7, juce::Colour (173, 25, 7), 23, true, 0.5f },
    { 8, juce::Colour (168, 7, 173), 7, false, 0.0f },
    { 9, juce::Colour (173, 120, 7), 39, false, 0.0f },
};
} // namespace

// Builds the charts in the order of chartSpecs, which must match the Chart enum because chart()
// indexes the same array. The timer starts last, as its callback uses all three charts.
StepperEffectGlut::StepperEffectGlut (juce::Atomic<int>& step) : TablePanel (gvn::panels::stepperPanel), currentStep (step)
{
    for (size_t c = 0; c < charts.size(); ++c)
    {
        const auto& spec = chartSpecs[c];
        const auto& row = table.rows[(size_t) spec.row];
        charts[c] = std::make_unique<StepperChart> (*this, spec.colour, spec.firstParam, spec.bipolar, spec.defaultValue);
        charts[c]->setTopLeftPosition (row.x, row.y);
        addAndMakeVisible (*charts[c]);
    }
    startTimer (20);
}

StepperEffectGlut::~StepperEffectGlut()
{
    // The callback dereferences every chart, so the ticks end before the charts are released.
    stopTimer();
    for (auto it = charts.rbegin(); it != charts.rend(); ++it)
        it->reset();
}

StepperChartBlock* StepperEffectGlut::blockFor (int paramIndex)
{
    for (auto& c : charts)
    {
        // A chart's range is read back from its first block: the pan chart starts at 23, so
        // parameter 30 gives its block 7.
        const int first = c->block (0).paramIndex;
        if (paramIndex >= first && paramIndex < first + StepperChart::numBlocks)
            return &c->block (paramIndex - first);
    }
    return nullptr;
}

void StepperEffectGlut::paramValueChanged (int paramIndex, const ParamSnapshot& value)
{
    if (auto* b = blockFor (paramIndex))
        b->showValue (value.value.value);
    else
        TablePanel::paramValueChanged (paramIndex, value);
}

void StepperEffectGlut::timerCallback()
{
    // Cheap at this rate, since showStep returns at once while the step is unchanged.
    for (auto& c : charts)
        c->showStep (currentStep.get());
}

std::unique_ptr<EffectGlutBase> makeStepperPanel (EffectRack::RackEffect& effect)
{
    // Any other kind of effect gets no panel. The panel keeps a reference to the step, so the
    // effect must outlive it.
    auto* stepper = dynamic_cast<EffectRack::Stepper*> (&effect);
    if (stepper == nullptr)
        return nullptr;
    return std::make_unique<StepperEffectGlut> (stepper->getCurrentStep());
}
