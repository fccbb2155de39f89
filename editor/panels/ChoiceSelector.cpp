/*
 * Turns input on a label and its menu button into a parameter choice, and plug-in values into
 * label text. Menu answers and command-wheel turns meet in `choose`, which clamps, shows and
 * sends; `showChoice` clamps and shows without sending. Both compare with `current`, so a repeated
 * value changes nothing. `ChoicePanel` finds the selector for an event or a value by comparing
 * component pointers with the selectors' labels.
 */
#include "ChoiceSelector.h"

ChoiceSelector::ChoiceSelector (TablePanel& p, const gvn::panels::ControlRow& labelRow,
                                const gvn::panels::ControlRow& buttonRow, juce::StringArray n, int columns)
    : panel (p), paramIndex (labelRow.param), names (std::move (n)), menuColumns (columns)
{
    auto l = std::make_unique<juce::Label>();
    l->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    l->setFont (juce::Font (12.0f, juce::Font::plain));
    l->setBorderSize ({ 0, 3, 0, 3 });
    l->setMinimumHorizontalScale (0.6f);
    l->setBounds (labelRow.x, labelRow.y, labelRow.width, labelRow.height);
    // Makes the panel a listener of the label, so `ChoicePanel::mouseDown` sees the press with the
    // label as its original component.
    l->addMouseListener (&panel, false);
    label = l.get();
    panel.adoptControl (labelRow, std::move (l));

    auto b = std::make_unique<EffectPopupButton>();
    b->setBounds (buttonRow.x, buttonRow.y, buttonRow.width, buttonRow.height);
    juce::Component::SafePointer<juce::Component> safe (&panel);
    b->m_triggerFun = [this, safe] { if (safe != nullptr) openMenu(); };
    button = b.get();
    panel.adoptControl (buttonRow, std::move (b));

    // Moves `current` from -1 to 0 at once; `onShown` cannot be set yet, so this first display
    // does not reach it.
    show (0);
}

int ChoiceSelector::clampToList (int index) const noexcept
{
    // The outer maximum matters for an empty list: the upper limit is then -1, and the result is
    // still 0.
    return juce::jmax (0, juce::jmin (index, names.size() - 1));
}

void ChoiceSelector::show (int index)
{
    current = index;
    label->setText (index < names.size() ? names[index] : juce::String(), juce::dontSendNotification);
    if (onShown)
        onShown (index);
}

void ChoiceSelector::choose (int index)
{
    index = clampToList (index);
    if (index == current)
        return;
    // `current` is updated before sending, so if the same value comes back through `showChoice` it
    // is already shown and is dropped.
    show (index);
    panel.sendChoice (paramIndex, index);
}

void ChoiceSelector::showChoice (int index)
{
    index = clampToList (index);
    if (index != current)
        show (index);
}

juce::PopupMenu ChoiceSelector::buildMenu() const
{
    juce::PopupMenu menu;
    // Item IDs start at 1 because JUCE reports a dismissed menu as 0.
    for (int k = 0; k < names.size(); ++k)
        menu.addItem (k + 1, names[k]);
    return menu;
}

void ChoiceSelector::openMenu()
{
    if (names.isEmpty())
        return;   // nothing to choose from
    // The menu answers asynchronously, when the panel may be gone; the selector is reached only
    // while the panel still exists.
    juce::Component::SafePointer<juce::Component> safe (&panel);
    buildMenu().showMenuAsync (juce::PopupMenu::Options()
                                   .withTargetComponent (label)
                                   .withMinimumWidth (label->getWidth())
                                   .withMinimumNumColumns (menuColumns),
                               [this, safe] (int result) { if (safe != nullptr) menuChosen (result); });
}

void ChoiceSelector::menuChosen (int result)
{
    if (result > 0)
        choose (result - 1);
}

void ChoiceSelector::wheel (float deltaY)
{
    constexpr float step = 0.46875f;
    wheelSum += deltaY;
    int next = current;
    if (wheelSum >= step)
    {
        // The excess is dropped, not carried over: two calls with 0.25 sum to 0.5, step back once
        // and restart from 0.
        wheelSum = 0.0f;
        next = current - 1;
    }
    else if (wheelSum <= -step)
    {
        wheelSum = 0.0f;
        next = current + 1;
    }
    // Below the threshold `next` equals `current`, and past either end it clamps back to it, so
    // nothing is sent.
    choose (next);
}

//==============================================================================
ChoiceSelector& ChoicePanel::addSelector (size_t labelRow, juce::StringArray names, int minimumMenuColumns)
{
    // The button's row must directly follow the label's row. Selectors are held by pointer, so the
    // returned reference survives later additions.
    selectors.push_back (std::make_unique<ChoiceSelector> (*this, table.rows[labelRow], table.rows[labelRow + 1],
                                                           std::move (names), minimumMenuColumns));
    return *selectors.back();
}

ChoiceSelector* ChoicePanel::selectorOfLabel (const juce::Component* c)
{
    for (auto& s : selectors)
        if (s->label == c)
            return s.get();
    return nullptr;
}

void ChoicePanel::mouseDown (const juce::MouseEvent& e)
{
    if (auto* s = selectorOfLabel (e.originalComponent))
        s->openMenu();
}

void ChoicePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCommandDown())
    {
        // Once per notification: the label's own pass-up (which reaches this panel as itself)
        // goes on; the copy this panel gets as the label's listener does not.
        if (e.eventComponent == this)
            if (auto* parent = getParentComponent())
                parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
        return;
    }
    if (auto* s = selectorOfLabel (e.originalComponent))
        s->wheel (wheel.deltaY);
}

void ChoicePanel::customValueChanged (const Control& c, const ParamSnapshot& value)
{
    // The button's row has the same parameter and arrives here too, but matches no label, so the
    // value is shown once.
    for (auto& s : selectors)
        if (s->label == c.component.get())
            s->showChoice (choiceIndexOf (value));
}
