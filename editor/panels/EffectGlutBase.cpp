/*
 * Connects an effect's panel widgets to its parameters in both directions. Widget callbacks become
 * named dynamic calls made on the panel itself (begin, a typed setter, end), while
 * `paramValueChanged` takes plug-in values and sets the matching widgets. `createFor` picks the
 * maker for an effect's type ID, and `TablePanel` builds and binds the standard widgets from table
 * rows, leaving custom rows to derived panels. The callbacks hold references to the panel, so the
 * widgets must not outlive it.
 */
#include "EffectGlutBase.h"

#include "PanelMakers.h"
#include "RackEffectBusUI.h"
#include "ResourcesPool.h"
#include "Singleton.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using Stack = helper::DynamicMethodParamStack;

const EffectRack::RackEffect::Data& EffectRack::RackEffect::Data::get()
{
    return Singleton<const Data, true, 50000>::getInstance();
}

namespace
{
const EffectRack::RackEffect::Data& names()
{
    return EffectRack::RackEffect::Data::get();
}

/** One named call on `on` with the index in slot 0, an optional argument in slot 1 and a result. */
template <typename R, typename A>
R callWith (Object& on, const juce::Identifier& name, int index, A* argument, R prepared)
{
    Stack stack;
    stack.setArg (0, &index);
    if (argument != nullptr)
        stack.setArg (1, argument);
    // The result is written through this pointer, so a call that sets none returns the caller's
    // starting value: 0.0f for a default request, an empty string for a display text.
    stack.setResult (&prepared);
    on.callDynamicMethod (name, stack);
    return prepared;
}
} // namespace

//==============================================================================
EffectGlutBase::EffectGlutBase (const char* backgroundName)
{
    // Clicks on the bare panel fall through to whatever lies behind it, while child widgets still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    if (backgroundName != nullptr && backgroundName[0] != 0)
    {
        (void) ResourcesPool::get();
        background = ResourcesPool::load (backgroundName);
    }
    repaint();
}

EffectGlutBase::~EffectGlutBase()
{
    background = {};
}

void EffectGlutBase::paint (juce::Graphics& g)
{
    // The picture is stretched to the panel's bounds; with no background name nothing is painted.
    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, background.getWidth(), background.getHeight());
}

void EffectGlutBase::paramValueChanged (int, const ParamSnapshot&) {}

RackEffectBusUI* EffectGlutBase::findBus()
{
    // The search runs on first need because a panel has no parent while it is being built. A
    // failed search is not remembered, so a later call tries again.
    if (bus == nullptr)
        bus = findParentComponentOfClass<RackEffectBusUI>();
    return bus;
}

void EffectGlutBase::popSmallDisplayBox (int paramIndex, int x, int y)
{
    auto* b = findBus();
    if (b == nullptr)
        return;
    auto* manager = b->getSmallDisplayManager();
    if (manager == nullptr)
        return;
    // The display keeps this callback and may ask for text after the panel is deleted; it then
    // gets an empty string.
    juce::Component::SafePointer<EffectGlutBase> self (this);
    manager->popDisplay ([self, paramIndex]
    {
        return self != nullptr ? callParamDisplay (*self, names().getParamDisplay, paramIndex) : juce::String();
    }, *this, x, y - 15);
}

juce::String EffectGlutBase::callParamDisplay (Object& target, const juce::Identifier& methodName, const int& paramIndex)
{
    return callWith<juce::String, int> (target, methodName, paramIndex, nullptr, {});
}

//==============================================================================
void EffectGlutBase::sendBegin (int i) { callWith<int, int> (*this, names().setParamBegin, i, nullptr, 0); }
void EffectGlutBase::sendEnd (int i) { callWith<int, int> (*this, names().setParamEnd, i, nullptr, 0); }
// The setters let the pointer decide the argument type, so slot 1 holds a float, a bool or an int
// to suit the method named.
void EffectGlutBase::sendFloat (int i, float v) { callWith<int> (*this, names().setParamFlt, i, &v, 0); }
void EffectGlutBase::sendBool (int i, bool b) { callWith<int> (*this, names().setParamBool, i, &b, 0); }
void EffectGlutBase::sendInt (int i, int k) { callWith<int> (*this, names().setParamInt, i, &k, 0); }

float EffectGlutBase::requestDefault (int i)
{
    return callWith<float, int> (*this, names().requsetDefaultNormValue, i, nullptr, 0.0f);
}

// A choice has no drag, so the whole gesture is sent in one go; the begin and end must stay paired
// around the value.
void EffectGlutBase::sendChoice (int i, int step)
{
    sendBegin (i);
    sendInt (i, step);
    sendEnd (i);
}

namespace
{
/** The knob callbacks every knob kind shares; `send` turns the knob's value into the setter. */
template <typename Send>
void bindKnobWith (EffectGlutBase& panel, BitmapKnob& knob, int i, Send send)
{
    // Kept as a pointer so that the position is read when the gesture begins, not when the knob is
    // bound.
    juce::Component* k = &knob;
    knob.m_beginFun = [&panel, k, i]
    {
        panel.sendBegin (i);
        panel.popSmallDisplayBox (i, k->getX(), k->getY());
    };
    knob.m_sendFun = [&panel, i, send] (float v)
    {
        // Refreshing the display is optional: without a bus or a manager the value is still sent.
        if (auto* b = panel.findBus())
            if (auto* manager = b->getSmallDisplayManager())
                manager->repaintDisplay();
        send (panel, i, v);
    };
    knob.m_endFun = [&panel, i]
    {
        // The display opened by the begin callback is dismissed before the gesture is closed; the
        // end is sent even when there is no display.
        if (auto* b = panel.findBus())
            if (auto* manager = b->getSmallDisplayManager())
                manager->TryKillDisplay();
        panel.sendEnd (i);
    };
    knob.m_defaultFun = [&panel, i] { return panel.requestDefault (i); };
}
} // namespace

void EffectGlutBase::bindKnob (BitmapKnob& knob, int i)
{
    bindKnobWith (*this, knob, i, [] (EffectGlutBase& p, int index, float v) { p.sendFloat (index, v); });
}

void EffectGlutBase::bindSteppedKnob (BitmapKnob& knob, int i, int steps)
{
    // `steps` is the highest step, so there are `steps` + 1 values. The shared binding also
    // installs a default callback returning the raw value, so the replacement below must come
    // after it.
    bindKnobWith (*this, knob, i, [steps] (EffectGlutBase& p, int index, float v)
    {
        p.sendInt (index, stepOfKnob (v, steps));
    });
    // The default is a parameter value: shown, like every update, at its step's knob position,
    // so the gesture the double click runs sends exactly the default step.
    knob.m_defaultFun = [this, i, steps] { return knobOfStep (ParamConversion::choiceIndex (requestDefault (i), steps + 1), steps); };
}

int EffectGlutBase::stepOfKnob (float v, int steps) noexcept
{
    // Written as a negated comparison so that NaN, like zero and negative values, gives step 0.
    if (steps <= 0 || ! (v > 0.0f))
        return 0;
    // Rounds to the nearest step, halves upwards: with 4 steps, 0.6 gives 2.4 and so step 2, while
    // 0.625 gives 2.5 and so step 3. Values above 1 give the last step.
    return (int) std::lround (std::min (1.0, (double) v) * steps);
}

float EffectGlutBase::knobOfStep (int step, int steps) noexcept
{
    if (steps <= 0)
        return 0.0f;
    // The inverse of `stepOfKnob`: step 2 of 4 sits at 0.5, and a step of 7 is clamped to 4 and
    // sits at 1.0.
    return (float) std::clamp (step, 0, steps) / (float) steps;
}

void EffectGlutBase::showSteppedKnobValue (BitmapKnob& knob, const ParamSnapshot& value, int steps)
{
    // The value is first read as a choice index and then placed on the knob's 0 to 1 range, so the
    // knob rests exactly on a step. A snapshot without a text function shows step 0.
    knob.m_value = knobOfStep (choiceIndexOf (value), steps);
    knob.showValue (knob.m_value);
}

void EffectGlutBase::bindTwoStateKnob (BitmapKnob& knob, int i)
{
    // The upper half of the knob's range, 0.5 included, is sent as true; NaN is sent as false.
    bindKnobWith (*this, knob, i, [] (EffectGlutBase& p, int index, float v) { p.sendBool (index, v >= 0.5f); });
}

void EffectGlutBase::bindSwitch (BitmapSwitch& toggle, int i)
{
    // A switch gets no small display and no default callback, unlike the knobs.
    toggle.m_beginFun = [this, i] { sendBegin (i); };
    toggle.m_sendFun = [this, i] (float v) { sendBool (i, v >= 0.5f); };   // NaN compares false
    toggle.m_endFun = [this, i] { sendEnd (i); };
}

void EffectGlutBase::showKnobValue (BitmapKnob& knob, const ParamSnapshot& value)
{
    knob.m_value = value.value.value;
    knob.showValue (knob.m_value);
}

void EffectGlutBase::showSwitchValue (BitmapSwitch& toggle, const ParamSnapshot& value)
{
    const bool on = switchReadingOf (value);
    // Repaints only on a real change, so repeated updates with the same state cost no drawing.
    if (on != toggle.m_state)
    {
        toggle.m_state = on;
        toggle.repaint();
    }
}

int EffectGlutBase::choiceIndexOf (const ParamSnapshot& value) noexcept
{
    // A snapshot without a text function is not read as a choice at all and counts as index 0.
    if (value.textFunction == nullptr)
        return 0;
    return ParamConversion::choiceIndex (value.value.value, value.value.choices);
}

bool EffectGlutBase::switchReadingOf (const ParamSnapshot& value) noexcept
{
    // On means exactly index 1; a higher index from a longer choice list reads as off.
    return value.textFunction != nullptr && choiceIndexOf (value) == 1;
}

//==============================================================================
namespace
{
using Maker = std::unique_ptr<EffectGlutBase> (*) (EffectRack::RackEffect&);

// One maker per row of the rack's type table EffectRack::rackEffectTypes, in the same order: the
// maker of type ID t is makers[t - firstTypeID].
constexpr Maker makers[] = {
    &makeBoostPanel,
    &makeScreamerPanel,
    &makeOverDrivePanel,
    &makeEq12Panel,
    &makePeqPanel,
    &makeAmpPanel,
    &makeCabinetsPanel,
    &makeTremoloPanel,
    &makeFlangerPanel,
    &makeChorusPanel,
    &makePhaserPanel,
    &makeWahWahPanel,
    &makeTalkerPanel,
    &makeCompressorPanel,
    &makePingPongPanel,
    &makeTapDelayPanel,
    &makeReverbPanel,
    &makeStepperPanel,
    &makeUtilityPanel,
    &makeWahXPanel,
    &makePitchPedalPanel,
    &makeOctavePanel,
    &makeHammerMetalPanel,
    &makeFullODPanel,
    &makeFuzzFuzzPanel,
    &makeMainTankPanel,
    &makeDriveSoundPanel,
    &makeSuperDrunkPanel,
    &makeBigBuffPanel,
    &makeVoc30Panel,
    &makeTenderRevPanel,
    &makeBassGuyPanel,
    &makeBrit800Panel,
    &makeMetalBallPanel,
};
// Stops the build when a type is added without its maker. It checks the count alone, so two makers
// in the wrong order would still compile.
static_assert (std::size (makers) == (size_t) gvn::panels::numPanelTypes);
} // namespace

std::unique_ptr<EffectGlutBase> EffectGlutBase::createFor (EffectRack::RackEffect* effect)
{
    // The effect must not be null: the assertion acts in debug builds, and the next line
    // dereferences the pointer in every build.
    jassert (effect != nullptr);
    const int typeID = effect->getTypeID();
    std::unique_ptr<EffectGlutBase> panel;
    // The range check guards the table index: `firstTypeID` itself picks entry 0, the boost panel.
    // An ID outside the range leaves `panel` null and ends in the exception below.
    if (typeID >= gvn::panels::firstTypeID && typeID <= gvn::panels::lastTypeID)
        panel = makers[(size_t) (typeID - gvn::panels::firstTypeID)] (*effect);

    if (panel == nullptr)
        throw std::runtime_error (("rack effect model has invalid type ID: " + juce::String (effect->getTypeID())).toStdString());
    return panel;
}

//==============================================================================
TablePanel::TablePanel (const gvn::panels::PanelTable& t) : EffectGlutBase (t.background), table (t)
{
    using gvn::panels::ControlKind;
    controls.reserve (table.rows.size());

    for (const auto& row : table.rows)
    {
        // Custom rows get no widget here; a derived panel makes its own and hands it to
        // `adoptControl`, as `ChoiceSelector` does.
        if (row.binding != gvn::panels::Binding::standard)
            continue;

        std::unique_ptr<juce::Component> made;
        switch (row.kind)
        {
            case ControlKind::knob:
            case ControlKind::steppedKnob:
            case ControlKind::twoStateKnob:
            {
                auto knob = std::make_unique<BitmapKnob> (ResourcesPool::load (row.image), row.frames, false, false);
                knob->setBounds (row.x, row.y, row.width, row.height);
                if (row.kind == ControlKind::knob)
                    bindKnob (*knob, row.param);
                else if (row.kind == ControlKind::steppedKnob)
                    bindSteppedKnob (*knob, row.param, row.steps);
                else
                    bindTwoStateKnob (*knob, row.param);
                made = std::move (knob);
                break;
            }
            case ControlKind::toggle:
            {
                auto toggle = std::make_unique<BitmapSwitch> (ResourcesPool::load (row.image), ResourcesPool::load (row.imageOff));
                toggle->setBounds (row.x, row.y, row.width, row.height);
                bindSwitch (*toggle, row.param);
                made = std::move (toggle);
                break;
            }
            // These kinds have no standard widget, so `made` stays null and the row adds no
            // control.
            case ControlKind::choice:
            case ControlKind::artwork:
                break;
        }

        if (made != nullptr)
            adoptControl (row, std::move (made));
    }
}

TablePanel::~TablePanel()
{
    // Deletes the widgets last adopted first, while the panel they point to in their callbacks is
    // still alive.
    while (! controls.empty())
        controls.pop_back();
}

void TablePanel::adoptControl (const gvn::panels::ControlRow& row, std::unique_ptr<juce::Component> control)
{
    // JUCE's `addChildComponent` takes no ownership; the entry in `controls` does. Moving each
    // widget to the front makes later ones lie above earlier ones, without taking the keyboard
    // focus.
    control->setVisible (true);
    addChildComponent (control.get());
    control->toFront (false);
    // The entry keeps the row's address, so the row passed in must outlive the control.
    controls.push_back ({ &row, std::move (control) });
}

void TablePanel::paramValueChanged (int paramIndex, const ParamSnapshot& value)
{
    using gvn::panels::ControlKind;
    for (const auto& c : controls)
    {
        // Rows may carry a negative parameter index for "none"; the second test keeps a negative
        // `paramIndex` from matching them. The loop runs on after a match because several controls
        // can share a parameter.
        if (c.row->param != paramIndex || paramIndex < 0)
            continue;
        if (c.row->binding != gvn::panels::Binding::standard)
        {
            customValueChanged (c, value);
            continue;
        }
        // The casts rely on the row's kind matching the widget built for it, as the constructor
        // ensures. A new standard kind needs its own branch here, or it would be treated as a
        // plain knob.
        if (c.row->kind == ControlKind::toggle)
            showSwitchValue (static_cast<BitmapSwitch&> (*c.component), value);
        else if (c.row->kind == ControlKind::steppedKnob)
            showSteppedKnobValue (static_cast<BitmapKnob&> (*c.component), value, c.row->steps);
        else
            showKnobValue (static_cast<BitmapKnob&> (*c.component), value);
    }
}
