/*
 * Draws the preset rows, the command buttons and the patch selector, and turns mouse and keyboard
 * input into calls on the shared PresetPanelModel. State flows back the other way: showState
 * copies the model's list or selector into the widgets, which do not alter the shown names
 * themselves. Rows and selector each own a PresetNameEditor that tells the model when it opens and
 * closes. A commit closes the editor first and only then passes the typed text on, because the
 * model's answer may rebuild the row.
 */
#include "PresetWidgets.h"

#include "FormWidgets.h"
#include "ResourcesPool.h"

namespace
{
juce::Font plainFont (float height)
{
    return juce::Font (height);
}

// JUCE sends the mouse-up to the component that got the press, even when the pointer has left it,
// so this test lets a user drag off to cancel. The far edges count as inside: x = 40 still hits a
// widget 40 wide.
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
{
    return e.x >= 0 && e.x <= c.getWidth() && e.y >= 0 && e.y <= c.getHeight();
}

} // namespace

juce::TextEditor::InputFilter& presetNameFilter()
{
    // A function-local static, because every editor keeps a bare pointer to it.
    static juce::TextEditor::LengthAndCharacterRestriction filter (
        127, " abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`~!@#$%^&()_-+=,.");
    return filter;
}

//==============================================================================
PresetNameEditor::PresetNameEditor() : editor (std::make_unique<VorlakTextEditor> (juce::String()))
{
    // False means the editor does not own the filter; with true it would delete the shared static.
    editor->setInputFilter (&presetNameFilter(), false);
    editor->setSelectAllWhenFocused (true);
}

PresetNameEditor::~PresetNameEditor()
{
    // A widget destroyed in mid-edit still reports the close; otherwise the model's editing flag
    // would stay set and isRenameGuarded would go on blocking the commands.
    editor->removeListener (this);
    if (editing && onEditingChanged)
        onEditingChanged (false);
}

void PresetNameEditor::begin (const juce::String& text)
{
    // A second call while open keeps the text being typed and does not report another opening.
    if (editing)
        return;
    editor->setText (text, true);
    editor->addListener (this);
    editor->setVisible (true);
    editing = true;
    if (onEditingChanged)
        onEditingChanged (true);
    editor->grabKeyboardFocus();
}

void PresetNameEditor::commit()
{
    // Return, and then the focus loss that hiding the editor brings, can both lead here; once the
    // editor is closed the later one does nothing, so a name is committed once.
    if (! editing)
        return;
    // The text is read first because close() clears the editor.
    const auto name = editor->getText();
    close();
    // The commit may rebuild the widget that owns this editor: nothing of it is used after it.
    if (onCommit)
        onCommit (name);
}

void PresetNameEditor::close()
{
    if (! editing)
        return;
    editor->clear();
    editor->setVisible (false);
    editor->removeListener (this);
    editing = false;
    // Reported last, so whatever the callback reaches already sees isEditing() as false.
    if (onEditingChanged)
        onEditingChanged (false);
}

//==============================================================================
PresetButton::PresetButton()
{
    label.setFont (plainFont (14.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    // The label covers the whole button, so it must let clicks through or the button would get no
    // mouse events.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void PresetButton::resized() { label.setBounds (getLocalBounds()); }

void PresetButton::paint (juce::Graphics& g)
{
    // A pressed button is drawn 2 pixels smaller on each side: one of 80 x 20 paints 76 x 16 at
    // (2, 2). Its bounds, and so its click area, stay the same.
    const float d = pressed ? 2.0f : 0.0f;
    const juce::Rectangle<float> r (d, d, (float) getWidth() - 2.0f * d, (float) getHeight() - 2.0f * d);
    g.setColour (juce::Colour (hover ? 0xff46515f : 0xff212f40));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff3a4d66));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void PresetButton::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void PresetButton::mouseExit (const juce::MouseEvent&) { hover = false; repaint(); }

void PresetButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    label.setFont (plainFont (12.0f));
    repaint();
}

void PresetButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    label.setFont (plainFont (14.0f));
    repaint();
    if (releasedInside (*this, e) && m_triggerFun)
        m_triggerFun();
}

//==============================================================================
PresetRenameButton::PresetRenameButton()
    : normal (ResourcesPool::get().pencil), lit (ResourcesPool::get().pencil_light), down (ResourcesPool::get().pencil_down)
{
}

void PresetRenameButton::paint (juce::Graphics& g)
{
    // Pressed wins over hover, since the pointer is normally over the pencil while it is held
    // down.
    const auto& image = pressed ? down : hover ? lit : normal;
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

void PresetRenameButton::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void PresetRenameButton::mouseExit (const juce::MouseEvent&) { hover = false; repaint(); }
void PresetRenameButton::mouseDown (const juce::MouseEvent&) { pressed = true; repaint(); }

void PresetRenameButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    if (releasedInside (*this, e))
        trigger();
}

//==============================================================================
PresetListItem::PresetListItem (PresetPanelModel& m, int r, const juce::String& name)
    : model (m), row (r)
{
    label.setFont (plainFont (14.0f));
    label.setText (name, juce::dontSendNotification);
    label.setInterceptsMouseClicks (false, false);
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);
    addChildComponent (*nameEditor.editor);
    // Captures the model rather than the row, because this also runs from the name editor's
    // destructor while the row is being destroyed.
    nameEditor.onEditingChanged = [&m] (bool editing) { m.setListEditing (editing); };
    nameEditor.onCommit = [this, &m, r] (const juce::String& typed)
    {
        // Retyping "Lead" over "Lead", or entering only spaces, leaves the preset alone. Trimming
        // serves the test only: the model receives the text as typed.
        if (typed != label.getText() && typed.trim().isNotEmpty())
            m.renamePreset (r, typed);
    };
    pencil.trigger = [this] { beginRename(); };
    addChildComponent (pencil);
}

PresetListItem::~PresetListItem() = default;

void PresetListItem::setActive (bool a)
{
    // PresetList::showState calls this on every row after each change, so unchanged rows return
    // without a repaint.
    if (active == a)
        return;
    active = a;
    pencil.setVisible (a);
    repaint();
}

void PresetListItem::resized()
{
    label.setBounds (5, 0, getWidth() - 10, getHeight());
    nameEditor.editor->setBounds (5, 0, getWidth() - 10, getHeight());
    pencil.setBounds (getWidth() - 15, 1, 14, 13);
}

void PresetListItem::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0e18));
    const auto colour = active ? 0xff69002c : hover ? 0xff42202e : 0xff212f40;
    label.setColour (juce::Label::textColourId, juce::Colour (active || hover ? 0xffffffff : 0xff75879f));
    g.setColour (juce::Colour (colour));
    // The fill stops 2 pixels short of the bottom, which makes the gap between rows: 15 of a row's
    // 17 pixels are coloured.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight() - 2.0f, 3.0f);
}

void PresetListItem::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void PresetListItem::mouseExit (const juce::MouseEvent&) { hover = false; repaint(); }

void PresetListItem::mouseUp (const juce::MouseEvent&)
{
    if (! active)
        model.presetActivated (row);
}

void PresetListItem::beginRename()
{
    nameEditor.begin (label.getText());
}

//==============================================================================
PresetList::PresetList (PresetPanelModel& m) : model (m) {}

void PresetList::showState()
{
    const auto& state = model.getList();
    if (state.names != shownNames || state.patchName != shownPatch)
    {
        // A row whose name editor is open is kept until it closes.
        for (auto& r : rows)
            if (r->isEditing())
                return;
        removeAllChildren();
        rows.clear();
        // Recorded only when the rebuild takes place. A call turned back by an open name editor
        // leaves the old values, so the next showState sees the difference again and catches up.
        shownNames = state.names;
        shownPatch = state.patchName;
        for (int i = 0; i < shownNames.size(); ++i)
        {
            rows.push_back (std::make_unique<PresetListItem> (model, i, shownNames[i]));
            addAndMakeVisible (*rows.back());
        }
        // Adding children lays nothing out, and the new row count may need another height.
        resized();
    }
    // An activeRow of -1 matches no index and so unmarks every row.
    for (int i = 0; i < (int) rows.size(); ++i)
        rows[(size_t) i]->setActive (i == state.activeRow);
}

void PresetList::resized()
{
    const int parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : getHeight();
    // The list sets its own height from the row count, but never below the parent's. With 20 rows
    // in a parent 300 high it becomes 19 * 20 + 2 = 382 and scrolls.
    const int wanted = juce::jmax (parentHeight, 19 * (int) rows.size() + 2);
    if (getHeight() != wanted)
    {
        // Changing the height calls resized() again; that inner call finds the height right and
        // places the rows, so this one stops here.
        setBounds (getX(), getY(), getWidth(), wanted);
        return;
    }
    for (int i = 0; i < (int) rows.size(); ++i)
        rows[(size_t) i]->setBounds (2, 2 + 17 * i, getWidth() - 4, 17);
}

//==============================================================================
PresetScrollList::PresetScrollList (PresetPanelModel& model)
    : viewport (std::make_unique<juce::Viewport>()), list (std::make_unique<PresetList> (model))
{
    viewport->setScrollBarThickness (scrollBarThickness);
    viewport->setScrollBarsShown (true, false);
    viewport->getVerticalScrollBar().setAutoHide (false);
    // False leaves ownership with the `list` member; the viewport would otherwise delete it too.
    viewport->setViewedComponent (list.get(), false);
    addAndMakeVisible (*viewport);
}

PresetScrollList::~PresetScrollList()
{
    // The viewport goes first, while the component it shows still exists. Default destruction
    // would run in reverse order of declaration and take the list first.
    viewport.reset();
    list.reset();
}

void PresetScrollList::resized()
{
    viewport->setBounds (0, 0, getWidth() - 1, getHeight());
    // Leaves room for the scroll bar, which does not hide itself: a width of 200 gives the list
    // 186. The height is provisional, as PresetList::resized puts in the one its rows need.
    list->setBounds (0, 0, getWidth() - scrollBarThickness - 1, getHeight());
}

void PresetScrollList::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0a0e18));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff121c2a));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

//==============================================================================
PresetSelectButton::PresetSelectButton (PresetPanelModel& m) : model (m)
{
    for (auto* l : { &patchLabel, &nameLabel })
    {
        l->setFont (plainFont (14.0f));
        l->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        l->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*l);
    }
    patchLabel.setText ("patch:", juce::dontSendNotification);
    addChildComponent (*nameEditor.editor);
    nameEditor.onEditingChanged = [&m] (bool editing) { m.setSelectorEditing (editing); };
    nameEditor.onCommit = [&m] (const juce::String& typed) { m.renamePatch (typed); };
}

PresetSelectButton::~PresetSelectButton() = default;

void PresetSelectButton::showState()
{
    nameLabel.setText (model.getSelector().label, juce::dontSendNotification);
}

void PresetSelectButton::resized()
{
    patchLabel.setBounds (5, 0, 40, getHeight());
    // Starts at 50 and ends 20 pixels before the right edge, clear of the arrow, which begins 14
    // pixels from it. The name editor takes the same span.
    nameLabel.setBounds (50, 0, getWidth() - 70, getHeight());
    nameEditor.editor->setBounds (50, 3, getWidth() - 70, getHeight() - 6);
}

void PresetSelectButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff212f40));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff3a4d66));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    const float w = (float) getWidth();
    juce::Path arrow;
    arrow.addTriangle (w - 14.0f, 9.0f, w - 4.0f, 9.0f, w - 9.0f, 14.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (arrow);
}

void PresetSelectButton::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;
    const auto now = juce::Time::currentTimeMillis();
    const auto elapsed = now - lastClickTime;
    lastClickTime = now;
    // Keeps the second release of a double click from opening the menu over the name editor.
    // Ignored releases also move lastClickTime, so of releases at 0, 400 and 800 ms only the first
    // opens the menu.
    if (elapsed < 500)
        return;
    juce::PopupMenu menu;
    const auto& names = model.getSelector().patchNames;
    // Item ids start at 1 because a dismissed menu reports 0; the callback subtracts the 1 again
    // to get the index.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);
    // The menu answers later, when this button may be gone; the safe pointer is null by then.
    juce::Component::SafePointer<PresetSelectButton> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameLabel), [self] (int result)
    {
        if (self != nullptr && result > 0)
            self->model.selectorSelectPatch (result - 1);
    });
}

void PresetSelectButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Without a selected patch there is nothing to rename, and the last 15 pixels belong to the
    // arrow.
    if (model.getSelector().selectedIndex == -1 || e.x >= getWidth() - 15 || isEditing())
        return;
    beginRename();
}

void PresetSelectButton::beginRename()
{
    nameEditor.begin (nameLabel.getText());
}
