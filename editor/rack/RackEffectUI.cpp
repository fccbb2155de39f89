/*
 * Draws one slot of the rack and links the effect's panel to the plug-in. The panel speaks in the
 * effect's own parameter indices, and the slot translates these to plug-in rows before it sets a
 * value or passes a gesture or query on as a named call. In the other direction a
 * "paramValueChanged" broadcast for a row makes the slot fetch the record and hand it to the panel
 * under the effect's index. The small three-image button that closes a slot is implemented here as
 * well.
 */
#include "RackEffectUI.h"

#include "AudioPlugin.h"
#include "RackEffectBusUI.h"
#include "ResourcesPool.h"

#include <atomic>
#include <stdexcept>

using Stack = helper::DynamicMethodParamStack;

//==============================================================================
void SimpleButton::mouseEnter (const juce::MouseEvent&)
{
    m_isOver = true;
    repaint();
}

void SimpleButton::mouseExit (const juce::MouseEvent&)
{
    m_isOver = false;
    repaint();
}

void SimpleButton::mouseDown (const juce::MouseEvent&)
{
    m_isDown = true;
    repaint();
}

void SimpleButton::mouseUp (const juce::MouseEvent& e)
{
    // The pressed look is cleared first, as the button may be gone after the trigger.
    m_isDown = false;
    repaint();
    // Both edges count: on the 15 by 15 close button positions 0 to 15 trigger, and a release
    // further out cancels the click.
    const auto p = e.getEventRelativeTo (this).getPosition();
    if (p.x >= 0 && p.x <= getWidth() && p.y >= 0 && p.y <= getHeight())
    {
        auto trigger = m_triggerFun;   // the call may delete this button
        trigger();
    }
}

void SimpleButton::paint (juce::Graphics& g)
{
    const auto& image = m_isDown ? m_downImage : (m_isOver ? m_overImage : m_normalImage);
    if (! image.isValid())
        return;
    // Images are drawn with the opacity of the current colour, so an opaque one is set first.
    g.setColour (juce::Colour (0xff000000));
    g.drawImageAt (image, 0, 0);
}

//==============================================================================
RackEffectUI::RackEffectUI (EffectRack::RackEffect* e)
    : effect (e), typeID (e->getTypeID()), effectName (juce::String::fromUTF8 (e->getName()))
{
    const auto& pool = ResourcesPool::get();
    closeButton.m_normalImage = pool.effect_close;
    closeButton.m_overImage = pool.effect_close_light;
    closeButton.m_downImage = pool.effect_close_click;
    closeButton.setBounds (620, 6, 15, 15);
    closeButton.setVisible (true);
    addChildComponent (closeButton);
    closeButton.toFront (false);

    // Every effect type of the rack has a panel; an effect of another type is refused here (the
    // factory's exception passes to whoever asked for the slot).
    panel = EffectGlutBase::createFor (effect);
    panelHeight = panel->getPanelHeight();
    // Ends at x 617, which leaves the close button, starting at 620, uncovered.
    panel->setBounds (0, 0, 617, panelHeight);
    panel->setVisible (true);
    addChildComponent (panel.get());
    panel->toFront (false);

    // Done before the first values reach the panel, so a request it makes while taking them in
    // finds its handler.
    registerHandlers();

    auto* plugin = effect->getParamHost();
    const auto& m = EffectRack::RackEffect::Data::get();
    juce::ignoreUnused (m);
    for (int i = 0; i < effect->getNumParams(); ++i)
    {
        const int h = effect->getParamIndex (i);
        // Here i is the panel's index and h the plug-in's row. If parameter 2 had row 130,
        // "paramValueChanged130" would reach the panel as index 2 with a fresh record.
        broadcastObject.getRawFunctor (juce::Identifier ("paramValueChanged" + juce::String (h))) = [this, i, h] (Stack&)
        {
            ParamSnapshot record;
            Stack s;
            int index = h;
            s.setArg (0, &index);
            s.setResult (&record);
            callDynamicMethod (juce::Identifier ("getParameterValue"), s);
            if (panel != nullptr)
                panel->paramValueChanged (i, record);
        };

        if (panel != nullptr && plugin != nullptr)
        {
            // Orders this thread's earlier memory operations before the snapshot read; it does not
            // wait for a writer.
            std::atomic_thread_fence (std::memory_order_seq_cst);
            panel->paramValueChanged (i, plugin->parameter (h).snapshot());
        }
    }
}

RackEffectUI::~RackEffectUI()
{
    panel.reset();
}

// Answers -1 for an index outside the effect's range, and the handlers then ignore the request.
// With 8 parameters, 0 to 7 are translated while -1 and 8 give -1.
int RackEffectUI::pluginIndexOf (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, effect->getNumParams()) ? effect->getParamIndex (i) : -1;
}

// Argument 0 of each request is the panel's index. Values are set on the host directly, while
// gestures and queries go on as named calls. The set handlers keep the host pointer, so it must
// stay valid as long as they can be called.
void RackEffectUI::registerHandlers()
{
    const auto& m = EffectRack::RackEffect::Data::get();
    auto* plugin = effect->getParamHost();

    const auto ask = [this] (const char* name, int h, ParamSnapshot& record)
    {
        Stack s;
        s.setArg (0, &h);
        s.setResult (&record);
        callDynamicMethod (juce::Identifier (name), s);
    };

    getRawFunctor (m.setParamFlt) = [this, plugin] (Stack& s)
    {
        if (const int h = pluginIndexOf (s.arg<int> (0)); h >= 0 && plugin != nullptr)
            plugin->setParameterValue (h, true, false, s.arg<float> (1));
    };
    getRawFunctor (m.setParamInt) = [this, plugin] (Stack& s)
    {
        // The index and host checks must come first, because turning a choice number into a value
        // needs the choice count of that very parameter.
        if (const int h = pluginIndexOf (s.arg<int> (0)); h >= 0 && plugin != nullptr)
            plugin->setParameterValue (h, true, false, ParamConversion::valueOfChoice (s.arg<int> (1), plugin->parameter (h).numChoices()));
    };
    getRawFunctor (m.setParamBool) = [this, plugin] (Stack& s)
    {
        if (const int h = pluginIndexOf (s.arg<int> (0)); h >= 0 && plugin != nullptr)
            plugin->setParameterValue (h, true, true, s.arg<bool> (1) ? 1.0f : 0.0f);
    };
    getRawFunctor (m.setParamBegin) = [this] (Stack& s)
    {
        if (int h = pluginIndexOf (s.arg<int> (0)); h >= 0)
        {
            Stack call;
            int unused = 0;
            call.setArg (0, &h);
            call.setResult (&unused);
            callDynamicMethod (juce::Identifier ("beginParameterChange"), call);
        }
    };
    getRawFunctor (m.setParamEnd) = [this] (Stack& s)
    {
        if (int h = pluginIndexOf (s.arg<int> (0)); h >= 0)
        {
            Stack call;
            int unused = 0;
            call.setArg (0, &h);
            call.setResult (&unused);
            callDynamicMethod (juce::Identifier ("endParameterChange"), call);
        }
    };
    getRawFunctor (m.requsetDefaultNormValue) = [this, ask] (Stack& s)
    {
        // An index out of range leaves the result slot untouched, so the caller must give it a
        // starting value.
        if (const int h = pluginIndexOf (s.arg<int> (0)); h >= 0)
        {
            ParamSnapshot record;
            ask ("getParameterDefaultValue", h, record);
            s.result<float>() = record.value.value;
        }
    };
    getRawFunctor (m.getParamDisplay) = [this, ask] (Stack& s)
    {
        if (const int h = pluginIndexOf (s.arg<int> (0)); h >= 0)
        {
            ParamSnapshot record;
            ask ("getParameterValue", h, record);
            // The pointer may be null and the function behind it empty; either way the text is an
            // empty string.
            s.result<juce::String>() = record.textFunction != nullptr && *record.textFunction
                                           ? (*record.textFunction) (record.value)
                                           : juce::String();
        }
    };
}

void RackEffectUI::mouseDown (const juce::MouseEvent&)
{
    // The stack takes the address of its argument, so the pointer to this slot needs a local of
    // its own; it tells the handler which slot was pressed.
    RackEffectUI* self = this;
    Stack s;
    int unused = 0;
    s.setArg (0, &self);
    s.setResult (&unused);
    callDynamicMethod (EffectUINames::get().blockMoving, s);
}

void RackEffectUI::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff000000));
    // Both ends of the gradient share this x, so the shading runs straight down.
    const float cx = (float) juce::roundToInt (w * 0.5);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff243243), cx, 0.0f, juce::Colour (0xff0e1420), cx, (float) h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);
    g.setColour (juce::Colour (0xff162231));
    g.fillRect (0, 0, 637, 4);
    g.setColour (juce::Colour (0xff192535));
    g.drawLine (0.0f, 0.0f, 637.0f, 0.0f, 2.0f);
    g.setColour (juce::Colour (0xff050f2e));
    g.drawLine (0.0f, 5.0f, 637.0f, 5.0f, 2.0f);
    // The lines at 617, 618 and 619 fill the gap between the panel's right edge and the close
    // button.
    g.drawLine (617.0f, 5.0f, 617.0f, (float) h, 1.0f);
    g.setColour (juce::Colour (0xff111a25));
    g.drawLine (618.0f, 5.0f, 618.0f, (float) h, 1.0f);
    g.setColour (juce::Colour (0xff101823));
    g.drawLine (619.0f, 5.0f, 619.0f, (float) h, 1.0f);
}
