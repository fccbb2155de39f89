#pragma once

#include "StepperChart.h"

#include <array>

/** The Stepper's panel: the table's switch and knobs, and the pan, volume and filter charts
    (parameters 23..38, 7..22 and 39..54). Every 20 ms it marks in all three charts the step the
    effect is playing. Message thread only; the step is read with an atomic load. */
class StepperEffectGlut : public TablePanel,
                          public juce::Timer
{
public:
    /** `currentStep` is the effect's published step; it must outlive the panel. */
    explicit StepperEffectGlut (juce::Atomic<int>& currentStep);
    ~StepperEffectGlut() override;

    /** Parameters 7..54 move their chart blocks silently; the others go to the table's controls. */
    void paramValueChanged (int paramIndex, const ParamSnapshot& value) override;

    enum Chart { pan, volume, filter };
    StepperChart& chart (Chart c) { return *charts[(size_t) c]; }

    /** The chart block of effect-local parameter `paramIndex`, or null. */
    StepperChartBlock* blockFor (int paramIndex);

    /** One tick of the step display (the timer's work). */
    void timerCallback() override;

private:
    juce::Atomic<int>& currentStep;
    std::array<std::unique_ptr<StepperChart>, 3> charts;
};
