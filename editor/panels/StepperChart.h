#pragma once

#include "EffectGlutBase.h"

#include <memory>
#include <vector>

class StepperChart;

/** One step of a Stepper pattern: a bar of the step's level (0..1), bound to one effect-local
    parameter. The user's edits (press, Ctrl-wheel, double click) are each a whole gesture sent
    through the owning panel; a value reported by the plug-in is only shown. Message thread only. */
class StepperChartBlock : public Component
{
public:
    StepperChartBlock (EffectGlutBase& panel, juce::Colour colour, int paramIndex, float defaultValue, bool bipolar);

    /** The user's edit: clamps x to 0..1 and, when that changes the value, sends begin, the value
        and end for the block's parameter and repaints. NaN is ignored. */
    void setValue (float x);

    /** A value reported by the plug-in: shown (clamped), nothing sent; repaints only on a change. */
    void showValue (float x);

    /** The bar's rectangle in block pixels: from the bottom (or, bipolar, from the middle line)
        to the value; at least one pixel high. Value 1 reaches the top row, 0 (bipolar 0.5) is a
        one-pixel line. */
    juce::Rectangle<float> barArea() const noexcept;

    /** The bar's colour: the chart's, brighter while the block is the playing step. */
    juce::Colour barColour() const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    EffectGlutBase& panel;
    const juce::Colour colour;
    const int paramIndex;
    const float defaultValue;
    const bool bipolar;
    float value = 0.0f;
    bool highlighted = false;

private:
    /** Stores x clamped to 0..1 and repaints; false (nothing done) for NaN or no change. */
    bool take (float x);
};

/** A sixteen-step pattern of the Stepper: a dark frame with sixteen bars (324 x 79). A drag over
    the chart sets the bar under the pointer; the playing step is drawn brighter (showStep). */
class StepperChart : public Component
{
public:
    static constexpr int numBlocks = 16;
    static constexpr int chartWidth = 324, chartHeight = 79;

    /** Blocks i = 0..15 edit parameters firstParam + i and start at `defaultValue` (not sent). */
    StepperChart (EffectGlutBase& panel, juce::Colour colour, int firstParam, bool bipolar, float defaultValue);
    ~StepperChart() override;

    /** Marks block `step` as the playing one (-1 or anything outside 0..15: none); repaints only
        the blocks whose mark changes. */
    void showStep (int step);
    int getShownStep() const noexcept { return shownStep; }

    StepperChartBlock& block (int i) { return *blocks[(size_t) i]; }

    /** The block under a point of the chart (drag rule: gaps and margins right of a block give
        none), or -1. */
    int blockAt (juce::Point<int> p) const noexcept;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<std::unique_ptr<StepperChartBlock>> blocks;
    int shownStep = -1;
};
