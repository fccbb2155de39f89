/*
 * Turns presses on the loop browser's rows and buttons into callbacks or named events.
 * ThreeImageButton and SyncButton call a std::function set by their owner, while the add button,
 * star bars and name bars go through raiseLoopEvent. A star bar or name bar sends its own address
 * with any new value and leaves its rating, name or mark alone until it is updated from outside,
 * as by setStars or setMarked. In a name bar the `editing` flag ties the rename steps together:
 * commitRename and endRename do nothing unless beginRename ran first.
 */
#include "LoopBrowserWidgets.h"

#include "FormWidgets.h"
#include "ResourcesPool.h"

// The header's extern declaration gives this const object external linkage; without it, the object
// would be private to this file.
const LoopBrowserEventNames loopBrowserEventNames;

juce::TextEditor::LengthAndCharacterRestriction loopNameRestriction (
    127, " abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`~!@#$%^&()_-+=,.");

// The callers here pass addresses of their own locals, so both pointers are dead once the call
// returns. The event's result goes into a local that is dropped.
void raiseLoopEvent (Object& raiser, const juce::Identifier& name, void* first, void* second)
{
    helper::DynamicMethodParamStack params;
    int unread = 0;
    params.slots[0] = first;
    params.slots[1] = second;
    params.setResult (&unread);
    raiser.callDynamicMethod (name, params);
}

// JUCE sends the release to the component that was pressed, wherever the pointer is by then, so
// this test lets a user drag off to cancel. At a width of 15, x = 15 still counts and x = 16 does
// not.
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e) noexcept
{
    return e.x >= 0 && e.y >= 0 && e.x <= c.getWidth() && e.y <= c.getHeight();
}

namespace
{
/** Draws `image` at the origin at full opacity; a null image draws nothing. */
void drawAtOrigin (juce::Graphics& g, const juce::Image& image)
{
    if (image.isValid())
    {
        // drawImageAt takes its opacity from the current colour, so only the alpha (ff) matters
        // here and no black is painted.
        g.setColour (juce::Colour (0xff000000));
        g.drawImageAt (image, 0, 0);
    }
}
} // namespace

//==============================================================================
void ThreeImageButton::setImages (const juce::Image& normal, const juce::Image& lit, const juce::Image& down)
{
    normalImage = normal;
    hoverImage = lit;
    pressedImage = down;
    repaint();
}

void ThreeImageButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ThreeImageButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ThreeImageButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void ThreeImageButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    // The callback comes last, after the pressed state is cleared, so no member is touched once it
    // returns.
    if (releasedInside (*this, e))
        onClick();
}

void ThreeImageButton::paint (juce::Graphics& g)
{
    drawAtOrigin (g, pressed ? pressedImage : hover ? hoverImage : normalImage);
}

//==============================================================================
AddButton::AddButton()
    : pressedImage (ResourcesPool::get().add_bn_dn), normalImage (ResourcesPool::get().add_bn_up)
{
}

void AddButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void AddButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    if (releasedInside (*this, e))
        raiseLoopEvent (*this, loopBrowserEventNames.loopGroupAddEvent);
}

void AddButton::paint (juce::Graphics& g)
{
    drawAtOrigin (g, pressed ? pressedImage : normalImage);
}

//==============================================================================
StarButton::StarButton()
    : darkImage (ResourcesPool::get().little_star_dark), lightImage (ResourcesPool::get().little_star_light)
{
}

void StarButton::paint (juce::Graphics& g)
{
    drawAtOrigin (g, lit ? lightImage : darkImage);
}

//==============================================================================
LoopStarsBar::LoopStarsBar (bool group) : isGroup (group)
{
    for (int i = 0; i < 5; ++i)
    {
        auto* star = starButtons.add (new StarButton());
        // Stars start at 0, 17, 34, 51 and 68 and overlap by one pixel; the last ends at 86, the
        // width both row types give this bar.
        star->setBounds (17 * i, 0, 18, 17);
        addAndMakeVisible (star);
        // StarButton has no mouse handling of its own; listening to it brings its presses to the
        // bar's mouseDown.
        star->addMouseListener (this, true);
    }
}

LoopStarsBar::~LoopStarsBar()
{
    for (auto* star : starButtons)
        star->removeMouseListener (this);
    while (! starButtons.isEmpty())
        starButtons.removeLast();
}

void LoopStarsBar::setStars (int n)
{
    if (n == stars)
        return;
    stars = n;
    for (int k = 1; k <= 5; ++k)
    {
        auto* star = starButtons[k - 1];
        const bool lit = n >= k;
        // Only stars whose state flips are repainted: going from 2 to 4 touches stars 3 and 4.
        if (star->lit != lit)
        {
            star->lit = lit;
            star->repaint();
        }
    }
}

void LoopStarsBar::mouseDown (const juce::MouseEvent& e)
{
    // The bar also receives presses on its own background. There the cast gives null, the index is
    // -1 and nothing is raised. The third star has index 2 and so rating 3.
    const int index = starButtons.indexOf (dynamic_cast<StarButton*> (e.originalComponent));
    if (index < 0)
        return;
    int rating = index + 1;
    if (rating == stars)
        return;
    LoopStarsBar* sender = this;
    // Slot 0 holds the address of a LoopStarsBar pointer and slot 1 that of an int, so a handler
    // must read them as LoopStarsBar** and int*.
    raiseLoopEvent (*this, isGroup ? loopBrowserEventNames.loopGroupRateEvent : loopBrowserEventNames.loopRateEvent, &sender, &rating);
}

void LoopStarsBar::paint (juce::Graphics& g)
{
    // `selected` is a plain field, so whoever changes it must also call repaint().
    g.fillAll (juce::Colour (selected ? 0xff54040bu : 0xff0b101cu));
}

//==============================================================================
LoopNameBar::LoopNameBar (bool group) : isGroup (group)
{
    const auto& pool = ResourcesPool::get();
    label.setFont (juce::Font (14.0f, juce::Font::plain));
    // Lets presses on the text fall through to the bar, whose mouseDown selects the row.
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    editor = std::make_unique<VorlakTextEditor> (juce::String());
    // False keeps ownership here: the filter is one global object shared by the name editors, and
    // an editor that owned it would delete it.
    editor->setInputFilter (&loopNameRestriction, false);
    editor->setSelectAllWhenFocused (true);
    editor->setFont (juce::Font (14.0f));
    renameButton.setImages (pool.loop_pencil, pool.loop_pencil_light, pool.loop_pencil_down);
    renameButton.onClick = [this] { beginRename(); };
    deleteButton.setImages (pool.loop_delete, pool.loop_delete_light, pool.loop_delete_down);
    deleteButton.onClick = [this] { confirmDelete(); };
    addAndMakeVisible (label);
    addChildComponent (*editor);
    addChildComponent (renameButton);
    addChildComponent (deleteButton);
}

LoopNameBar::~LoopNameBar()
{
    // Detached first, so that a focus loss while the editor is torn down cannot call commitRename
    // on a bar being destroyed.
    editor->removeListener (this);
    removeChildComponent (&deleteButton);
    removeChildComponent (&renameButton);
    editor.reset();
}

void LoopNameBar::setMarked (bool marked)
{
    if (marked == selected)
        return;
    selected = marked;
    // A row marked during a rename keeps its buttons hidden; endRename shows them if the mark is
    // still set.
    renameButton.setVisible (marked && ! editing);
    deleteButton.setVisible (marked && ! editing);
    repaint();
}

void LoopNameBar::beginRename()
{
    if (editing)
        return;
    editor->setText (label.getText(), true);
    // The bar listens only while a rename is open; endRename detaches it again.
    editor->addListener (this);
    editor->setVisible (true);
    label.setVisible (false);   // the field's own text stands where the name was
    if (isShowing())
        editor->grabKeyboardFocus();
    editor->selectAll();
    renameButton.setVisible (false);
    deleteButton.setVisible (false);
    editing = true;
}

void LoopNameBar::commitRename()
{
    if (! editing)
        return;
    auto newName = editor->getText();
    // Emptied before the event because a handler that takes the focus away can re-enter
    // commitRename while `editing` is still true. The nested call then finds a blank name, raises
    // nothing and just ends the rename.
    editor->setText ({}, true);
    const auto oldName = label.getText();
    // Trimming serves only the blank test: three spaces are rejected, but " Bass" is sent with its
    // leading space.
    if (newName != oldName && newName.trim().isNotEmpty())
    {
        juce::Component::SafePointer<LoopNameBar> alive (this);
        LoopNameBar* sender = this;
        raiseLoopEvent (*this, isGroup ? loopBrowserEventNames.loopGroupRenameEvent : loopBrowserEventNames.loopRenameEvent, &sender, &newName);
        // The handler may have deleted this bar, for example by rebuilding the list, so no member
        // may be touched before this check.
        if (alive == nullptr)
            return;
    }
    endRename();
}

void LoopNameBar::endRename()
{
    if (! editing)
        return;
    editor->setVisible (false);
    label.setVisible (true);
    editor->setText ({}, true);
    editor->removeListener (this);
    if (selected)
    {
        renameButton.setVisible (true);
        deleteButton.setVisible (true);
    }
    editing = false;
}

void LoopNameBar::confirmDelete()
{
    // The answer can come after the row is gone, so the callback holds a SafePointer instead of
    // `this`.
    juce::Component::SafePointer<LoopNameBar> bar (this);
    askLoopQuestion (*this, isGroup ? "Are you sure you want to delete group?" : "Are you sure you want to delete loop?", [bar]
    {
        if (bar == nullptr)
            return;
        LoopNameBar* sender = bar.getComponent();
        raiseLoopEvent (*sender, sender->isGroup ? loopBrowserEventNames.loopGroupDeleteEvent : loopBrowserEventNames.loopDeleteEvent, &sender);
    });
}

void LoopNameBar::resized()
{
    const int w = getWidth(), h = getHeight();
    label.setBounds (5, 0, w - 10, h - 2);
    editor->setBounds (5, 0, w - 10, h - 2);
    // The buttons lie over the right end of the label. In a group row's bar, 156 wide, delete
    // starts at 140 and the pencil at 124, one pixel apart.
    deleteButton.setBounds (w - 16, 1, 15, 15);
    renameButton.setBounds (w - 32, 1, 15, 15);
}

void LoopNameBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (selected ? 0xff54040bu : mouseOver ? 0xff380d18u : 0xff101323u));
    // The bottom two pixel rows stay unpainted, so whatever lies behind shows as a gap between
    // rows.
    g.fillRect (0, 0, getWidth(), getHeight() - 2);
}

void LoopNameBar::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void LoopNameBar::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void LoopNameBar::mouseDown (const juce::MouseEvent&)
{
    if (selected)
        return;
    // The bar does not mark itself; `selected` changes only through setMarked.
    LoopNameBar* sender = this;
    raiseLoopEvent (*this, isGroup ? loopBrowserEventNames.loopGroupSelectEvent : loopBrowserEventNames.loopSelectEvent, &sender);
}

//==============================================================================
LoopGroupListItem::LoopGroupListItem()
    : starsBar (std::make_unique<LoopStarsBar> (true)), nameBar (std::make_unique<LoopNameBar> (true))
{
    addAndMakeVisible (*starsBar);
    addAndMakeVisible (*nameBar);
}

LoopGroupListItem::~LoopGroupListItem()
{
    starsBar.reset();
    nameBar.reset();
}

void LoopGroupListItem::resized()
{
    nameBar->setBounds (0, 0, 156, getHeight());
    starsBar->setBounds (156, 0, 86, getHeight());
}

//==============================================================================
LoopListItem::LoopListItem()
    : starsBar (std::make_unique<LoopStarsBar> (false)), nameBar (std::make_unique<LoopNameBar> (false))
{
    tempoLabel.setFont (juce::Font (14.0f, juce::Font::plain));
    tempoLabel.setInterceptsMouseClicks (false, false);
    tempoLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    tempoLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*starsBar);
    addAndMakeVisible (*nameBar);
    addAndMakeVisible (tempoLabel);
}

LoopListItem::~LoopListItem()
{
    starsBar.reset();
    nameBar.reset();
}

// The columns are fixed and ignore the row's width: 222 + 86 + 68 = 376 pixels, with the tempo
// starting at 308.
void LoopListItem::resized()
{
    nameBar->setBounds (0, 0, 222, getHeight());
    starsBar->setBounds (222, 0, 86, getHeight());
    tempoLabel.setBounds (308, 0, 68, getHeight());
}

//==============================================================================
SyncButton::SyncButton()
    : offImage (ResourcesPool::get().loop_sync_up), onImage (ResourcesPool::get().loop_sync_dn)
{
}

// Acts on the press, not the release. `on` is flipped first so that onToggle sees the new state;
// onToggle must be set, as calling an empty std::function throws.
void SyncButton::mouseDown (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;
    on = ! on;
    repaint();
    onToggle();
}

void SyncButton::paint (juce::Graphics& g)
{
    drawAtOrigin (g, on ? onImage : offImage);
}
