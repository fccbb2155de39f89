// The FullOD panel (FullODGlut): the standard switch and knobs, and the two-position HP/LP
// selector. The selector is a two-frame knob: position 0 (lever up, frame 0) is "HP", position 1
// (lever down, frame 1) is "LP". Dragging upwards lowers it, with a sensitivity so high that a
// few pixels carry it from one end to the other; a click flips it; each wheel notch moves it to
// the end its direction points to (up: HP), without a key. One threshold serves showing and
// sending: below 0.5 it shows frame 0 and the filter is on, from 0.5 up frame 1 and off.
#include "PanelMakers.h"
#include "RackEffectBusUI.h"
#include "ResourcesPool.h"

namespace gvn::panels
{
extern const PanelTable fullODPanel;
}

namespace
{
class HpLpSelector : public BitmapKnob
{
public:
    using BitmapKnob::BitmapKnob;

    void mouseDown (const juce::MouseEvent& e) override
    {
        valueAtPress = m_value;
        BitmapKnob::mouseDown (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // A click (the pointer never 4 pixels or more from the press, JUCE's drag threshold; a
        // hand's jitter may have moved the value already) flips the selector from where it stood
        // at the press, inside the press's gesture.
        if (! e.mouseWasDraggedSinceMouseDown())
        {
            m_value = valueAtPress < 0.5f ? 1.0f : 0.0f;
            m_sendFun (m_value);
            showValue (m_value);
        }
        BitmapKnob::mouseUp (e);
    }

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        if (wheel.deltaY == 0.0f)
            return;
        m_value = wheel.deltaY > 0.0f ? 0.0f : 1.0f;
        m_beginFun();
        m_sendFun (m_value);
        m_endFun();
        showValue (m_value);
    }

private:
    float valueAtPress = 0.0f;
};

class FullODPanel : public TablePanel
{
public:
    /** Value change per screen height of drag: a few pixels reach either end. */
    static constexpr float selectorSensitivity = 500.0f;

    FullODPanel() : TablePanel (gvn::panels::fullODPanel)
    {
        const auto& row = table.rows[1];
        auto selector = std::make_unique<HpLpSelector> (ResourcesPool::load (row.image), row.frames, true, true);
        selector->setBounds (row.x, row.y, row.width, row.height);
        selector->m_sensitivity = selectorSensitivity;
        bindKnob (*selector, row.param);
        selector->m_sendFun = [this] (float v)
        {
            if (auto* b = findBus())
                if (auto* manager = b->getSmallDisplayManager())
                    manager->repaintDisplay();
            sendBool (1, isOn (v));
        };
        selector->m_defaultFun = [this] { return requestDefault (1) >= 0.5f ? 0.0f : 1.0f; };
        adoptControl (row, std::move (selector));
    }

    static bool isOn (float position) noexcept { return position < 0.5f; }

protected:
    void customValueChanged (const Control& c, const ParamSnapshot& value) override
    {
        auto& selector = static_cast<BitmapKnob&> (*c.component);
        selector.m_value = switchReadingOf (value) ? 0.0f : 1.0f;
        selector.showValue (selector.m_value);
    }
};
} // namespace

std::unique_ptr<EffectGlutBase> makeFullODPanel (EffectRack::RackEffect&)
{
    return std::make_unique<FullODPanel>();
}
