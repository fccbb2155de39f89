/*
 * Lays out the rack page and ties its switches and name bars to the plug-in through named dynamic
 * calls. A switch gesture goes out as begin, set and end calls that carry a row number. A change
 * comes back as a "paramValueChanged" broadcast with the row appended, and the page then asks for
 * the row's record again. refresh() pulls the same records on demand, after the chain view.
 */
#include "RackEffectPage.h"

#include "ResourcesPool.h"

using Stack = helper::DynamicMethodParamStack;

namespace
{
constexpr int stereoInRow = 0;
constexpr int bypassAllRow = 49;

// The stack is handed the addresses of locals, so a handler may use them during the call but must
// not keep them. Slot 1 stays unset when value is null, as for the begin and end calls.
void callWithRow (Object& on, const char* name, int row, float* value = nullptr)
{
    Stack s;
    int unused = 0;
    s.setArg (0, &row);
    if (value != nullptr)
        s.setArg (1, value);
    s.setResult (&unused);
    on.callDynamicMethod (juce::Identifier (name), s);
}

ParamSnapshot recordOf (Object& on, int row)
{
    ParamSnapshot record;   // {0, 1, none}: what a query nobody answers leaves
    Stack s;
    s.setArg (0, &row);
    s.setResult (&record);
    on.callDynamicMethod (juce::Identifier ("getParameterValue"), s);
    return record;
}
} // namespace

RackEffectPage::RackEffectPage (ComponentAction& actions, bool effectsOnly)
    : bus (actions),
      bypassAllSwitch (ResourcesPool::get().effect_bypassing_dn, ResourcesPool::get().effect_bypassing_up)
{
    const auto& pool = ResourcesPool::get();
    shadowImage = pool.effect_shadow;
    background.setImage (pool.effect_bg, juce::RectanglePlacement::centred);
    background.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (background);
    background.setBounds (0, 0, 1075, 557);

    if (effectsOnly)
    {
        // The effects-only plug-in never leaves this page: the stereo input (row 0) in place of
        // the way back.
        stereoInSwitch = std::make_unique<BitmapSwitch> (pool.stereo_in_dn, pool.stereo_in_up);
        addAndMakeVisible (*stereoInSwitch);
        stereoInSwitch->setBounds (5, 81, 92, 30);
        bindSwitchToRow (*stereoInSwitch, stereoInRow, false);
        broadcastObject.getRawFunctor (juce::Identifier ("paramValueChanged" + juce::String (stereoInRow))) = [this] (Stack&)
        {
            readSwitch (*stereoInSwitch, stereoInRow);
        };
    }
    else
    {
        closeButton = std::make_unique<BitmapButton> (pool.effect_go_back, pool.effect_go_back_dn);
        addAndMakeVisible (*closeButton);
        closeButton->setBounds (5, 81, 92, 30);
        closeButton->m_triggerFun = [this]
        {
            Stack s;
            int unused = 0;
            s.setResult (&unused);
            callDynamicMethod (juce::Identifier ("effectPageClose"), s);
        };
    }

    // Lies above the button or switch added before it and covers their area, so a press there
    // reaches them just where the bus's hitTest answers false.
    addAndMakeVisible (bus);
    bus.setBounds (0, 0, 876, 557);

    // True extends the listening to nested children, so mouseDown also hears presses on the
    // controls inside the page.
    addMouseListener (this, true);

    addAndMakeVisible (bypassAllSwitch);
    bypassAllSwitch.setBounds (230, 84, 97, 18);
    bindSwitchToRow (bypassAllSwitch, bypassAllRow, true);

    broadcastObject.getRawFunctor (juce::Identifier ("paramValueChanged" + juce::String (bypassAllRow))) = [this] (Stack&)
    {
        // readSwitch repaints the switch alone, and nothing when its state already matches; the
        // shade depends on this row too, hence the page repaint after it.
        readSwitch (bypassAllSwitch, bypassAllRow);
        repaint();
    };
    getRawFunctor (juce::Identifier ("PresetPanel::resetEffectUIs")) = [this] (Stack&) { bus.rebuildSlots(); };

    patchNameBar.setBounds (623, 85, 95, 16);
    presetNameBar.setBounds (729, 85, 95, 16);
    addAndMakeVisible (patchNameBar);
    addAndMakeVisible (presetNameBar);

    getRawFunctor (juce::Identifier ("PresetPanel::patchNameChange")) = [this] (Stack& s)
    {
        if (s[0] != nullptr)
            patchNameBar.label.setText (s.arg<juce::String> (0), juce::dontSendNotification);
    };
    getRawFunctor (juce::Identifier ("PresetPanel::presetNameChange")) = [this] (Stack& s)
    {
        if (s[0] != nullptr)
            presetNameBar.label.setText (s.arg<juce::String> (0), juce::dontSendNotification);
    };
}

RackEffectPage::~RackEffectPage()
{
    removeMouseListener (this);
    presetPanel.reset();
    stereoInSwitch.reset();
    closeButton.reset();
}

void RackEffectPage::setPresetPanel (std::unique_ptr<juce::Component> panel)
{
    // Deletes the previous panel, which also takes it off the page; null leaves the place empty.
    presetPanel = std::move (panel);
    if (presetPanel != nullptr)
    {
        addAndMakeVisible (*presetPanel);
        presetPanel->setBounds (897, 90, 177, 465);
    }
}

void RackEffectPage::bindSwitchToRow (BitmapSwitch& toggle, int row, bool repaintPage)
{
    toggle.m_beginFun = [this, row] { callWithRow (*this, "beginParameterChange", row); };
    toggle.m_sendFun = [this, row, repaintPage] (float v)
    {
        callWithRow (*this, "setParameterNorm", row, &v);
        if (repaintPage)
            repaint();
    };
    toggle.m_endFun = [this, row] { callWithRow (*this, "endParameterChange", row); };
}

// Writes the state directly instead of through m_sendFun, so a value read from the plug-in is not
// sent back as an edit.
void RackEffectPage::readSwitch (BitmapSwitch& toggle, int row)
{
    const bool on = EffectGlutBase::switchReadingOf (recordOf (*this, row));
    if (on != toggle.m_state)
    {
        toggle.m_state = on;
        toggle.repaint();
    }
}

bool RackEffectPage::isBypassed()
{
    return EffectGlutBase::switchReadingOf (recordOf (*this, bypassAllRow));
}

void RackEffectPage::refresh()
{
    bus.refresh();
    readSwitch (bypassAllSwitch, bypassAllRow);
    if (stereoInSwitch != nullptr)
        readSwitch (*stereoInSwitch, stereoInRow);
    // Called unchecked: the default is a lambda that does nothing, whereas an empty std::function
    // would throw here.
    m_rescanPresets();
    repaint();
}

void RackEffectPage::mouseDown (const juce::MouseEvent& e)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A press in the focused editor itself must not end its editing. For a press elsewhere the
    // editor is told directly that it lost focus; the keyboard focus is not moved here.
    if (focused != nullptr && focused != e.originalComponent)
        if (auto* editor = dynamic_cast<juce::TextEditor*> (focused))
            editor->focusLost (juce::Component::focusChangedDirectly);
}

void RackEffectPage::paintOverChildren (juce::Graphics& g)
{
    // Asked at each paint, so the shade follows the plug-in's row and not the switch picture. On a
    // page 557 high it covers y 108 to 557, which is 449 pixels.
    if (isBypassed())
    {
        g.setColour (juce::Colour (0xb5030610));
        g.fillRect (shadeX, shadeY, shadeWidth, getHeight() - shadeY);
    }
    // Drawn after the shade, so bypass does not dim the shadow.
    if (shadowImage.isValid())
        g.drawImage (shadowImage, 222, 101, 669, 39, 0, 0, 669, 39);
}
