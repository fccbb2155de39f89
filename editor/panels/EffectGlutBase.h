#pragma once

#include "BitmapWidgets.h"
#include "Component.h"
#include "PanelTable.h"
#include "ParamRecord.h"
#include "RackEffect.h"

#include <memory>
#include <vector>

class RackEffectBusUI;

/** The names of the named methods an effect panel calls on its own Object and its slot view
    (`RackEffectUI`) answers. Built once per process on first use (thread-safe) and kept to exit;
    callers and handlers both take the names from here, so they always agree. */
struct EffectRack::RackEffect::Data
{
    static const Data& get();

    const juce::Identifier EffectParamChanged { "RackEffect::EffectParamChanged" };
    const juce::Identifier setParamFlt { "RackEffect::setParamFlt" };
    const juce::Identifier setParamBool { "RackEffect::setParamBool" };
    const juce::Identifier setParamInt { "RackEffect::setParamInt" };
    const juce::Identifier setParamBegin { "RackEffect::setParamBegin" };
    const juce::Identifier setParamEnd { "RackEffect::setParamEnd" };
    const juce::Identifier requsetDefaultNormValue { "RackEffect::requsetDefaultNormValue" };
    const juce::Identifier getParamDisplay { "RackEffect::getParamDisplay" };
};

/** The base of every effect panel: a 617-pixel-wide picture with knobs and switches bound to the
    effect's parameters by effect-local index.

    A panel never talks to its effect: every control calls one of the `RackEffect::Data` methods
    on the panel's own Object; the call climbs to the slot view, which maps the index to the
    plug-in's parameter. Values come back through `paramValueChanged`, which moves a control
    without running any of its callbacks, so nothing is sent back.

    Message thread only. The panel takes no clicks on its own area (a press on bare background
    reaches the slot, which starts a slot drag); its children do. */
class EffectGlutBase : public Component
{
public:
    /** The base set-up: no clicks on its own area, background from the image pool by name (an
        empty name or a missing image leaves it empty). */
    explicit EffectGlutBase (const char* backgroundName = "");

    /** Releases the background, then the component part. */
    ~EffectGlutBase() override;

    /** Draws the background scaled over the whole panel; nothing when it is empty. */
    void paint (juce::Graphics& g) override;

    /** The panel's height in pixels; the base answers 1. */
    virtual int getPanelHeight() { return 1; }

    /** Moves the control bound to effect-local index `paramIndex`; the base does nothing.
        Indices no control is bound to (negative ones included) change nothing. */
    virtual void paramValueChanged (int paramIndex, const ParamSnapshot& value);

    /** Builds the panel of an effect's type. Throws std::runtime_error with
        "rack effect model has invalid type ID: " followed by the ID for a type that has no panel
        (outside the rack's type table; every type of the table has its maker, which builds it).
        The caller owns the panel, sizes it (617 x getPanelHeight) and adds it. */
    static std::unique_ptr<EffectGlutBase> createFor (EffectRack::RackEffect* effect);

    /** The value pop-up of index `paramIndex` at (x, y - 15) of this panel (normally a knob's
        corner), through the enclosing chain view's manager; nothing outside a chain view. */
    void popSmallDisplayBox (int paramIndex, int x, int y);

    /** "RackEffect::getParamDisplay" on `target` for `paramIndex`: the text, empty when nobody answers. */
    static juce::String callParamDisplay (Object& target, const juce::Identifier& methodName, const int& paramIndex);

    /** The enclosing chain view, found once by walking up the parents (searched again while none). */
    RackEffectBusUI* findBus();

    //==============================================================================
    // The standard bindings and updates, for panels that build a control themselves.

    /** Knob: begin + pop-up, value (repaints the pop-up) + "setParamFlt", end (fades the pop-up),
        default from "requsetDefaultNormValue". */
    void bindKnob (BitmapKnob& knob, int paramIndex);

    /** Knob on a choice parameter of steps + 1 choices: as bindKnob, the value sent as
        "setParamInt" stepOfKnob (v, steps); the double-click default is the default value's
        choice at its knob position, so the gesture sends exactly the default step. */
    void bindSteppedKnob (BitmapKnob& knob, int paramIndex, int steps);

    /** The one mapping of a stepped knob, both ways: step k shows at k / steps, and a knob
        position v sends round (v x steps), clamped to 0..steps (NaN 0). An update followed by a
        press without movement sends the step it showed; moving up never sends a lower step. */
    static int stepOfKnob (float v, int steps) noexcept;
    static float knobOfStep (int step, int steps) noexcept;

    /** Stepped-knob update: the record's choice shown at its knob position; no callback runs. */
    static void showSteppedKnobValue (BitmapKnob& knob, const ParamSnapshot& value, int steps);

    /** Knob on an on/off parameter: as bindKnob, the value sent as "setParamBool" (v >= 0.5). */
    void bindTwoStateKnob (BitmapKnob& knob, int paramIndex);

    /** Switch: begin, "setParamBool" (v >= 0.5; NaN false), end; no pop-up. */
    void bindSwitch (BitmapSwitch& toggle, int paramIndex);

    /** A whole choice gesture: begin, "setParamInt" k, end. */
    void sendChoice (int paramIndex, int step);

    /** Knob update: the value as it comes, shown; no callback runs. */
    static void showKnobValue (BitmapKnob& knob, const ParamSnapshot& value);

    /** Switch update: the switch reading; repaints only on a change; no callback runs. */
    static void showSwitchValue (BitmapSwitch& toggle, const ParamSnapshot& value);

    /** Choice index of a record: 0 when no parameter answered, else min(trunc((v + e) n + e), n - 1). */
    static int choiceIndexOf (const ParamSnapshot& value) noexcept;

    /** Switch reading: on when a parameter answered and its choice index is exactly 1. */
    static bool switchReadingOf (const ParamSnapshot& value) noexcept;

    /** The named calls of the bindings, on this panel's Object. */
    void sendBegin (int paramIndex);
    void sendEnd (int paramIndex);
    void sendFloat (int paramIndex, float value);
    void sendBool (int paramIndex, bool value);
    void sendInt (int paramIndex, int step);
    float requestDefault (int paramIndex);

    juce::Image background;

private:
    RackEffectBusUI* bus = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EffectGlutBase)
};

/** A panel built from its control table: every row of kind knob, stepped knob, two-state knob or
    switch whose binding is standard is created in row order, placed at its bounds, bound by the
    standard binding and updated by the standard update. Rows marked custom (and choices) are left
    to the panel class, which creates them after this constructor and answers their updates in
    `customValueChanged`. Controls are deleted in the reverse order of their creation. */
class TablePanel : public EffectGlutBase
{
public:
    explicit TablePanel (const gvn::panels::PanelTable& table);
    ~TablePanel() override;

    int getPanelHeight() override { return table.height; }
    void paramValueChanged (int paramIndex, const ParamSnapshot& value) override;

    /** A control the panel class made for a custom row: kept and deleted with the others. */
    void adoptControl (const gvn::panels::ControlRow& row, std::unique_ptr<juce::Component> control);

    /** The controls in creation order with their rows (tests, panel classes). */
    struct Control
    {
        const gvn::panels::ControlRow* row;
        std::unique_ptr<juce::Component> component;
    };
    const std::vector<Control>& getControls() const noexcept { return controls; }

    const gvn::panels::PanelTable& table;

protected:
    /** The update of a control the panel class made itself; the base ignores it. */
    virtual void customValueChanged (const Control&, const ParamSnapshot&) {}

private:
    std::vector<Control> controls;
};
