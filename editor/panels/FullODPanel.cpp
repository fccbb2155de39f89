// The FullOD panel (FullODGlut): the standard switch and knobs, and the two-position HP/LP
// selector. The selector is a two-frame knob: position 0 (lever up, frame 0) is "HP", position 1
// (lever down, frame 1) is "LP". It moves as every knob does, with three settings of its own:
// dragging upwards lowers it, its drag sensitivity is so high that a few pixels carry it from one
// end to the other, and the wheel moves it without a key (by the knobs' wheel step, upwards
// raising it). Below 0.5 it shows frame 0 and from 0.5 up frame 1; it sends "HP" at or below 0.5,
// so exactly 0.5 shows the lever down yet sends "HP", and the update that comes back puts it at 0.
#include "PanelMakers.h"
#include "RackEffectBusUI.h"
#include "ResourcesPool.h"

namespace gvn::panels
{
extern const PanelTable fullODPanel;
}

namespace
{
/** Whether a selector position shows the lever up, at "HP". */
bool isHighPass (float position) noexcept { return position < 0.5f; }

/** Whether a selector position sends "HP": at or below the middle. */
bool sendsHighPass (float position) noexcept { return position <= 0.5f; }

class HpLpSelector : public BitmapKnob
{
public:
    using BitmapKnob::BitmapKnob;

    /** Shows the parameter's state: 0 for "HP", 1 for "LP". Every value the selector sends comes
        back here; while the state read is the one the selector's own position stands for, the
        position stays where the drag or wheel left it, so steps too small to cross 0.5 one by one
        (a slow drag, wheel notches) add up instead of being sent back to the end each time. */
    void showParameter (bool highPass)
    {
        if (highPass == isHighPass (m_value))
            return;
        m_value = highPass ? 0.0f : 1.0f;
        showValue (m_value);
    }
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
            sendBool (1, sendsHighPass (v));
        };
        selector->m_defaultFun = [this] { return requestDefault (1) >= 0.5f ? 0.0f : 1.0f; };
        adoptControl (row, std::move (selector));
    }

protected:
    void customValueChanged (const Control& c, const ParamSnapshot& value) override
    {
        static_cast<HpLpSelector&> (*c.component).showParameter (switchReadingOf (value));
    }
};
} // namespace

std::unique_ptr<EffectGlutBase> makeFullODPanel (EffectRack::RackEffect&)
{
    return std::make_unique<FullODPanel>();
}
