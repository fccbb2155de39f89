#pragma once

#include "Component.h"
#include "ParamRecord.h"

#include <memory>
#include <vector>

/** The prefix's text followed by n in decimal ("paramMidiMapChanged" and 12 give
    "paramMidiMapChanged12"): the per-parameter named methods of the editor tree. */
juce::Identifier indexedMethodName (const juce::Identifier& prefix, int n);

/** The parameter's text function applied to the record's value and label count; the empty text
    when nobody answered (no text function). */
juce::String evaluateStringResult (const ParamSnapshot& record);

/** The choice step a record shows: with n labels and e = 1 - (1 / n) x n in single precision,
    min(n - 1, trunc((value + e) x n + e)). An unanswered record (no text function) is step 0.
    The value is limited to 0..1 first (NaN counts as 0), so a bad value from a preset or host
    never names a step outside the choices. */
int parameterStep (const ParamSnapshot& record);

/** "getParameterValue" for the index asked on comp's Object, its text left-padded with "0" to
    three characters ("000" when nobody answers). */
juce::String getParameterText (juce::Component& comp, int hostParamIndex);

/** A 21 x 11 box showing a short text over "/midi_mask.png" ("/midi_mask_light.png" and a
    brighter red while the mouse is over it). A press opens the derived class's pop-up menu
    (asynchronously; at least five columns); when the box still exists at the answer, the
    class's reply to the choice, when not empty, becomes the text. The box speaks to the
    plug-in only through named methods on its own Object. */
class VorlakSmallBox : public Component,
                       public juce::SettableTooltipClient
{
public:
    VorlakSmallBox();

    /** The host parameter the box speaks for. */
    int parameterIndex = 0;

    const juce::String& getText() const noexcept { return text; }
    void setText (const juce::String& newText);

    /** The menu the box offers now. */
    virtual juce::PopupMenu buildMenu() = 0;
    /** Acts on a menu answer (0 when dismissed) and returns the text to show, or the empty
        text to keep the current one. */
    virtual juce::String menuChosen (int result) = 0;

    /** Shows the menu at the mouse; the answer goes to menuChosen. */
    void popMenu();

    /** Where paint draws each character of a text, and at what font height. */
    struct Glyph
    {
        juce::juce_wchar character;
        juce::Rectangle<int> area;
        float height;
    };
    static std::vector<Glyph> layoutText (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    /** Lights the box; a box with a tooltip also starts a tooltip window over its top-level
        component, which shows the tip after a short hover and goes when the mouse leaves (so
        no tooltip timer runs while nobody hovers a box). */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown);

protected:
    /** Calls a named method on this box's Object with int arguments and a prepared result. */
    template <typename R, typename... Args>
    R ask (const char* name, R prepared, Args... args)
    {
        R result = prepared;
        int values[] = { (int) args..., 0 };
        helper::DynamicMethodParamStack stack;
        for (int i = 0; i < (int) sizeof...(Args); ++i)
            stack.setArg (i, &values[i]);
        stack.setResult (&result);
        callDynamicMethod (juce::Identifier (name), stack);
        return *static_cast<R*> (stack[helper::DynamicMethodParamStack::resultSlot]);
    }

    /** How long the mouse rests on a box before its tip shows. */
    static constexpr int tooltipDelayMs = 500;

private:
    juce::String text { "---" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
};

/** Shows and picks the MIDI controller of one host parameter: "----" none, "A.T." aftertouch,
    else the controller as three digits. The menu offers "----", every usable controller 1..127,
    "A.T." when usable and "LEARN"; the box follows mapping changes made anywhere through its
    "paramMidiMapChanged" + index handler. */
class VorlakCtrlBox : public VorlakSmallBox
{
public:
    explicit VorlakCtrlBox (int hostParamIndex);

    /** The parameter whose controller is read and written. */
    int controlledParameter;

    juce::String getControllerText();

    /** The parameter's name and its controller, in words ("vol: MIDI controller 011",
        "... aftertouch", "... no MIDI controller"), and how to change it; asked fresh at each
        hover. */
    juce::String getTooltip() override;

    static constexpr int learnItem = -2, noneItem = -1;

    juce::PopupMenu buildMenu() override;
    juce::String menuChosen (int result) override;
};

/** Shows the step of one choice parameter as three digits and offers the steps between its two
    neighbours, keeping a gap of at least 2: a link -k is the fixed bound k, a link p >= 0 the
    step of parameter p (minus 2 above, plus 2 below). */
class VorlakThresholdBox : public VorlakSmallBox
{
public:
    VorlakThresholdBox (int ownIndex, int upperLink, int lowerLink);

    int upperLink, lowerLink;

    /** The lowest and highest choice the menu offers now (highest never below lowest). */
    std::pair<int, int> choiceRange();

    juce::PopupMenu buildMenu() override;
    juce::String menuChosen (int result) override;
};
