/*
 * Implements the small text boxes that show a parameter setting and change it through a pop-up
 * menu. A press runs popMenu, which shows what buildMenu returns; the answer arrives later in
 * menuChosen, which sends the change and returns the text to show. The boxes hold no parameter
 * state beyond that text: values, names and controllers are asked for by method name each time.
 * The free functions at the top turn a parameter record into text or a choice step.
 */
#include "ParameterBoxes.h"

#include "ResourcesPool.h"

#include <cmath>

juce::Identifier indexedMethodName (const juce::Identifier& prefix, int n)
{
    return juce::Identifier (prefix.toString() + juce::String (n));
}

juce::String evaluateStringResult (const ParamSnapshot& record)
{
    if (record.textFunction == nullptr)
        return {};
    return (*record.textFunction) (record.value);
}

// With 4 choices, e is 0 and a value of 0.5 gives step 2. A value of 1.0 gives 4, which the final
// limit brings back to 3, the last step.
int parameterStep (const ParamSnapshot& record)
{
    if (record.textFunction == nullptr)
        return 0;
    const int n = record.value.choices;
    if (n < 1)
        return 0;
    float v = record.value.value;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN falls to 0
    // This is the single-precision rounding error of (1 / n) x n, 0 when the product comes back as
    // exactly 1. Simplifying the expression to 0 would change which step is chosen close to a
    // boundary.
    const float e = 1.0f - (1.0f / (float) n) * (float) n;
    const int step = (int) ((v + e) * (float) n + e);
    return juce::jlimit (0, n - 1, step);
}

namespace
{
ParamSnapshot askObject (Object& o, int index)
{
    ParamSnapshot record;
    helper::DynamicMethodParamStack stack;
    stack.setArg (0, &index).setResult (&record);
    o.callDynamicMethod (juce::Identifier ("getParameterValue"), stack);
    // The answer is read through the stack's result slot and copied out before the local record
    // and stack go away.
    return *static_cast<ParamSnapshot*> (stack[helper::DynamicMethodParamStack::resultSlot]);
}

ParamSnapshot askParameter (juce::Component& comp, int index)
{
    if (auto* o = Component::treeObjectsOf (&comp).first)
        return askObject (*o, index);
    return {};
}

juce::String threeDigits (int n) { return juce::String (n).paddedLeft ('0', 3); }
} // namespace

// Padding only lengthens: "7" becomes "007", while a text of three or more characters stays as it
// is.
juce::String getParameterText (juce::Component& comp, int hostParamIndex)
{
    return evaluateStringResult (askParameter (comp, hostParamIndex)).paddedLeft ('0', 3);
}

//==============================================================================
VorlakSmallBox::VorlakSmallBox()
{
    setSize (21, 11);
}

// Only stores the text; the caller has to repaint, as popMenu and the mapping handler do.
void VorlakSmallBox::setText (const juce::String& newText)
{
    text = newText;
}

void VorlakSmallBox::popMenu()
{
    const auto options = juce::PopupMenu::Options().withMousePosition().withMinimumNumColumns (5);
    // The menu returns at once and answers later, when the page may already have deleted the box;
    // the safe pointer then reads as null and the answer is dropped.
    juce::Component::SafePointer<VorlakSmallBox> safe (this);
    buildMenu().showMenuAsync (options, [safe] (int result) {
        if (safe == nullptr)
            return;
        // A dismissed menu also comes through here, with result 0, so menuChosen must accept it.
        const auto t = safe->menuChosen (result);
        if (t.isNotEmpty())
            safe->setText (t);
        safe->repaint();
    });
}

void VorlakSmallBox::mouseDown (const juce::MouseEvent&)
{
    tooltipWindow.reset();   // the menu covers the box: no tip over it
    popMenu();
}

void VorlakSmallBox::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    // The window is made only if there is a tip to show and none exists yet. A box that is its own
    // top-level component gets none.
    if (tooltipWindow == nullptr && getTooltip().isNotEmpty())
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            tooltipWindow = std::make_unique<juce::TooltipWindow> (top, tooltipDelayMs);
}

void VorlakSmallBox::mouseExit (const juce::MouseEvent&)
{
    repaint();
    tooltipWindow.reset();
}

// Each area is 24 pixels wide with its character centred, so the centre lies 12 right of the
// area's x. Three characters sit at 4, 10 and 16; the four-character texts use a step of 4 and sit
// at 4, 8, 12 and 16, which keeps both within the 21-pixel box.
std::vector<VorlakSmallBox::Glyph> VorlakSmallBox::layoutText (const juce::String& t)
{
    std::vector<Glyph> glyphs;
    const bool wide = t == "----" || t == "A.T.";
    for (int i = 0; i < t.length(); ++i)
    {
        const auto c = t[i];
        if (wide)
        {
            glyphs.push_back ({ c, { 4 * i - 8, -2, 24, 15 }, 11.0f });
        }
        else
        {
            const int nudge = c == '9' ? 1 : (c == '3' ? -1 : 0);
            glyphs.push_back ({ c, { 6 * i - 8 + nudge, -2, 24, 15 }, 10.9f });
        }
    }
    return glyphs;
}

void VorlakSmallBox::paint (juce::Graphics& g)
{
    paintButton (g, isMouseOver (false), false);
}

void VorlakSmallBox::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto& pool = ResourcesPool::get();
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    g.drawImageAt (mouseOver ? pool.midi_mask_light : pool.midi_mask, 0, 0);

    g.setColour (juce::Colour (mouseOver ? 0xffff0000 : 0xffd50b00));
    for (const auto& glyph : layoutText (text))
    {
        g.setFont (juce::Font ("vorlak", glyph.height, juce::Font::plain));
        g.drawText (juce::String::charToString (glyph.character), glyph.area, juce::Justification::centred, true);
    }
}

//==============================================================================
VorlakCtrlBox::VorlakCtrlBox (int hostParamIndex) : controlledParameter (hostParamIndex)
{
    parameterIndex = hostParamIndex;
    // The handler captures this box and asks for the controller again instead of reading it from
    // the call's arguments. Nothing is asked during construction, so the box keeps its initial
    // text until a mapping change or a menu answer.
    broadcastObject.getRawFunctor (indexedMethodName ("paramMidiMapChanged", hostParamIndex)) =
        [this] (helper::DynamicMethodParamStack&) {
            setText (getControllerText());
            repaint();
        };
}

// 131 and 128 are codes beyond the controller numbers 1 to 127, so they are tested before the
// number is formatted.
juce::String VorlakCtrlBox::getControllerText()
{
    const int c = ask ("getMidiController", 0, controlledParameter);
    if (c == 131)
        return "----";
    if (c == 128)
        return "A.T.";
    return threeDigits (c);
}

juce::String VorlakCtrlBox::getTooltip()
{
    const auto name = ask ("getParameterName", juce::String(), controlledParameter);
    // Without a name the tip is empty, and mouseEnter then creates no tooltip window.
    if (name.isEmpty())
        return {};
    const int c = ask ("getMidiController", 0, controlledParameter);
    const juce::String controller = c == 131   ? juce::String ("no MIDI controller")
                                    : c == 128 ? juce::String ("aftertouch")
                                               : "MIDI controller " + threeDigits (c);
    return name + ": " + controller + " (click to change or learn)";
}

juce::PopupMenu VorlakCtrlBox::buildMenu()
{
    juce::PopupMenu menu;
    // Controller items use their own number as id. The two special items have negative ids, so
    // they clash neither with a controller nor with the 0 of a dismissed menu.
    menu.addItem (noneItem, "----");
    for (int n = 1; n <= 127; ++n)
        if (ask ("isThisMidiControllerUseable", false, n))
            menu.addItem (n, threeDigits (n));
    if (ask ("isThisMidiControllerUseable", false, 128))
        menu.addItem (128, "A.T.");
    menu.addItem (learnItem, "LEARN");
    return menu;
}

juce::String VorlakCtrlBox::menuChosen (int result)
{
    // Learning only opens its window here; the new controller reaches the box later through the
    // mapping handler.
    if (result == learnItem)
        ask ("popAMidiLearningWindowPlease", 0, parameterIndex);
    else if (result >= 1 && result <= 128)
        ask ("trySetNewMidiController", 0, controlledParameter, result);
    else if (result == noneItem)
        ask ("trySetNewMidiController", 0, controlledParameter, 131);
    return getControllerText();   // refreshed even when the menu was dismissed
}

//==============================================================================
VorlakThresholdBox::VorlakThresholdBox (int ownIndex, int upper, int lower) : upperLink (upper), lowerLink (lower)
{
    parameterIndex = ownIndex;
}

// With the lower neighbour at step 40 and the upper at 60 the range is 42 to 58. With neighbours
// at 42 and 43 the bounds cross (44 and 41), and the upper is raised to 44, leaving one choice.
// Link 0 means parameter 0, so a fixed bound of 0 cannot be expressed.
std::pair<int, int> VorlakThresholdBox::choiceRange()
{
    int lo = 0, hi = 0;
    if (lowerLink < 0)
        lo = -lowerLink;
    else
    {
        const auto r = askParameter (*this, lowerLink);
        // An unanswered neighbour counts as step 0, which gives 2 here and -2 for the upper bound.
        lo = r.textFunction == nullptr ? 2 : parameterStep (r) + 2;
    }
    if (upperLink < 0)
        hi = -upperLink;
    else
    {
        const auto r = askParameter (*this, upperLink);
        hi = r.textFunction == nullptr ? -2 : parameterStep (r) - 2;
    }
    return { lo, juce::jmax (hi, lo) };
}

juce::PopupMenu VorlakThresholdBox::buildMenu()
{
    juce::PopupMenu menu;
    const auto [lo, hi] = choiceRange();
    for (int k = lo; k <= hi; ++k)
        if (k != 0)   // a menu item cannot carry the id 0 (it means "dismissed")
            menu.addItem (k, threeDigits (k));
    return menu;
}

juce::String VorlakThresholdBox::menuChosen (int result)
{
    if (result >= 1 && result <= 127)
        ask ("setParameterInt", 0, parameterIndex, result);
    // Read back from the parameter rather than formatted from the choice, so the box shows what
    // was actually stored. The padded text is never empty, so even a dismissed menu refreshes the
    // box.
    return getParameterText (*this, parameterIndex);
}
