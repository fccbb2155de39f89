// The FullOD panel (FullODGlut): the standard switch and knobs, and the two-position HP/LP
// selector. The selector is a two-frame knob turned by dragging (upwards lowers it) or by the
// wheel without a key; one threshold serves showing and sending: below 0.5 it shows frame 0 and
// the filter is on, from 0.5 up frame 1 and off.
#include "PanelMakers.h"
#include "RackEffectBusUI.h"
#include "ResourcesPool.h"

namespace gvn::panels
{
extern const PanelTable fullODPanel;
}

namespace
{
class FullODPanel : public TablePanel
{
public:
    FullODPanel() : TablePanel (gvn::panels::fullODPanel)
    {
        const auto& row = table.rows[1];
        auto selector = std::make_unique<BitmapKnob> (ResourcesPool::load (row.image), row.frames, true, true);
        selector->setBounds (row.x, row.y, row.width, row.height);
        selector->m_inverted = true;   // dragging upwards lowers it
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
