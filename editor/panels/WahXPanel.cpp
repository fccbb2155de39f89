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
constexpr int typeParam = 1, pedalParam = 10;
constexpr int minParam = 7;
constexpr float wheelStep = 0.46875f;
} // namespace

const std::array<WahXEffectGlut::TypeLook, WahXEffectGlut::numTypes> WahXEffectGlut::types { {
    { "Crazy Baby", "/effect_wah_base_bg.png", "/effect_wah_base_knob.png", "/effect_wah_base_pedal.png" },
    { "Red Crazy Baby", "/effect_wah_slash_bg.png", "/effect_wah_base_knob.png", "/effect_wah_slash_pedal.png" },
    { "WAH 10", "/effect_wah_10_bg.png", "/effect_wah_10_knob.png", "/effect_wah_10_pedal.png" },
    { "WAX 46", "/effect_wah_46_bg.png", "/effect_wah_base_knob.png", "/effect_wah_46_pedal.png" },
    { "WAX 47", "/effect_wah_47_bg.png", "/effect_wah_base_knob.png", "/effect_wah_47_pedal.png" },
    { "NonFuzz Wah", "/effect_wah_fuzz_bg.png", "/effect_wah_fuzz_knob.png", "/effect_wah_fuzz_pedal.png" },
    { "Metal Wah", "/effect_wah_morley_bg.png", "/effect_wah_morley_knob.png", "/effect_wah_morley_pedal.png" },
} };

WahXEffectGlut::WahXEffectGlut (std::function<float()> position, int pedalPluginIndex)
    : TablePanel (gvn::panels::wahXPanel), controllerBox (pedalPluginIndex), pedalPosition (std::move (position))
{
    using gvn::panels::ControlKind;
    for (const auto& row : table.rows)
    {
        if (row.kind == ControlKind::choice && row.image[0] == 0)
        {
            auto label = std::make_unique<juce::Label>();
            label->setColour (juce::Label::textColourId, juce::Colours::white);
            label->setFont (juce::Font (12.0f, juce::Font::plain));
            label->setJustificationType (juce::Justification::centred);
            label->setBorderSize ({});
            label->setBounds (row.x, row.y, row.width, row.height);
            label->addMouseListener (this, false);
            typeLabel = label.get();
            adoptControl (row, std::move (label));
        }
        else if (row.kind == ControlKind::choice)
        {
            auto button = std::make_unique<EffectPopupButton>();
            button->setBounds (row.x, row.y, row.width, row.height);
            button->m_triggerFun = [this] { openTypeMenu(); };
            typeButton = button.get();
            adoptControl (row, std::move (button));
        }
        else if (row.kind == ControlKind::knob && row.binding == gvn::panels::Binding::custom)
        {
            auto knob = std::make_unique<BitmapKnob> (ResourcesPool::load (row.image), row.frames, false, false);
            knob->setBounds (row.x, row.y, row.width, row.height);
            bindKnob (*knob, row.param);
            // The tall pedal's read-out stands 5 pixels above it, not 15.
            juce::Component* k = knob.get();
            knob->m_beginFun = [this, k, i = row.param]
            {
                sendBegin (i);
                popSmallDisplayBox (i, k->getX(), k->getY() + 10);
            };
            knob->addMouseListener (this, false);
            pedal = knob.get();
            adoptControl (row, std::move (knob));
        }
    }
    for (const auto& c : getControls())
        if (c.row->param >= minParam && c.row->param < minParam + 3)
            typeKnobs[(size_t) (c.row->param - minParam)] = static_cast<BitmapKnob*> (c.component.get());

    controllerBox.setBounds (522, 12, 21, 11);
    addAndMakeVisible (controllerBox);
    applyLook (0);
    startTimer (33);
}

WahXEffectGlut::~WahXEffectGlut()
{
    stopTimer();
    if (pedal != nullptr)
        pedal->removeMouseListener (this);
    if (typeLabel != nullptr)
        typeLabel->removeMouseListener (this);
}

void WahXEffectGlut::applyLook (int t)
{
    type = t;
    const auto& look = types[(size_t) t];
    typeLabel->setText (look.name, juce::dontSendNotification);
    for (auto* k : typeKnobs)
        if (k != nullptr)
            k->m_frameView.setFilmStrip (ResourcesPool::load (look.knobStrip), 128);
    if (pedal != nullptr)
        pedal->m_frameView.setFilmStrip (ResourcesPool::load (look.pedalStrip), 128);
    picture = ResourcesPool::load (look.picture);
    repaint();
}

void WahXEffectGlut::showType (int t)
{
    t = juce::jlimit (0, numTypes - 1, t);
    if (t != type)
        applyLook (t);
}

void WahXEffectGlut::chooseType (int t)
{
    t = juce::jlimit (0, numTypes - 1, t);
    if (t == type)
        return;
    applyLook (t);
    sendChoice (typeParam, t);
}

juce::PopupMenu WahXEffectGlut::buildTypeMenu() const
{
    juce::PopupMenu menu;
    for (int t = 0; t < numTypes; ++t)
        menu.addItem (t + 1, types[(size_t) t].name);
    return menu;
}

void WahXEffectGlut::openTypeMenu()
{
    juce::Component::SafePointer<WahXEffectGlut> self (this);
    buildTypeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (typeLabel).withMinimumWidth (123),
                                   [self] (int result)
                                   {
                                       if (self != nullptr && result > 0)
                                           self->chooseType (result - 1);
                                   });
}

void WahXEffectGlut::customValueChanged (const Control& c, const ParamSnapshot& value)
{
    if (c.component.get() == typeLabel)
        showType (choiceIndexOf (value));
    else if (c.component.get() == pedal)
        showKnobValue (static_cast<BitmapKnob&> (*c.component), value);
}

void WahXEffectGlut::paint (juce::Graphics& g)
{
    EffectGlutBase::paint (g);
    if (picture.isValid())
        g.drawImageAt (picture, 320, 32);
}

void WahXEffectGlut::parentHierarchyChanged()
{
    controllerBox.refresh();
}

void WahXEffectGlut::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent == typeLabel)
        openTypeMenu();
    else if (e.originalComponent == pedal)
        pedalHeld = true;
}

void WahXEffectGlut::mouseUp (const juce::MouseEvent&)
{
    pedalHeld = false;
}

void WahXEffectGlut::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The panel hears a wheel turn twice: as the listener of the label and the pedal (the event
    // is theirs), and when a control hands it up (the event is the panel's). Each is acted on once.
    const bool command = e.mods.isCommandDown();
    if (e.eventComponent == this)
    {
        if (! command)
            if (auto* parent = getParentComponent())
                parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
        return;
    }
    if (! command)
        return;
    if (e.originalComponent == typeLabel)
    {
        wheelSum += wheel.deltaY;
        int candidate = type;
        if (wheelSum >= wheelStep)
        {
            wheelSum = 0.0f;
            candidate = type - 1;
        }
        else if (wheelSum <= -wheelStep)
        {
            wheelSum = 0.0f;
            candidate = type + 1;
        }
        chooseType (candidate);
    }
    else if (e.originalComponent == pedal)
    {
        pedalHoldOff = 3;
    }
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
    const float shown = std::isnan (r) ? 0.0f : juce::jlimit (0.0f, 1.0f, r);
    if (shown != pedal->m_value)
    {
        pedal->m_value = shown;
        pedal->showValue (shown);
    }
}

std::unique_ptr<EffectGlutBase> makeWahXPanel (EffectRack::RackEffect& effect)
{
    auto* wah = dynamic_cast<EffectRack::WahX*> (&effect);
    if (wah == nullptr)
        return nullptr;
    return std::make_unique<WahXEffectGlut> ([wah] { return wah->getWahXPedalModulationValue(); }, effect.getParamIndex (pedalParam));
}
