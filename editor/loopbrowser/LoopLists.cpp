/*
 * Fills the group list and the loop list from the shared model, sorts their rows and answers the
 * select, rename, rate and delete events. A handler asks the model first and changes its row once
 * the model has agreed; a refusal is shown with the model's lastError and leaves the row as it
 * was. Selections and deletions then raise events that the window answers by updating the loop
 * list, the player or the load button. Both lists share their row handling, and a refill drops the
 * mark, so the caller sets it again. The loop list's scroll frame also imports dropped files.
 */
#include "LoopLists.h"

#include "AudioPlugin.h"

#include <algorithm>

namespace
{
// Capitals sort before small letters: "Zebra" comes before "apple" because 90 < 97. The
// terminating 0 takes part as the smallest value, so "Rock" comes before "Rock 2" (0 < 32). Equal
// strings give false, as std::sort requires.
bool codePointLess (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer(), pb = b.getCharPointer();
    for (;;)
    {
        auto ca = pa.getAndAdvance(), cb = pb.getAndAdvance();
        if (ca != cb)
            return ca < cb;
        if (ca == 0)
            return false;
    }
}

void moveSpecial (juce::StringArray& names, const juce::String& special)
{
    if (! names.contains (special))
        return;
    // Takes the name out before the size is tested, so index 5 counts the other names only. With
    // five or fewer others the name goes to the end.
    names.removeString (special);
    if (names.size() <= 5)
        names.add (special);
    else
        names.insert (5, special);
}

/** A loop row's tempo as its label shows it: the whole beats per minute. */
juce::String tempoText (float bpm)
{
    // The cast cuts the fraction off and does not round: 92.5 and 92.9 both show as "92".
    return juce::String ((int) bpm);
}

/** The window of the scroll bars: vertical only, 13 pixels, never hidden, no scrolling without it. */
std::unique_ptr<juce::Viewport> makeViewport (juce::Component& viewed)
{
    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false, false, false);
    viewport->setScrollBarThickness (13);
    // False leaves the viewed component with its owner; the viewport does not delete it.
    viewport->setViewedComponent (&viewed, false);
    return viewport;
}
} // namespace

juce::StringArray sortedLoopNames (juce::StringArray names)
{
    std::sort (names.begin(), names.end(), codePointLess);
    return names;
}

// The second move can shift the first. A, Ambients, B, C, Clean, D, E, F becomes A, Ambients, B,
// C, D, Clean, E, F, and then A, B, C, D, Clean, Ambients, E, F: Clean ends at index 4 and
// Ambients at 5.
juce::StringArray sortedGroupNames (juce::StringArray names)
{
    names = sortedLoopNames (names);
    moveSpecial (names, "Clean");
    moveSpecial (names, "Ambients");
    return names;
}

//==============================================================================
template <class Row>
Row* LoopRows<Row>::find (const juce::String& name) const
{
    for (auto* r : rows)
        if (r->name() == name)
            return r;
    return nullptr;
}

template <class Row>
void LoopRows<Row>::selectRow (const juce::String& name)
{
    if (auto* r = find (name))
        return mark (r);
    if (selectedRow != nullptr)
        selectedRow->nameBar->setMarked (false);
    selectedRow = nullptr;
}

// selectedRow is either null or a row still held in `rows`; clearRows and removeRow reset it
// before such a row goes. Null takes the mark away from whichever row has it.
template <class Row>
void LoopRows<Row>::mark (Row* r)
{
    if (r == selectedRow)
        return;
    if (selectedRow != nullptr)
        selectedRow->nameBar->setMarked (false);
    selectedRow = r;
    if (r != nullptr)
        r->nameBar->setMarked (true);
}

// Destroys the rows at once, unlike removeRow, so it must not run while one of these rows is still
// delivering an event. Children are taken out from the last to the first, which keeps the
// remaining indices valid.
template <class Row>
void LoopRows<Row>::clearRows()
{
    selectedRow = nullptr;
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    while (! rows.isEmpty())
        rows.removeLast();
    rows.clear (true);
}

// `rows` owns the new row, and the reference holds until the row is removed or the list refilled.
// The row has no bounds yet: the caller runs resized() after adding its last one.
template <class Row>
Row& LoopRows<Row>::addRow (const juce::String& name)
{
    auto* r = rows.add (new Row());
    r->nameBar->label.setText (name, juce::dontSendNotification);
    r->setVisible (true);
    addChildComponent (r);
    return *r;
}

// Ownership passes from `rows` to the posted callback, held in a shared_ptr because a
// std::function needs a callable that can be copied. A null row only causes a new layout.
template <class Row>
void LoopRows<Row>::removeRow (Row* r)
{
    if (r != nullptr)
    {
        if (r == selectedRow)
        {
            r->nameBar->setMarked (false);
            selectedRow = nullptr;
        }
        removeChildComponent (r);
        r->setVisible (false);
        // The row's own bar may still be delivering the event that removed it: let it go on the
        // next message, after that delivery has returned.
        juce::MessageManager::callAsync ([gone = std::shared_ptr<Row> (rows.removeAndReturn (rows.indexOf (r)))] {});
    }
    resized();
}

// The list is as high as its parent or its rows, whichever is more: in a parent of 333 pixels, 17
// rows (323) leave it at 333, while 18 rows make it 342 and it scrolls.
template <class Row>
void LoopRows<Row>::resized()
{
    const int h = juce::jmax (getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0, 19 * rows.size());
    if (getHeight() != h)
    {
        // Changing the height calls resized() again, and that inner call, finding the height
        // right, places the rows.
        setBounds (getX(), getY(), getWidth(), h);
        return;
    }
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (2, 19 * i, getWidth() - 4, 19);
}

// The first fill cannot run in this class's constructor, since refresh() belongs to the derived
// list. It happens when the viewport takes the list as its content; the flag keeps later changes
// of parent from filling it again.
template <class Row>
void LoopRows<Row>::parentHierarchyChanged()
{
    Component::parentHierarchyChanged();
    if (needsFill && getParentComponent() != nullptr)
    {
        needsFill = false;
        refresh();
    }
}

// The member templates are defined in this source file, so each row type used elsewhere has to be
// instantiated here, or linking fails.
template class LoopRows<LoopGroupListItem>;
template class LoopRows<LoopListItem>;

//==============================================================================
LoopGroupList::LoopGroupList (LoopBrowserLinks& l) : LoopRows (l)
{
    // Arguments are read by position and type: 0 is the bar that sent the event, 1 the new name or
    // star count. Whoever raises these events must keep to that order.
    const auto& names = loopBrowserEventNames;
    getRawFunctor (names.loopGroupSelectEvent) = [this] (auto& p) { handleSelect (p.template arg<LoopNameBar*> (0)); };
    getRawFunctor (names.loopGroupRenameEvent) = [this] (auto& p) { handleRename (p.template arg<LoopNameBar*> (0), p.template arg<juce::String> (1)); };
    getRawFunctor (names.loopGroupRateEvent) = [this] (auto& p) { handleRate (p.template arg<LoopStarsBar*> (0), p.template arg<int> (1)); };
    getRawFunctor (names.loopGroupDeleteEvent) = [this] (auto& p) { handleDelete (p.template arg<LoopNameBar*> (0)); };
}

void LoopGroupList::refresh()
{
    clearRows();
    auto& model = links.model;
    juce::StringArray names;
    for (LoopPropsMap::Iterator it (model.groups()); it.next();)
        names.add (it.getKey());
    for (auto& name : sortedGroupNames (names))
    {
        auto& r = addRow (name);
        // A name the model no longer holds still gets its row, without stars set; the reason goes
        // to lastError and no message appears.
        if (model.groups().contains (name))
            r.starsBar->setStars (model.groups()[name].stars);
        else
            model.lastError() = "Group \"" + name + "\" does not exist.";
    }
    resized();
}

void LoopGroupList::handleSelect (LoopNameBar* sender)
{
    auto* r = rowOf (sender);
    if (! links.model.selectGroup (sender->label.getText()))
        return links.showMessage (links.model.lastError());
    mark (r);
    // Raised after the model has switched groups, because the window's answers read the model's
    // selection.
    raise (loopBrowserEventNames.resetLoopList);
    raise (loopBrowserEventNames.checkDragActivatedState);
    raise (loopBrowserEventNames.checkPlayingState);
}

// The label still holds the old name, which is the key for the model, so it changes only after the
// model has accepted the new one. The stars go along because modifyGroup takes both. The row keeps
// its place until the next refresh sorts it.
void LoopGroupList::handleRename (LoopNameBar* sender, const juce::String& newName)
{
    auto* r = rowOf (sender);
    const auto stars = (std::int8_t) (r != nullptr ? r->starsBar->stars : 0);
    if (! links.model.modifyGroup (sender->label.getText(), newName, stars))
        return links.showMessage (links.model.lastError());
    sender->label.setText (newName, juce::dontSendNotification);
}

void LoopGroupList::handleRate (LoopStarsBar* sender, int stars)
{
    auto* r = rowOf (sender);
    const auto name = r != nullptr ? r->name() : juce::String();
    // The same name as old and new changes the stars alone.
    if (! links.model.modifyGroup (name, name, (std::int8_t) stars))
        return links.showMessage (links.model.lastError());
    sender->setStars (stars);
}

void LoopGroupList::handleDelete (LoopNameBar* sender)
{
    auto* r = rowOf (sender);
    if (! links.model.deleteGroup (sender->label.getText()))
        return links.showMessage (links.model.lastError());
    // The bar that sent the event lives inside this row and survives the call, since the row is
    // destroyed on a later message.
    removeRow (r);
    raise (loopBrowserEventNames.checkPlayingState);
    raise (loopBrowserEventNames.resetLoopList);
    raise (loopBrowserEventNames.checkDragActivatedState);
}

//==============================================================================
LoopList::LoopList (LoopBrowserLinks& l) : LoopRows (l)
{
    const auto& names = loopBrowserEventNames;
    getRawFunctor (names.loopSelectEvent) = [this] (auto& p) { handleSelect (p.template arg<LoopNameBar*> (0)); };
    getRawFunctor (names.loopRenameEvent) = [this] (auto& p) { handleRename (p.template arg<LoopNameBar*> (0), p.template arg<juce::String> (1)); };
    getRawFunctor (names.loopRateEvent) = [this] (auto& p) { handleRate (p.template arg<LoopStarsBar*> (0), p.template arg<int> (1)); };
    getRawFunctor (names.loopDeleteEvent) = [this] (auto& p) { handleDelete (p.template arg<LoopNameBar*> (0)); };
}

void LoopList::refresh()
{
    clearRows();
    auto& model = links.model;
    juce::StringArray names;
    // Without a selected group the list ends up empty and only lastError tells why.
    if (model.selectedGroup().isEmpty())
        model.lastError() = "Cannot get loop names without any group selected.";
    else
        for (LoopPropsMap::Iterator it (model.loops()); it.next();)
            names.add (it.getKey());
    for (auto& name : sortedLoopNames (names))
    {
        auto& r = addRow (name);
        std::int8_t stars = 0;
        float bpm = 0.0f;
        if (model.getLoopProps (name, stars, bpm))
        {
            r.starsBar->setStars (stars);
            r.tempoLabel.setText (tempoText (bpm), juce::dontSendNotification);
        }
    }
    resized();
}

void LoopList::handleSelect (LoopNameBar* sender)
{
    auto* r = rowOf (sender);
    auto& model = links.model;
    if (! model.selectLoop (sender->label.getText()))
        return links.showMessage (model.lastError());
    // While the preview plays, the new loop is handed over at once; otherwise it waits until the
    // play button starts the preview.
    if (links.preview.getState().playing)
        links.preview.prepareSelectedLoop (model, links.plugin);
    mark (r);
    raise (loopBrowserEventNames.checkDragActivatedState);
}

// A loop's rename and rating keep its stored tempo exactly (92.5 bpm stays 92.5, not the whole
// number its row shows).
void LoopList::handleRename (LoopNameBar* sender, const juce::String& newName)
{
    if (! links.model.renameLoop (sender->label.getText(), newName))
        return links.showMessage (links.model.lastError());
    sender->label.setText (newName, juce::dontSendNotification);
}

void LoopList::handleRate (LoopStarsBar* sender, int stars)
{
    auto* r = rowOf (sender);
    if (! links.model.rateLoop (r != nullptr ? r->name() : juce::String(), (std::int8_t) stars))
        return links.showMessage (links.model.lastError());
    sender->setStars (stars);
}

void LoopList::handleDelete (LoopNameBar* sender)
{
    auto* r = rowOf (sender);
    if (! links.model.deleteLoop (sender->label.getText()))
        return links.showMessage (links.model.lastError());
    removeRow (r);
    // "resetLoopList" is not raised here: its answer refills this very list and would destroy the
    // row whose event is still running.
    raise (loopBrowserEventNames.checkPlayingState);
    raise (loopBrowserEventNames.checkDragActivatedState);
}

//==============================================================================
LoopGroupScrollList::LoopGroupScrollList (LoopBrowserLinks& links)
    : list (std::make_unique<LoopGroupList> (links)), viewport (makeViewport (*list))
{
    addAndMakeVisible (*viewport);
}

LoopGroupScrollList::~LoopGroupScrollList()
{
    viewport.reset();
    list.reset();
}

void LoopGroupScrollList::resized()
{
    viewport->setBounds (0, 0, getWidth() - 1, getHeight());
    // One pixel at the right stays free, and the list ends where the scroll bar begins: a frame
    // 261 wide gives 261 - 1 - 13 = 247. The height is only a start, as the list's own resized()
    // raises it when its rows need more.
    list->setBounds (0, 0, getWidth() - 1 - viewport->getScrollBarThickness(), getHeight());
}

//==============================================================================
LoopScrollList::LoopScrollList (LoopBrowserLinks& l)
    : loopList (std::make_unique<LoopList> (l)), viewport (makeViewport (*loopList)), links (l)
{
    addAndMakeVisible (*viewport);
}

LoopScrollList::~LoopScrollList()
{
    viewport.reset();
    loopList.reset();
}

bool LoopScrollList::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Whole lists are compared, so the exported file alone is refused, while the same file dragged
    // together with another passes here and is turned away by filesDropped.
    return files != outgoingFiles;
}

void LoopScrollList::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void LoopScrollList::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void LoopScrollList::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    repaint();
    if (files.size() != 1)
        return links.showMessage ("only one file is allowed");
    importFile (juce::File (files[0]));
}

bool LoopScrollList::importFile (const juce::File& file)
{
    auto& model = links.model;
    auto& st = links.preview.getState();
    juce::String name ("new loop");
    // Counting starts at 0: when "new loop" is taken, "new loop (0)" is tried, then "new loop
    // (1)". Without a selected group no names are looked up.
    for (int n = 0; model.selectedGroup().isNotEmpty() && model.loops().contains (name); ++n)
        name = "new loop (" + juce::String (n) + ")";
    TSVSerializer snapshot;
    // During a preview the plug-in may hold a loop's parameters, so the user's own are taken from
    // the saved copy when there is one.
    if (st.parametersSaved)
        snapshot = st.savedParameters;
    else
        links.plugin.saveParametersTo (snapshot, -1);
    const float tempo = links.hostTempo();
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    // createLoop runs only when the file could be read. A failure of either returns before the
    // rows are touched.
    if (! LoopCollectionModel::openMidiFile (file, events, tpq, model.lastError())
        || ! model.createLoop (name, events, tpq, snapshot, tempo))
    {
        links.showMessage (model.lastError());
        return false;
    }
    loopList->refresh();
    // The refresh above made the row that is marked here. If the selection fails, the loop exists
    // all the same and the import still returns true, with no row marked.
    if (model.selectLoop (name))
    {
        if (st.playing)
            links.preview.prepareSelectedLoop (model, links.plugin);
        loopList->selectLoopRow (name);
    }
    raiseLoopEvent (*this, loopBrowserEventNames.checkDragActivatedState);
    return true;
}

void LoopScrollList::resized()
{
    viewport->setBounds (0, 0, getWidth() - 1, getHeight());
    loopList->setBounds (0, 0, getWidth() - 1 - viewport->getScrollBarThickness(), getHeight());
}

void LoopScrollList::paintOverChildren (juce::Graphics& g)
{
    if (dragHover)
    {
        g.setColour (juce::Colour (0xffa90000));
        // Drawn over the rows but not over the scroll bar; the 13 has to match the thickness set
        // in makeViewport.
        g.drawRect (0, 0, getWidth() - 1 - 13, getHeight(), 3);
    }
}
