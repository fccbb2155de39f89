#pragma once

#include "EditorButtons.h"
#include "EffectGlutBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A choice parameter shown as a name with a menu: a label with the chosen name, a small menu
    button beside it and the menu of all names. The name is chosen by the button, by a press on
    the label, and by the mouse wheel over the label while the command key is held.

    Two rows of the panel's table place it: a `choice` row for the label (its steps is the number
    of names the table expects) and a `choice` row with the button picture for the button, both
    custom and on the same parameter. The panel adopts the two widgets; the selector keeps only
    pointers to them. The panel passes the label's press and wheel events on (`mouseDown`,
    `mouseWheelMove`) and values from the plug-in (`showChoice`).

    Only the user's own choice (menu, wheel) is sent, as one gesture: begin, "RackEffect::setParamInt"
    with the choice, end. A value from the plug-in is shown, clamped to the list, and never sent
    back, so opening the rack page writes no parameter. */
class ChoiceSelector
{
public:
    /** Makes the label and the button at their rows' bounds and hands them to the panel. */
    ChoiceSelector (TablePanel& panel, const gvn::panels::ControlRow& labelRow, const gvn::panels::ControlRow& buttonRow,
                    juce::StringArray names, int minimumMenuColumns);

    /** The user's choice: clamped to the list; shown and sent only when it differs from the shown one. */
    void choose (int index);

    /** A value from the plug-in: shown (clamped to the list), never sent. */
    void showChoice (int index);

    /** Opens the menu beside the label; the chosen item becomes the user's choice. */
    void openMenu();

    /** What the menu's answer does: 0 (dismissed) nothing, item k + 1 the choice k. */
    void menuChosen (int result);

    /** A wheel step over the label with the command key held: the movement is summed; a sum of
        0.46875 or more steps back (towards the start), -0.46875 or less steps on; either clears it. */
    void wheel (float deltaY);

    /** The menu as it is shown: item k + 1 for name k, nothing ticked. */
    juce::PopupMenu buildMenu() const;

    int getCurrentIndex() const noexcept { return current; }
    float getWheelSum() const noexcept { return wheelSum; }
    const juce::StringArray& getNames() const noexcept { return names; }

    /** Runs whenever another choice is shown (the user's or the plug-in's), after the label's text:
        a panel whose look follows the choice changes it here. */
    std::function<void (int)> onShown;

    TablePanel& panel;
    const int paramIndex;
    juce::Label* label = nullptr;
    EffectPopupButton* button = nullptr;

private:
    int clampToList (int index) const noexcept;
    void show (int index);

    juce::StringArray names;
    const int menuColumns;
    int current = -1;
    float wheelSum = 0.0f;
};

/** A table panel with choice selectors: routes the labels' presses and wheel turns to their
    selectors and the plug-in's values of their parameters to `showChoice`. */
class ChoicePanel : public TablePanel
{
public:
    using TablePanel::TablePanel;

    /** Builds a selector from the label row at `labelRow` and the button row after it. */
    ChoiceSelector& addSelector (size_t labelRow, juce::StringArray names, int minimumMenuColumns);

    ChoiceSelector& selector (size_t k) { return *selectors[k]; }
    size_t numSelectors() const noexcept { return selectors.size(); }

    /** A press on a selector's label opens its menu. */
    void mouseDown (const juce::MouseEvent&) override;

    /** With the command key: turns the selector whose label the wheel is over (other places do
        nothing). Without it: the wheel goes on to the parent (the rack's scrolling view). */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

protected:
    void customValueChanged (const Control&, const ParamSnapshot&) override;

private:
    ChoiceSelector* selectorOfLabel (const juce::Component* c);
    std::vector<std::unique_ptr<ChoiceSelector>> selectors;
};
