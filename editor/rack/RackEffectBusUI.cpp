/*
 * Shows a rack's effect chain as a column of slots beside a column of effect names, and turns
 * mouse drags into chain edits: a name dropped on the slots inserts an effect, a slot dropped
 * among them moves it, and a slot dropped to their left is removed. The lists reach the rack
 * through named dynamic methods that RackEffectBusUI registers, with arguments and results passed
 * by address on a parameter stack. The slots mirror the chain, so moves and removals name the
 * effect they expect, and a refused edit rebuilds the column. The bus listens to the mouse events
 * of both lists and hands drags and releases on to the slot list.
 */
#include "RackEffectBusUI.h"

#include "ComponentAction.h"
#include "LayoutCaptions.h"
#include "RackEffectSystem.h"
#include "Singleton.h"

#include <algorithm>
#include <map>
#include <type_traits>

using Stack = helper::DynamicMethodParamStack;

const EffectUINames& EffectUINames::get()
{
    return Singleton<const EffectUINames, true, 50000>::getInstance();
}

namespace
{
const EffectUINames& ui()
{
    return EffectUINames::get();
}

/** The height a list takes: what it needs, or its viewport's visible height when that is more. */
int listHeight (const juce::Component& list, int needed)
{
    // Stays 0 with neither a parent nor a display, so the needed height wins. A list that needs
    // 118 pixels in a 400 pixel viewport gets 400, and one that needs 500 gets 500.
    int available = 0;
    if (auto* parent = list.getParentComponent())
        available = parent->getHeight();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        available = display->userArea.getHeight();
    return std::max (needed, available);
}

// The result starts as null and is filled in through its address, so a call that writes nothing
// reads as "no rack".
EffectRack::RackEffectSystem* rackOf (Object& o)
{
    EffectRack::RackEffectSystem* rack = nullptr;
    Stack s;
    s.setResult (&rack);
    o.callDynamicMethod (ui().getRackSystem, s);
    return rack;
}

// Runs a delete or move handler and returns whether the chain changed. The handler writes the
// result only when expected is non-null, so callers must pass the slot's effect to get a
// meaningful answer. Without a written result the edit counts as refused.
bool callEdit (Object& o, const juce::Identifier& name, int a, int b, EffectRack::RackEffect* expected)
{
    bool done = false;
    Stack s;
    s.setArg (0, &a);
    s.setArg (1, &b);
    s.setArg (2, &expected);
    s.setResult (&done);
    o.callDynamicMethod (name, s);
    return done;
}
} // namespace

//==============================================================================
RackEffectNameListItem::RackEffectNameListItem (const juce::String& name, int type) : typeID (type)
{
    label = std::make_unique<juce::Label>();
    label->setText (name, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font ("vorlak", 14.0f, juce::Font::plain));
    // Clicks go through the label to the item, so the whole row can be pressed and dragged.
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
}

void RackEffectNameListItem::mouseEnter (const juce::MouseEvent&)
{
    isOver = true;
    repaint();
}

void RackEffectNameListItem::mouseExit (const juce::MouseEvent&)
{
    isOver = false;
    repaint();
}

// Announces the start of a name drag by sending the item's own address to the bus. An exhausted
// item shows the press but starts no drag, so nothing can be inserted from it.
void RackEffectNameListItem::mouseDown (const juce::MouseEvent&)
{
    isDown = true;
    if (! isExhausted)
    {
        // The stack takes the address of an argument, so the pointer needs a variable of its own
        // that lives through the call.
        RackEffectNameListItem* self = this;
        Stack s;
        int unused = 0;
        s.setArg (0, &self);
        s.setResult (&unused);
        callDynamicMethod (ui().listItemMoving, s);
    }
    repaint();
}

void RackEffectNameListItem::mouseUp (const juce::MouseEvent&)
{
    isDown = false;
    repaint();
}

void RackEffectNameListItem::resized()
{
    label->setBounds (0, 0, getWidth(), getHeight());
}

void RackEffectNameListItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The colours are picked from the flags at paint time, so a change of isExhausted, isOver or
    // isDown needs no more than a repaint. Exhausted outranks pressed and hovered.
    label->setColour (juce::Label::textColourId, juce::Colour (isExhausted ? 0xff575757 : 0xffffffff));
    if (isExhausted)
        g.setColour (juce::Colour (0xff0a0f1a));
    else if (isDown || isOver)
        g.setColour (juce::Colour (0xff0c121f));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff131b2f), (float) juce::roundToInt (0.3576 * w), (float) juce::roundToInt (0.3093 * h),
                                                 juce::Colour (0xff11182a), (float) juce::roundToInt (0.3615 * w), (float) juce::roundToInt (0.5398 * h), false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 3.0f);
}

//==============================================================================
RackEffectNameList::~RackEffectNameList()
{
    clearItems();
}

void RackEffectNameList::clearItems()
{
    removeAllChildren();
    while (! items.empty())
        items.pop_back();
}

// Greys out the types with no instance left to insert: the registered instances of a type less
// those in the chain. With two registered and one chained, 2 - 1 = 1 and the name stays available;
// once the second is inserted, 0 marks it exhausted.
void RackEffectNameList::refreshAvailability()
{
    if (items.empty())
        return;
    // The rack is asked for through a row, so an empty list has to return before this.
    auto* rack = rackOf (*items.front());
    if (rack == nullptr)
        return;

    std::map<int, int> registered, chained;
    for (int i = 0; i < rack->getNumRegistered(); ++i)
        ++registered[rack->getRegistered (i)->getTypeID()];
    const auto chain = rack->readChain();   // under the chain lock
    for (int i = 0; i < chain.count; ++i)
        ++chained[chain.entries[(size_t) i]->getTypeID()];

    for (auto& item : items)
    {
        // A type absent from the chain reads as 0 here, because operator[] creates the missing
        // count.
        const bool exhausted = registered[item->typeID] - chained[item->typeID] <= 0;
        if (exhausted != item->isExhausted)
        {
            item->isExhausted = exhausted;
            item->repaint();
        }
    }
}

// Works in two passes: a wrong height is set first, which calls resized() again, and that inner
// call places the rows. Rows are 20 high with gaps of 3, so five of them need 23 * 5 + 3 = 118
// pixels.
void RackEffectNameList::resized()
{
    const int height = listHeight (*this, 23 * (int) items.size() + 3);
    if (height != getHeight())
    {
        setSize (getWidth(), height);
        return;
    }
    for (size_t k = 0; k < items.size(); ++k)
        items[k]->setBounds (3, 3 + 23 * (int) k, getWidth() - 6, 20);
}

//==============================================================================
MouseDraggingRackEffectName::MouseDraggingRackEffectName()
{
    label = std::make_unique<juce::Label>();
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font ("vorlak", 14.0f, juce::Font::plain));
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
    // The dragged name floats above the lists, so it must not catch mouse events meant for what
    // lies below it.
    setInterceptsMouseClicks (false, false);
}

void MouseDraggingRackEffectName::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void MouseDraggingRackEffectName::resized()
{
    label->setBounds (getLocalBounds());
}

//==============================================================================
RackEffectUIList::~RackEffectUIList()
{
    clearSlots();
}

void RackEffectUIList::clearSlots()
{
    // moveSlot points at a component that slots owns, so it is cleared before the components go.
    moveSlot = nullptr;
    while (! slots.empty())
        slots.pop_back();
}

// Adds the slot for the chain entry at index. The entry must already be in the chain, since the
// handler builds the slot from what the chain holds there; with no rack or an index out of range
// it makes nothing and the column stays as it is.
void RackEffectUIList::addBlock (int index)
{
    RackEffectUI* made = nullptr;
    {
        Stack s;
        s.setArg (0, &index);
        s.setResult (&made);
        callDynamicMethod (ui().getOneOfEffectInsence, s);
    }
    if (made == nullptr)
        return;

    // The handler returns a plain new object, and ownership begins here.
    std::unique_ptr<RackEffectUI> slot (made);
    slot->setSize (std::max (0, getWidth() - 6), slot->panelHeight);
    slot->closeButton.m_triggerFun = [this, made] { removeBlock (made); };

    // An index past the end is cut to the end: 7 with three slots gives 3.
    const auto at = index < 0 ? slots.size() : std::min ((size_t) index, slots.size());
    slots.insert (slots.begin() + (std::ptrdiff_t) at, std::move (slot));
    made->setVisible (true);
    addChildComponent (made);
    made->toFront (false);

    // The bus answers this call by updating which names are exhausted; it does not read the type
    // or the index.
    int type = made->typeID;
    Stack s;
    int unused = 0;
    s.setArg (0, &type);
    s.setArg (1, &index);
    s.setResult (&unused);
    callDynamicMethod (ui().addBlock, s);
    resized();
}

// Removes a slot by pointer, not by index, because positions shift as the column is edited. A
// pointer that is no longer in the column is ignored.
void RackEffectUIList::removeBlock (RackEffectUI* slot)
{
    const auto it = std::find_if (slots.begin(), slots.end(), [slot] (const auto& s) { return s.get() == slot; });
    const int position = it == slots.end() ? -1 : (int) (it - slots.begin());
    if (slot == moveSlot)
        moveSlot = nullptr;
    if (position < 0)
        return;

    // The chain first: it takes the entry out only while it still holds this slot's effect.
    // When it refused (the chain changed meanwhile), the chain view rebuilds the column.
    juce::Component::SafePointer<RackEffectUIList> self (this);
    const bool done = callEdit (*this, ui().deleteBlock, slot->typeID, position, slot->effect);
    // After a refusal the handler has already rebuilt the column and destroyed this slot, so
    // neither it nor an iterator from before the call may be used. The list itself may also have
    // gone during the call.
    if (self == nullptr || ! done)
        return;

    // Searched again because the call may have changed slots. The search compares addresses and
    // does not read through the pointer.
    const auto stillAt = std::find_if (slots.begin(), slots.end(), [slot] (const auto& s) { return s.get() == slot; });
    if (stillAt != slots.end())
        slots.erase (stillAt);
    resized();
}

// Turns a height into the gap a drop would fill, from 0 to the slot count. For a slot at 3 with
// height 40, y up to 23 gives the gap before it and y up to 43 the gap after it. In the space
// below, 44 and 45 match the next slot's upper half, which gives the same gap.
int RackEffectUIList::dropIndexAt (int y) const
{
    if (slots.empty())
        return 0;
    const auto& last = *slots.back();
    if (y > last.getBottom())
        return (int) slots.size();
    for (size_t k = 0; k < slots.size(); ++k)
    {
        const int t = slots[k]->getY(), h = slots[k]->getHeight();
        if (y <= t + h / 2)
            return (int) k;
        if (y <= t + h)
            return (int) k + 1;
    }
    return (int) slots.size();
}

// Tracks the drop place while the bus has an insert or a move pending, and repaints only when the
// gap changes. The event may come from a child, so its position is converted to this list first.
void RackEffectUIList::mouseDrag (const juce::MouseEvent& e)
{
    if (! pendingInsert && ! pendingMove)
        return;
    const int index = dropIndexAt (e.getEventRelativeTo (this).getPosition().y);
    if (index != insertionIndex)
    {
        insertionIndex = index;
        repaint();
    }
}

void RackEffectUIList::mouseUp (const juce::MouseEvent&)
{
    if (pendingInsert)
    {
        if (insertItem != nullptr)
        {
            auto* bus = findParentComponentOfClass<RackEffectBusUI>();
            auto* rack = rackOf (*this);
            // Brings an unset index of -1 to 0 and one past the end to the slot count.
            const int at = std::clamp (insertionIndex, 0, (int) slots.size());
            // The chain is changed before the column, because addBlock builds its slot from the
            // entry now at this index.
            if (rack != nullptr && rack->insertInstance (insertItem->typeID, at) != nullptr)
            {
                // This insert goes straight to the rack and not through the slotEdit handlers,
                // which count their own edits, so it is counted here.
                if (bus != nullptr)
                    bus->countOwnEdit();
                addBlock (at);
            }
        }
        pendingInsert = false;
        insertItem = nullptr;
    }
    else if (pendingMove)
    {
        if (moveSlot != nullptr)
        {
            const auto it = std::find_if (slots.begin(), slots.end(), [this] (const auto& s) { return s.get() == moveSlot; });
            const int f = (int) (it - slots.begin());
            const int d = insertionIndex;
            // The gaps right before and right after the slot leave the order unchanged, so
            // dropping slot 2 on gap 2 or 3 does nothing.
            if (it != slots.end() && d != f && d != f + 1 && d >= 0)
            {
                const int n = (int) slots.size();
                // The gap was counted with the slot still in place, and taking it out shifts later
                // gaps down by one. With four slots, moving slot 0 to gap 3 ends at index 2, while
                // moving slot 3 to gap 1 ends at index 1.
                const int to = d > f ? std::min (d - 1, n - 1) : std::min (d, n - 1);
                auto* moved = moveSlot;
                // The column is reordered ahead of the chain. If the chain refuses the move, the
                // handler rebuilds the column from the chain, which undoes this.
                auto owned = std::move (slots[(size_t) f]);
                slots.erase (slots.begin() + f);
                slots.insert (slots.begin() + to, std::move (owned));
                juce::Component::SafePointer<RackEffectUIList> self (this);
                callEdit (*this, ui().moveBlock, f, to, moved->effect);
                // The call can end with this list deleted, so no member may be touched before this
                // check.
                if (self == nullptr)
                    return;
                resized();
            }
        }
        pendingMove = false;
        moveSlot = nullptr;
    }
    else
    {
        return;
    }
    repaint();
}

void RackEffectUIList::paint (juce::Graphics& g)
{
    // The empty column's hint, given in page pixels: the chain view covers the page from its
    // corner.
    if (slots.empty())
        if (auto* bus = findParentComponentOfClass<RackEffectBusUI>())
        {
            const auto offset = getLocalPoint (bus, juce::Point<int>());
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::translation ((float) offset.x, (float) offset.y));
            for (const auto& row : gvn::resources::rackSlotsHint())
                gvn::resources::paintCaption (g, row, juce::Font ("vorlak", 10.0f, juce::Font::plain), juce::Colour (0xffd8cccc));
        }
    if (insertionIndex < 0 || ! (pendingInsert || pendingMove))
        return;
    g.setColour (juce::Colour (0xfff0aa30));
    // The bar is drawn at the top for gap 0, else from the bottom of the slot before the gap,
    // where it fills the 3 pixels between two slots.
    int y = 0;
    if (insertionIndex > 0 && insertionIndex <= (int) slots.size())
        y = slots[(size_t) insertionIndex - 1]->getBottom();
    g.fillRoundedRectangle (3.0f, (float) y, (float) std::max (0, getWidth() - 6), 3.0f, 1.0f);
}

// Same two passes as the name list: set the height, then place the slots in the inner call. Two
// slots of height 40 need 3 + 43 + 43 = 89 pixels. Widths are not touched here; they come from
// addBlock and the bus's resized().
void RackEffectUIList::resized()
{
    int needed = 3;
    for (const auto& s : slots)
        needed += s->getHeight() + 3;
    const int height = listHeight (*this, needed);
    if (height != getHeight())
    {
        setSize (getWidth(), height);
        return;
    }
    int y = 3;
    for (const auto& s : slots)
    {
        s->setTopLeftPosition (3, y);
        y += s->getHeight() + 3;
    }
    repaint();   // the empty column's hint comes and goes with the slots
}

//==============================================================================
RackEffectBusUI::RackEffectBusUI (ComponentAction& a) : actions (a)
{
    setAlwaysOnTop (true);

    nameViewport = std::make_unique<juce::Viewport>();
    nameViewport->setScrollBarsShown (true, false);
    nameViewport->setScrollBarThickness (13);
    // Drags belong to the names and slots here, so the viewport must not take them as scrolling.
    nameViewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    nameList = new RackEffectNameList();
    // The viewport owns the list from here on, and nameList is a plain pointer that is valid as
    // long as the viewport is.
    nameViewport->setViewedComponent (nameList, true);
    // The second argument includes nested children, so drags that begin on a row also reach the
    // bus.
    nameList->addMouseListener (this, true);
    addAndMakeVisible (*nameViewport);

    slotViewport = std::make_unique<RackEffectUIViewPort>();
    slotViewport->setScrollBarsShown (true, false);
    slotViewport->setScrollBarThickness (13);
    slotViewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    slotList = new RackEffectUIList();
    slotViewport->setViewedComponent (slotList, true);
    slotList->addMouseListener (this, true);
    addAndMakeVisible (*slotViewport);

    draggingName = std::make_unique<MouseDraggingRackEffectName>();
    // As wide as a name row's column without its scroll bar: 200 - 13 = 187.
    draggingName->setSize (200 - 13, 20);
    addChildComponent (*draggingName);

    registerNamedMethods();
    startTimer (50);
}

RackEffectBusUI::~RackEffectBusUI()
{
    // The order matters: the timer stops before anything it could use goes, the listeners are
    // removed while the lists still exist, and the viewports then delete the lists, after which
    // the plain pointers are cleared.
    stopTimer();
    if (slotList != nullptr)
        slotList->removeMouseListener (this);
    if (nameList != nullptr)
        nameList->removeMouseListener (this);
    slotViewport.reset();
    slotList = nullptr;
    nameViewport.reset();
    nameList = nullptr;
    draggingName.reset();
    smallDisplayManager.reset();
}

// Passes the question on under another name: the lists ask the bus for getRackSystem, and the bus
// asks for getRackManager. Null when nothing fills the result, which callers check.
EffectRack::RackEffectSystem* RackEffectBusUI::getRack()
{
    EffectRack::RackEffectSystem* rack = nullptr;
    Stack s;
    s.setResult (&rack);
    callDynamicMethod (juce::Identifier ("getRackManager"), s);
    return rack;
}

void RackEffectBusUI::registerNamedMethods()
{
    const auto& n = ui();
    // The start (non-null) or end (null) of a name drag or a slot drag.
    const auto dragStartsOrEnds = [this] (auto*& moving)
    {
        // Captures the member itself by reference, so one body serves both movingListItem and
        // movingBlock and sets whichever it was made for.
        return [this, &moving] (Stack& s)
        {
            using Pointer = std::remove_reference_t<decltype (moving)>;
            moving = s[0] != nullptr ? s.arg<Pointer> (0) : nullptr;
            if (moving != nullptr)
                showDraggingName();
            else
            {
                draggingName->setVisible (false);
                isMoving = false;
            }
        };
    };
    getRawFunctor (n.listItemMoving) = dragStartsOrEnds (movingListItem);
    getRawFunctor (n.blockMoving) = dragStartsOrEnds (movingBlock);
    getRawFunctor (n.addBlock) = [this] (Stack&) { nameList->refreshAvailability(); };

    // Slot 2 (optional): the effect the caller's slot shows; the chain refuses the edit when the
    // entry no longer holds it, and the column is rebuilt. The result (slot 15, bool) tells
    // whether the chain changed.
    const auto slotEdit = [this] (auto edit)
    {
        return [this, edit] (Stack& s)
        {
            auto* rack = getRack();
            const auto* expected = s[2] != nullptr ? s.arg<EffectRack::RackEffect*> (2) : nullptr;
            const bool done = rack != nullptr && edit (*rack, s.arg<int> (0), s.arg<int> (1), expected);
            if (done)
                countOwnEdit();
            // The result is written only for a caller that named the effect it expects; callEdit
            // relies on its own initial false otherwise.
            if (s[Stack::resultSlot] != nullptr && expected != nullptr)
                s.result<bool>() = done;
            nameList->refreshAvailability();
            // Rebuilding destroys every slot, including the caller's, so a caller that gets false
            // must not use its slot again.
            if (! done && expected != nullptr)
                rebuildSlots();
        };
    };
    getRawFunctor (n.deleteBlock) = slotEdit ([] (EffectRack::RackEffectSystem& r, int, int index, const EffectRack::RackEffect* e)
    {
        // Slot 0 carries the type for this call and is not used; the position and the expected
        // effect decide.
        return r.removeEffect (index, e);
    });
    getRawFunctor (n.moveBlock) = slotEdit ([] (EffectRack::RackEffectSystem& r, int from, int to, const EffectRack::RackEffect* e)
    {
        return r.moveEffect (from, to, e);
    });
    getRawFunctor (n.getOneOfEffectInsence) = [this] (Stack& s)
    {
        auto* rack = getRack();
        if (rack == nullptr)
            return;
        const int i = s.arg<int> (0);
        const auto chain = rack->readChain();
        // Returning without a result leaves the caller's pointer null, which addBlock takes as "no
        // slot".
        if (! juce::isPositiveAndBelow (i, chain.count))
            return;
        s.result<RackEffectUI*>() = new RackEffectUI (chain.entries[(size_t) i]);
    };
    getRawFunctor (n.getRackSystem) = [this] (Stack& s) { s.result<EffectRack::RackEffectSystem*>() = getRack(); };
}

void RackEffectBusUI::refresh()
{
    nameList->clearItems();
    if (auto* rack = getRack())
    {
        // Several registered instances of one type collapse into one row, named after the first.
        // The map also sorts the rows by type ID.
        std::map<int, juce::String> types;
        for (int i = 0; i < rack->getNumRegistered(); ++i)
        {
            auto* effect = rack->getRegistered (i);
            types.emplace (effect->getTypeID(), juce::String::fromUTF8 (effect->getName()));
        }
        for (const auto& [type, name] : types)
        {
            auto item = std::make_unique<RackEffectNameListItem> (name, type);
            nameList->addAndMakeVisible (*item);
            nameList->items.push_back (std::move (item));
        }
    }
    // Called directly because a new number of rows does not by itself change the list's size, and
    // so would not trigger a layout.
    nameList->resized();
    rebuildSlots();
}

// Replaces all slots with new ones read from the chain. A slot drag in progress is cancelled,
// since its component is about to be deleted; a name drag goes on, as the name rows are left
// alone.
void RackEffectBusUI::rebuildSlots()
{
    auto* rack = getRack();
    movingBlock = nullptr;
    if (isMoving && movingListItem == nullptr)
    {
        draggingName->setVisible (false);
        isMoving = false;
    }
    slotList->pendingMove = false;
    // The column keeps its scroll position (as far as the new chain reaches): emptying it would
    // scroll it to the top, and the next drop would land on another slot than the one in view.
    const auto viewPosition = slotViewport->getViewPosition();
    slotList->clearSlots();
    if (rack != nullptr)
    {
        // Read before the chain, so an edit that lands between the two reads still shows as a
        // different count at the next check.
        seenEdits = rack->getEditCount();
        const int n = rack->readChain().count;
        for (int i = 0; i < n; ++i)
            slotList->addBlock (i);
    }
    slotList->resized();
    // Set after the list has its full height again, because a viewport limits the position to the
    // size of its content.
    slotViewport->setViewPosition (viewPosition);
    nameList->refreshAvailability();
}

// Compares the rack's edit count with the last one the column accounted for, and returns true when
// it had to rebuild.
bool RackEffectBusUI::checkForOutsideEdits()
{
    auto* rack = getRack();
    if (rack == nullptr || rack->getEditCount() == seenEdits)
        return false;
    rebuildSlots();
    return true;
}

// Places the floating name at the start of a drag: exactly over its row for a name, centred on the
// mouse for a slot. It also sets isMoving, without which mouseDrag ignores events.
void RackEffectBusUI::showDraggingName()
{
    if (movingListItem != nullptr)
    {
        draggingName->setTopLeftPosition (getLocalPoint (movingListItem, juce::Point<int>()));
        draggingName->label->setText (movingListItem->label->getText(), juce::dontSendNotification);
    }
    else if (movingBlock != nullptr)
    {
        const auto m = getMouseXYRelative();
        draggingName->setTopLeftPosition (m.x - draggingName->getWidth() / 2, m.y - draggingName->getHeight() / 2);
        draggingName->label->setText (movingBlock->effectName, juce::dontSendNotification);
    }
    draggingName->setVisible (true);
    draggingName->toFront (false);
    isMoving = true;
}

SmallDisplay::Manager* RackEffectBusUI::getSmallDisplayManager()
{
    if (smallDisplayManager == nullptr)
        smallDisplayManager = std::make_unique<SmallDisplay::Manager> (actions);
    return smallDisplayManager.get();
}

void RackEffectBusUI::mouseDrag (const juce::MouseEvent& e)
{
    // The bus hears the mouse events of everything in both lists, so drags that no name or slot
    // has announced are dropped here.
    if (! isMoving)
        return;

    const auto keepScrolling = [this, &e]
    {
        slotList->mouseDrag (e);
        const auto v = e.getEventRelativeTo (slotViewport.get()).getPosition();
        // Scrolls when the mouse is within 50 pixels of the viewport's edge, by at most 20 pixels
        // a step.
        slotViewport->autoScroll (v.x, v.y, 50, 20);
        juce::Desktop::getInstance().beginDragAutoRepeat (0);
        // Repeats the drag event every 100 ms while the mouse rests, so scrolling and the drop
        // place keep up without movement.
        juce::Desktop::getInstance().beginDragAutoRepeat (100);
    };

    // Over the column (x >= columnX) the list's pending insert or move is on, and it tracks the
    // drop place; left of it, off.
    const auto overColumn = [this, &keepScrolling] (bool over, bool& pending, auto*& target, auto* dragged)
    {
        if (over)
        {
            // The target is set once, on entering the column, and cleared on leaving it, so a
            // release outside the column finds nothing pending.
            if (! pending)
            {
                pending = true;
                target = dragged;
                slotList->repaint();
            }
            keepScrolling();
        }
        else if (pending)
        {
            pending = false;
            target = nullptr;
            slotList->repaint();
        }
    };

    const auto m = e.getEventRelativeTo (this).getPosition();
    if (movingListItem != nullptr)
    {
        // The row's place plus the distance dragged keeps the point that was grabbed under the
        // mouse.
        const auto start = getLocalPoint (movingListItem, juce::Point<int>());
        draggingName->setTopLeftPosition (start + e.getOffsetFromDragStart());
        overColumn (m.x >= columnX, slotList->pendingInsert, slotList->insertItem, movingListItem);
    }
    else if (movingBlock != nullptr)
    {
        draggingName->setTopLeftPosition (m.x - draggingName->getWidth() / 2, m.y - draggingName->getHeight() / 2);
        overColumn (m.x >= columnX, slotList->pendingMove, slotList->moveSlot, movingBlock);
    }
}

// Ends the drag state first, then lets the slot list carry out a pending insert or move. The list
// keeps its own insertItem and moveSlot, so clearing the bus's pointers does not lose the drop.
void RackEffectBusUI::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<RackEffectBusUI> self (this);
    if (movingBlock != nullptr)
    {
        // Kept in a local because the member is cleared before the removal, which may rebuild the
        // column.
        auto* slot = movingBlock;
        movingBlock = nullptr;
        draggingName->setVisible (false);
        isMoving = false;
        if (e.getEventRelativeTo (this).getPosition().x < columnX)
        {
            // Switched off so that the slot list's mouseUp below does not also treat this release
            // as a move.
            slotList->pendingMove = false;
            slotList->moveSlot = nullptr;
            slotList->removeBlock (slot);
            if (self == nullptr)
                return;
        }
    }
    else if (movingListItem != nullptr)
    {
        movingListItem = nullptr;
        draggingName->setVisible (false);
        isMoving = false;
    }
    slotList->mouseUp (e);
}

// Leaves the area above the two columns to the components behind. At y = 120 a point at x = 300 is
// taken and one at x = 100 is not; the left side starts at y = 134.
bool RackEffectBusUI::hitTest (int x, int y)
{
    return y >= 105 && (x > 205 || y > 133);
}

void RackEffectBusUI::resized()
{
    // t is the scroll bar thickness set in the constructor; taking it off the lists' widths keeps
    // rows and slots clear of the bar.
    const int w = getWidth(), h = getHeight(), t = 13;
    nameViewport->setBounds (0, 138, 200, std::max (0, h - 138));
    nameList->setBounds (0, 0, 200 - t, std::max (0, h - 138));
    slotViewport->setBounds (220, 109, std::max (0, w - 220), std::max (0, h - 109));
    slotList->setBounds (0, 0, std::max (0, w - 220 - t), std::max (0, h - 109));
    // The slot list's own layout sets positions only, so a new width has to be given to the slots
    // here.
    for (auto& s : slotList->slots)
        s->setSize (std::max (0, slotList->getWidth() - 6), s->getHeight());
    // Called outright because setBounds triggers no layout when the size stays the same. Each list
    // then grows from the viewport's height to what its content needs.
    slotList->resized();
    nameList->resized();
}
