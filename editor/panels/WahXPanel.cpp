// The WahX panel (WahXEffectGlut): the table's controls, the wah type and the moving Pedal.
#include "WahXPanel.h"

#include "PanelMakers.h"
#include "ResourcesPool.h"
#include "WahX.h"

#include <cmath>

namespace gvn::panels
{
extern const PanelTable wahXPanel;
}

namespace
{
// Effect-local index; makeWahXPanel turns it into the plug-in's index for the controller box.
constexpr int pedalParam = 10;
// First of three consecutive parameters, 7 to 9, that fill typeKnobs slots 0 to 2.
constexpr int minParam = 7;
} // namespace

// The position in this list is the type number: the constructor fills the selector's names in the
// same order, and applyLook indexes the list with the selector's choice.
const std::array<WahXEffectGlut::TypeLook, WahXEffectGlut::numTypes> WahXEffectGlut::types { {
    { "Crazy Baby", "/effect_wah_base_bg.png", "/effect_wah_base_knob.png", "/effect_wah_base_pedal.png" },
    { "Red Crazy Baby", "/effect_wah_slash_bg.png", "/effect_wah_base_knob.png", "/effect_wah_slash_pedal.png" },
    { "WAH 10", "/effect_wah_10_bg.png", "/effect_wah_10_knob.png", "/effect_wah_10_pedal.png" },
    { "WAX 46", "/effect_wah_46_bg.png", "/effect_wah_base_knob.png", "/effect_wah_46_pedal.png" },
    { "WAX 47", "/effect_wah_47_bg.png", "/effect_wah_base_knob.png", "/effect_wah_47_pedal.png" },
    { "NonFuzz Wah", "/effect_wah_fuzz_bg.png", "/effect_wah_fuzz_knob.png", "/effect_wah_fuzz_pedal.png" },
    { "Metal Wah", "/effect_wah_morley_bg.png", "/effect_wah_morley_knob.png", "/effect_wah_morley_pedal.png" },
} };

// Walks the table for the two rows this panel handles itself: the choice row without an image
// becomes the type selector, and the knob with a custom binding becomes the pedal. The knobs are
// gathered before the first applyLook, which can restrip only those it already knows. The timer
// starts once all is in place.
WahXEffectGlut::WahXEffectGlut (std::function<float()> position, int pedalPluginIndex)
    : ChoicePanel (gvn::panels::wahXPanel), controllerBox (pedalPluginIndex), pedalPosition (std::move (position))
{
    juce::StringArray names;
    for (const auto& t : types)
        names.add (t.name);
    for (size_t r = 0; r < table.rows.size(); ++r)
    {
        const auto& row = table.rows[r];
        if (row.kind == gvn::panels::ControlKind::choice && row.image[0] == 0)
            addSelector (r, names, 1).onShown = [this] (int t) { applyLook (t); };
        else if (row.kind == gvn::panels::ControlKind::knob && row.binding == gvn::panels::Binding::custom)
        {
            auto knob = std::make_unique<BitmapKnob> (ResourcesPool::load (row.image), row.frames, false, false);
            knob->setBounds (row.x, row.y, row.width, row.height);
            bindKnob (*knob, row.param);
            // The tall pedal's read-out stands 5 pixels above it, not 15.
            juce::Component* k = knob.get();
            // Set after bindKnob so that this handler is the one that stays. The parameter is
            // copied into the lambda, which outlives the loop's row.
            knob->m_beginFun = [this, k, i = row.param]
            {
                sendBegin (i);
                popSmallDisplayBox (i, k->getX(), k->getY() + 10);
            };
            knob->addMouseListener (this, false);
            // A plain pointer taken before the move below hands over ownership.
            pedal = knob.get();
            adoptControl (row, std::move (knob));
        }
    }
    for (const auto& c : getControls())
        if (c.row->param >= minParam && c.row->param < minParam + 3)
            typeKnobs[(size_t) (c.row->param - minParam)] = static_cast<BitmapKnob*> (c.component.get());

    controllerBox.setBounds (522, 12, 21, 11);
    addAndMakeVisible (controllerBox);
    applyLook (typeSelector().getCurrentIndex());
    startTimer (33);
}

WahXEffectGlut::~WahXEffectGlut()
{
    stopTimer();
    // The pedal and the label belong to the base class's controls and are still alive here, so the
    // panel takes itself off their listeners before it goes.
    if (pedal != nullptr)
        pedal->removeMouseListener (this);
    if (numSelectors() > 0)
        typeSelector().label->removeMouseListener (this);
}

void WahXEffectGlut::applyLook (int t)
{
    // An index outside the list keeps the look already shown.
    if (t < 0 || t >= numTypes)
        return;
    type = t;
    const auto& look = types[(size_t) t];
    for (auto* k : typeKnobs)
        if (k != nullptr)
            k->m_frameView.setFilmStrip (ResourcesPool::load (look.knobStrip), 128);
    if (pedal != nullptr)
        pedal->m_frameView.setFilmStrip (ResourcesPool::load (look.pedalStrip), 128);
    picture = ResourcesPool::load (look.picture);
    repaint();
}

void WahXEffectGlut::customValueChanged (const Control& c, const ParamSnapshot& value)
{
    if (c.component.get() == pedal)
        showKnobValue (*pedal, value);
    else
        ChoicePanel::customValueChanged (c, value);
}

void WahXEffectGlut::paint (juce::Graphics& g)
{
    EffectGlutBase::paint (g);
    // Drawn after the base class has painted, so the picture lies over the panel's background.
    if (picture.isValid())
        g.drawImageAt (picture, pictureX, pictureY);
}

void WahXEffectGlut::parentHierarchyChanged()
{
    controllerBox.refresh();
}

void WahXEffectGlut::mouseDown (const juce::MouseEvent& e)
{
    // While the pedal is held the timer leaves it alone; otherwise the effect's position would
    // pull the knob away from the user's hand.
    if (e.originalComponent == pedal)
        pedalHeld = true;
    else
        ChoicePanel::mouseDown (e);
}

void WahXEffectGlut::mouseUp (const juce::MouseEvent&)
{
    // Cleared on any release that reaches the panel, which does no harm when the pedal was not
    // held.
    pedalHeld = false;
}

void WahXEffectGlut::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A Ctrl-wheel turn on the pedal turns it (its own binding); the panel, its listener, only
    // holds the following off for three ticks.
    if (e.mods.isCommandDown() && e.originalComponent == pedal)
    {
        // Only the copy received as the pedal's listener counts, not an event passed up to the
        // panel itself. With 3 set, three ticks of 33 ms are skipped and the fourth follows the
        // effect again.
        if (e.eventComponent != this)
            pedalHoldOff = 3;
        return;
    }
    ChoicePanel::mouseWheelMove (e, wheel);
}

void WahXEffectGlut::timerCallback()
{
    if (pedalHeld || pedal == nullptr)
        return;
    if (pedalHoldOff > 0)
    {
        --pedalHoldOff;
        return;
    }
    const float r = pedalPosition != nullptr ? pedalPosition() : 0.0f;
    // NaN would slip through jlimit and then differ from m_value on every tick, so it is shown as
    // 0.
    const float shown = std::isnan (r) ? 0.0f : juce::jlimit (0.0f, 1.0f, r);
    if (shown != pedal->m_value)
    {
        // Changes only the knob's own value and display; no begin or value is sent from here, so
        // following the effect is not an edit.
        pedal->m_value = shown;
        pedal->showValue (shown);
    }
}

std::unique_ptr<EffectGlutBase> makeWahXPanel (EffectRack::RackEffect& effect)
{
    auto* wah = dynamic_cast<EffectRack::WahX*> (&effect);
    if (wah == nullptr)
        return nullptr;
    // The lambda keeps a bare pointer to the effect and calls it on each following tick, so the
    // effect must outlive the panel.
    return std::make_unique<WahXEffectGlut> ([wah] { return wah->getWahXPedalModulationValue(); }, effect.getParamIndex (pedalParam));
}
