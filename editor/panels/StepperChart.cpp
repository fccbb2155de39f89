/*
 * Draws and edits a row of sixteen level bars, each tied to one parameter of the owning panel.
 * Input on a bar, or a drag the chart picks up, ends in setValue, which sends a gesture; values
 * from the plug-in enter through showValue, which sends nothing. Both meet in take, where a new
 * value is clamped, compared and stored. The chart owns the blocks and listens to their mouse
 * events, so a drag begun in one bar can go on into others. The spacing of the blocks is written
 * out in resized, blockAt and paint, which must agree.
 */
#include "StepperChart.h"

#include <cmath>

StepperChartBlock::StepperChartBlock (EffectGlutBase& p, juce::Colour c, int index, float d, bool b)
    : panel (p), colour (c), paramIndex (index), defaultValue (d), bipolar (b)
{
    value = juce::jlimit (0.0f, 1.0f, d);
}

bool StepperChartBlock::take (float x)
{
    // NaN has to go first: it fails both of jlimit's comparisons and would come out unclamped, and
    // as it never equals itself the test for a change would let it through.
    if (std::isnan (x))
        return false;
    const float v = juce::jlimit (0.0f, 1.0f, x);
    // Compares after clamping, so pulling further past the top of a full bar (1.3 becomes 1)
    // neither repaints nor sends again.
    if (v == value)
        return false;
    value = v;
    repaint();
    return true;
}

void StepperChartBlock::setValue (float x)
{
    if (! take (x))
        return;
    panel.sendBegin (paramIndex);
    panel.sendFloat (paramIndex, value);
    panel.sendEnd (paramIndex);
}

void StepperChartBlock::showValue (float x)
{
    take (x);
}

juce::Rectangle<float> StepperChartBlock::barArea() const noexcept
{
    const float h = (float) getHeight(), w = (float) getWidth();
    if (! bipolar)
    {
        const float height = std::max (value * h, 1.0f);
        return { 0.0f, h - height, w, height };
    }
    if (value > 0.5f)
    {
        // Half the height stands for half the range: in a block 68 high, 0.75 gives 17 pixels,
        // from y = 17 down to the middle at 34. A value of 0.25 hangs the same 17 pixels below the
        // middle.
        const float height = std::max ((value - 0.5f) * h, 1.0f);
        return { 0.0f, h * 0.5f - height, w, height };
    }
    return { 0.0f, h * 0.5f, w, std::max ((0.5f - value) * h, 1.0f) };
}

juce::Colour StepperChartBlock::barColour() const noexcept
{
    return highlighted ? colour.brighter (0.4f) : colour;
}

void StepperChartBlock::mouseDown (const juce::MouseEvent& e)
{
    const float h = (float) getHeight();
    // y grows downward, so the level is measured from the bottom: y = 17 in a height of 68 gives
    // 51 / 68 = 0.75.
    if (h > 0.0f)
        setValue ((h - (float) e.getPosition().y) / h);
}

void StepperChartBlock::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (defaultValue);
}

void StepperChartBlock::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Like every panel control: the wheel edits only with the command key, and then the rack
    // does not scroll as well; without it the wheel goes on to the rack.
    if (! e.mods.isCommandDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
        return;
    }
    // A deltaY of 0.45 moves the bar by 0.05; take clamps whatever goes past either end.
    setValue (value + wheel.deltaY / 9.0f);
}

void StepperChartBlock::paint (juce::Graphics& g)
{
    g.setColour (barColour());
    g.fillRect (barArea());
}

//==============================================================================
StepperChart::StepperChart (EffectGlutBase& panel, juce::Colour colour, int firstParam, bool bipolar, float defaultValue)
{
    blocks.reserve (numBlocks);
    for (int i = 0; i < numBlocks; ++i)
    {
        auto b = std::make_unique<StepperChartBlock> (panel, colour, firstParam + i, defaultValue, bipolar);
        // JUCE keeps sending a drag to the component that was pressed, so the chart must listen to
        // the blocks to follow the pointer across them.
        b->addMouseListener (this, true);
        addAndMakeVisible (*b);
        blocks.push_back (std::move (b));
    }
    // Comes after the loop because resized places only the blocks already in the vector.
    setSize (chartWidth, chartHeight);
    resized();
}

StepperChart::~StepperChart()
{
    while (! blocks.empty())
    {
        // The chart is taken off the block's listeners while the block still exists; pop_back then
        // destroys it.
        blocks.back()->removeMouseListener (this);
        blocks.pop_back();
    }
}

void StepperChart::showStep (int step)
{
    // All steps outside the pattern become -1, so the comparison below treats them as one state
    // and shownStep is either -1 or a valid index.
    if (step < 0 || step >= numBlocks)
        step = -1;
    if (step == shownStep)
        return;
    if (shownStep >= 0 && blocks[(size_t) shownStep]->highlighted)
    {
        blocks[(size_t) shownStep]->highlighted = false;
        blocks[(size_t) shownStep]->repaint();
    }
    shownStep = step;
    if (step >= 0 && ! blocks[(size_t) step]->highlighted)
    {
        blocks[(size_t) step]->highlighted = true;
        blocks[(size_t) step]->repaint();
    }
}

int StepperChart::blockAt (juce::Point<int> p) const noexcept
{
    const int index = (p.x - 4) / 20;   // cuts toward zero: a few pixels left of the chart still give block 0
    if (index < 0 || index >= numBlocks)
        return -1;
    // Columns are 20 wide but blocks only 17: x = 21 to 23 falls in column 0, past block 0's right
    // edge at 21, and gives none. p.y is not looked at, so a drag above or below the bars still
    // sets them.
    if (p.x >= blocks[(size_t) index]->getRight())
        return -1;
    return index;
}

void StepperChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const int index = blockAt (p);
    if (index < 0)
        return;
    auto& b = *blocks[(size_t) index];
    const float h = (float) b.getHeight();
    // p is in chart pixels, so the block's top is taken off first: at p.y = 40 with the block at
    // 6, (68 - 34) / 68 = 0.5.
    if (h > 0.0f)
        b.setValue ((h - (float) (p.y - b.getY())) / h);
}

void StepperChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A block's wheel event also reaches the chart as the block's listener: the block has
    // already used it or handed it on, so only the chart's own events go on to the panel.
    if (e.eventComponent == this)
        Component::mouseWheelMove (e, wheel);
}

void StepperChart::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (3, 6, 15));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (15, 12, 23));
    g.fillRect (2, 3, w - 3, h - 7);
    g.setColour (juce::Colour (12, 16, 27));
    g.drawRect (juce::Rectangle<float> (2.0f, 3.0f, (float) (w - 3), (float) (h - 7)), 1.0f);
    g.setColour (juce::Colour (32, 26, 34));
    for (int i = 0; i + 1 < numBlocks; ++i)
        g.fillRect (21 + 20 * i, 5, 3, 68);
}

void StepperChart::resized()
{
    // Block i covers x from 4 + 20i up to 21 + 20i, which leaves the three-pixel gap that paint
    // fills.
    for (int i = 0; i < (int) blocks.size(); ++i)
        blocks[(size_t) i]->setBounds (4 + 20 * i, 6, 17, 68);
}
