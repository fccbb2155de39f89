// The rack page over the real plug-in, without a display: the name list, adding, moving and
// removing effects with the mouse, the slot column's layout and drop places, the slot views'
// named methods, the panel base's bindings and the factory, the bypass-all shade, and a long
// random sequence of edits from the page and from outside it.
#include "RackTestSupport.h"
#include "RackEffectTypes.h"

#include "AudioPlugin.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace racktest;

namespace
{
// Gathers the mouse gestures on the page and two separate readings of the effect order: one from
// the rack's chain, one from the slots on screen. Most tests make a gesture and then compare the
// two readings.
struct RackPageTest : RackFixture
{
    RackEffectBusUI& bus() { return host->page->bus; }
    RackEffectUIList& list() { return *bus().slotList; }
    RackEffectNameList& names() { return *bus().nameList; }

    // Returns a reference, so an unknown type ID throws and fails the test instead of handing back
    // null.
    RackEffectNameListItem& item (int typeID)
    {
        for (auto& i : names().items)
            if (i->typeID == typeID)
                return *i;
        throw std::runtime_error ("no item");
    }

    /** A point of the slot column (host coordinates) at list y `listY`. */
    juce::Point<int> columnPoint (int listY)
    {
        // Scroll first: the conversion to host coordinates depends on the column's current view
        // position, so a point taken before the scroll would be off by the scrolled distance.
        showListY (listY);
        return host->getLocalPoint (&list(), juce::Point<int> (300, listY));
    }

    /** Scrolls the column so that list y `listY` is in view. */
    void showListY (int listY)
    {
        auto& v = *bus().slotViewport;
        // A y within 2 pixels of the view's top or 3 of its bottom counts as out of view. The
        // scroll then puts it mid-view: list y 1000 in a view 448 high gives a view position of
        // 776. Near the top the position stops at 0.
        if (listY < v.getViewPositionY() + 2 || listY > v.getViewPositionY() + v.getViewHeight() - 3)
            v.setViewPosition (0, std::max (0, listY - v.getViewHeight() / 2));
    }

    juce::Point<int> belowLastSlot()
    {
        // One pixel below the last slot is past that slot's middle, so the drop index equals the
        // number of slots and the effect is appended. An empty column has no last slot, hence the
        // fixed y of 1.
        const int y = list().slots.empty() ? 1 : list().slots.back()->getBottom() + 1;
        showListY (y);
        return host->getLocalPoint (&list(), juce::Point<int> (300, y));
    }

    /** Drags a name into the column at list y `listY` (below the last slot when negative). */
    void dragNameIn (int typeID, int listY = -1)
    {
        auto& i = item (typeID);
        // The name list can be taller than its view, so the name is brought into view before it is
        // pressed, at most 100 pixels below the view's top.
        bus().nameViewport->setViewPosition (0, std::max (0, i.getY() - 100));
        // List y 0 is a real place, which is why a negative value stands for the end. The scroll
        // has to come before the conversion below; belowLastSlot() does its own.
        if (listY >= 0)
            showListY (listY);
        const auto to = listY < 0 ? belowLastSlot() : host->getLocalPoint (&list(), juce::Point<int> (300, listY));
        mouse->dragTo (i, to);
    }

    /** Presses on the slot's frame (its own area, right of the panel) and drags it to `to`. */
    void dragSlotTo (RackEffectUI& slot, juce::Point<int> to)
    {
        // Worked out after the caller's columnPoint() has scrolled the column, so both ends of the
        // drag belong to the same view position.
        const auto from = host->getLocalPoint (&slot, juce::Point<int> (628, slot.getHeight() - 4));
        mouse->press (slot, from);
        // Moves in four equal steps, the last exactly on `to`: from x 628 to x 228 the pointer
        // passes 528, 428, 328 and 228.
        for (int i = 1; i <= 4; ++i)
            mouse->drag (from + (to - from) * i / 4);
        mouse->release (to);
    }

    // Closing can destroy the slot, so a caller must read what it needs from it, such as its
    // effect, before this call.
    void closeSlot (RackEffectUI& slot)
    {
        const auto at = host->getLocalPoint (&slot.closeButton, juce::Point<int> (7, 7));
        mouse->press (slot.closeButton, at);
        mouse->release (at);
    }

    // Copies just the first `count` entries; what the array holds after them is not part of the
    // chain. The pointers stay usable after an effect has left the chain, because the rack keeps
    // its registered effects.
    std::vector<EffectRack::RackEffect*> chainEntries()
    {
        const auto c = rack().readChain();
        return { c.entries.begin(), c.entries.begin() + c.count };
    }

    // Effects are compared by address, so two instances of one type that swapped places still show
    // up as a difference from the chain.
    std::vector<EffectRack::RackEffect*> slotEffects()
    {
        std::vector<EffectRack::RackEffect*> e;
        for (auto& s : list().slots)
            e.push_back (s->effect);
        return e;
    }

    // Local parameter 0 is the on/off switch where the effect has one, and it must be off whatever
    // its default is. The settings from 1 on are compared exactly with their defaults, without a
    // tolerance.
    bool atFactorySettingsAndOff (EffectRack::RackEffect& e)
    {
        if (e.hasOnOffSwitch() && e.paramValue (0) != 0.0f)
            return false;
        for (int k = 1; k < e.getNumParams(); ++k)
            if (e.paramValue (k) != plugin->parameter (e.getParamIndex (k)).defaultValue.load())
                return false;
        return true;
    }

    /** The named call a panel makes, made on the slot's own Object. */
    template <typename R, typename A>
    R callSlot (RackEffectUI& slot, const juce::Identifier& name, int index, A* argument, R prepared)
    {
        // Argument 0 is the local parameter index and argument 1 the value, left out for calls
        // that take none. The result slot points at `prepared`, so a handler that ignores the call
        // leaves the caller's value unchanged, and tests can detect that.
        Stack s;
        s.setArg (0, &index);
        if (argument != nullptr)
            s.setArg (1, argument);
        s.setResult (&prepared);
        slot.callDynamicMethod (name, s);
        return prepared;
    }
};

// The rack's type table, from which the name list, the panels and these loops all take their types.
using EffectRack::rackEffectTypes;
constexpr int firstType = EffectRack::firstRackEffectTypeID;
// The loops below count from the first ID to this one, so they rely on type IDs that run without
// gaps.
constexpr int lastType = firstType + EffectRack::numRackEffectTypes - 1;
} // namespace

TEST_F (RackPageTest, NameListShowsEveryTypeInTypeOrderStackedTwentyThreePixelsApart)
{
    ASSERT_EQ (names().items.size(), rackEffectTypes.size());
    for (size_t k = 0; k < rackEffectTypes.size(); ++k)
    {
        const auto& i = *names().items[k];
        EXPECT_EQ (i.label->getText(), juce::String (rackEffectTypes[k].displayName));
        EXPECT_EQ (i.typeID, rackEffectTypes[k].typeID);
        // Rows are 20 high with 3 between them, after a margin of 3: the third name, k = 2, sits
        // at y 49.
        EXPECT_EQ (i.getBounds(), juce::Rectangle<int> (3, 3 + 23 * (int) k, names().getWidth() - 6, 20));
        EXPECT_FALSE (i.isExhausted);
    }
    EXPECT_EQ (names().getWidth(), 187);
    // The list is never shorter than its view. With 18 types the rows would end at 417 and the
    // view's 419 would win; from 19 types on, the rows decide.
    EXPECT_EQ (names().getHeight(), std::max (3 + 23 * (int) rackEffectTypes.size(), bus().nameViewport->getHeight()));   // 785 for 34 types
    EXPECT_EQ (bus().nameViewport->getBounds(), juce::Rectangle<int> (0, 138, 200, 557 - 138));
    EXPECT_EQ (bus().slotViewport->getBounds(), juce::Rectangle<int> (220, 109, 876 - 220, 557 - 109));
}

TEST_F (RackPageTest, DraggingEachNameInAddsThatEffectSwitchedOnWithItsSlot)
{
    // Created before the first drag, so the count of calls made under the chain lock covers all
    // the drops in the loop.
    HostLog log (*plugin, rack());
    for (int type = firstType; type <= lastType; ++type)
    {
        SCOPED_TRACE (type);
        const auto edits = rack().getEditCount();
        dragNameIn (type);
        const auto chain = chainEntries();
        // An assertion that stops the test, since back() on an empty chain would be undefined.
        ASSERT_EQ (chain.size(), (size_t) (type - firstType + 1));
        EXPECT_EQ (chain.back()->getTypeID(), type);
        EXPECT_TRUE (chain.back()->isInChain());
        // For a type without a switch, parameter 0 is an ordinary setting, so nothing is expected
        // of its value.
        if (chain.back()->hasOnOffSwitch())
        {
            EXPECT_EQ (chain.back()->paramValue (0), 1.0f) << "switched on";
        }
        EXPECT_EQ (slotEffects(), chain);
        // Inserting the effect and switching it on count together as one edit.
        EXPECT_EQ (rack().getEditCount(), edits + 1);
        EXPECT_FALSE (bus().isMoving);
        EXPECT_FALSE (bus().draggingName->isVisible());
    }
    EXPECT_EQ (log.underLock, 0) << "the host was told while the chain lock was held";
    EXPECT_FALSE (bus().checkForOutsideEdits()) << "its own edits are no outside edits";
}

TEST_F (RackPageTest, NameDroppedOverTheNameListAddsNothingAndAThirdInstanceExhaustsTheName)
{
    mouse->dragTo (item (123492), host->getLocalPoint (&names(), juce::Point<int> (100, 40)));
    EXPECT_TRUE (chainEntries().empty());

    // The rack holds a fixed set of instances per type, so the third drop uses up the last one and
    // the name can offer no more.
    for (int i = 0; i < 3; ++i)
        dragNameIn (123492);
    EXPECT_EQ (chainEntries().size(), 3u);
    EXPECT_TRUE (item (123492).isExhausted);
    EXPECT_FALSE (item (123491).isExhausted);

    // An exhausted name starts no drag.
    mouse->dragTo (item (123492), belowLastSlot());
    EXPECT_EQ (chainEntries().size(), 3u);

    // Closing the middle one of the three shows that any freed instance makes the name available
    // again, not just the last added.
    closeSlot (*list().slots[1]);
    EXPECT_EQ (chainEntries().size(), 2u);
    EXPECT_FALSE (item (123492).isExhausted);
    EXPECT_EQ (slotEffects(), chainEntries());
}

TEST_F (RackPageTest, NameDroppedBetweenTwoSlotsGoesBetweenThem)
{
    dragNameIn (123476);
    dragNameIn (123477);
    const auto& second = *list().slots[1];
    // The reference to the second slot is used for its position before the drop happens and not
    // afterwards, since the drop changes the column.
    dragNameIn (123492, second.getY() + 2);   // upper half of the second slot: index 1
    const auto chain = chainEntries();
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[1]->getTypeID(), 123492);
    EXPECT_EQ (slotEffects(), chain);
}

TEST_F (RackPageTest, SlotsDroppedAtXTwoHundredTwentyLeaveAndAtTwoHundredTwentyOneStay)
{
    dragNameIn (123476);
    dragNameIn (123477);

    // At x 221 the drop is still inside the column, so it may reorder the slots but must not
    // remove one. That is why the next checks look at the count and the agreement, not at a fixed
    // order.
    dragSlotTo (*list().slots[0], { 221, 300 });
    EXPECT_EQ (chainEntries().size(), 2u);
    EXPECT_EQ (slotEffects(), chainEntries());
    // Read again after the first drag, which may have changed the slot in front, and before the
    // second, which destroys that slot. The effect itself belongs to the rack and can still be
    // examined.
    auto* leaving = list().slots[0]->effect;

    HostLog log (*plugin, rack());
    dragSlotTo (*list().slots[0], { 220, 300 });
    EXPECT_EQ (chainEntries().size(), 1u);
    EXPECT_EQ (slotEffects(), chainEntries());
    EXPECT_FALSE (leaving->isInChain());
    EXPECT_TRUE (atFactorySettingsAndOff (*leaving));
    EXPECT_EQ (log.underLock, 0);
}

TEST_F (RackPageTest, SlotColumnPlacesSlotsAndFindsDropPlaces)
{
    EXPECT_EQ (list().dropIndexAt (40), 0) << "an empty column";
    for (int type : { 123508, 123476, 123485 })
        dragNameIn (type);
    // Heights set by hand keep the expected places independent of the real panels. The odd ones,
    // 71 and 55, also pin down how half a height is rounded.
    const int heights[] = { 130, 71, 55 };
    for (int k = 0; k < 3; ++k)
        list().slots[(size_t) k]->setSize (list().slots[(size_t) k]->getWidth(), heights[k]);
    list().resized();

    // The margin and each gap are 3: 3 + 130 + 3 = 136, then 136 + 71 + 3 = 210, and 210 + 55 + 3
    // = 268 for the full height.
    EXPECT_EQ (list().slots[0]->getY(), 3);
    EXPECT_EQ (list().slots[1]->getY(), 136);
    EXPECT_EQ (list().slots[2]->getY(), 210);
    EXPECT_EQ (list().slots[0]->getX(), 3);
    EXPECT_EQ (list().getHeight(), std::max (268, bus().slotViewport->getViewHeight()));

    // The drop index is the number of slots whose middle, y plus half the height rounded down,
    // lies above the drop point. The first middle is 3 + 65 = 68, so y 68 gives 0 and y 69 gives
    // 1. A drop in the gap at 134 goes before the second slot, and any y past the last middle
    // gives 3.
    const std::pair<int, int> drops[] = { { 3 + 65, 0 }, { 3 + 66, 1 }, { 134, 1 }, { 135, 1 }, { 136 + 35, 1 },
                                          { 136 + 36, 2 }, { 208, 2 }, { 210 + 27, 2 }, { 210 + 28, 3 }, { 265, 3 }, { 266, 3 }, { 400, 3 } };
    for (auto [y, index] : drops)
        EXPECT_EQ (list().dropIndexAt (y), index) << "y " << y;
}

TEST_F (RackPageTest, MovedSlotsKeepTheColumnInChainOrder)
{
    for (int type : { 123476, 123477, 123478 })
        dragNameIn (type);
    const auto before = chainEntries();
    const auto edits = rack().getEditCount();

    // On its own place or just below itself: nothing moves.
    dragSlotTo (*list().slots[1], columnPoint (list().slots[1]->getY() + 2));
    dragSlotTo (*list().slots[1], columnPoint (list().slots[2]->getY() + 2));
    EXPECT_EQ (chainEntries(), before);
    EXPECT_EQ (rack().getEditCount(), edits);

    // The first slot after the last: (0, 2).
    dragSlotTo (*list().slots[0], columnPoint (list().slots[2]->getBottom() + 1));
    EXPECT_EQ (chainEntries(), (std::vector<EffectRack::RackEffect*> { before[1], before[2], before[0] }));
    EXPECT_EQ (slotEffects(), chainEntries());

    // The last slot to the top: (2, 0).
    dragSlotTo (*list().slots[2], columnPoint (list().slots[0]->getY() + 2));
    EXPECT_EQ (chainEntries(), before);
    EXPECT_EQ (slotEffects(), chainEntries());
    // The two real moves count one edit each, and the two drops in place add none.
    EXPECT_EQ (rack().getEditCount(), edits + 2);
    EXPECT_FALSE (bus().checkForOutsideEdits());
}

TEST_F (RackPageTest, ChainViewLetsThePagesTopBandThrough)
{
    // The pairs sit on the edges of the area: up to x 205 the view takes the mouse from y 134
    // down, and from x 206 on it does so further up, with 105 hit and 104 not.
    const std::tuple<int, int, bool> cases[] = { { 205, 133, false }, { 206, 105, true }, { 0, 134, true }, { 500, 104, false },
                                                 { 50, 100, false }, { 300, 300, true }, { 205, 134, true } };
    for (auto [x, y, hit] : cases)
        EXPECT_EQ (bus().hitTest (x, y), hit) << x << ", " << y;
    // Being on top, the view would swallow clicks meant for the page's top band if hitTest() did
    // not refuse them there.
    EXPECT_TRUE (bus().isAlwaysOnTop());
}

TEST_F (RackPageTest, StaleSlotEditsChangeNothingAndOutsideChangesRebuildTheColumn)
{
    for (int type : { 123476, 123477, 123478 })
        dragNameIn (type);
    auto& staleSlot = *list().slots[0];
    // Fetched now because the slot is gone once the column has been rebuilt; staleSlot must not be
    // touched after closeSlot() below.
    auto* booster = staleSlot.effect;

    // A preset or host state replaces the chain behind the page's back: Overdrive, Screamer.
    rack().replaceChain ({ 6, 3 });
    const auto replaced = chainEntries();
    const auto edits = rack().getEditCount();
    // A removal by position alone would take out the Overdrive, which now stands at position 0.
    // The edit must check that the entry still holds the slot's own effect.
    closeSlot (staleSlot);   // the slot still shows the Booster at position 0
    EXPECT_EQ (chainEntries(), replaced) << "the entry no longer holds the slot's effect";
    EXPECT_EQ (rack().getEditCount(), edits);
    EXPECT_EQ (slotEffects(), chainEntries()) << "the column was rebuilt from the chain";
    EXPECT_FALSE (booster->isInChain());

    // Outside edits are found by the view's poll.
    rack().insertEffect (123492, 0);
    EXPECT_TRUE (bus().checkForOutsideEdits());
    EXPECT_EQ (slotEffects(), chainEntries());

    // A whole state load.
    juce::MemoryBlock state;
    rack().replaceChain ({ 9, 12, 15 });
    plugin->getStateInformation (state);
    rack().replaceChain ({});
    // This poll uses up the edit that emptied the chain. Without it, the poll after the load would
    // report a change even if the load itself went unnoticed.
    EXPECT_TRUE (bus().checkForOutsideEdits());
    EXPECT_TRUE (list().slots.empty());
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (bus().checkForOutsideEdits());
    EXPECT_EQ (slotEffects(), chainEntries());
    EXPECT_EQ (chainEntries().size(), 3u);
}

TEST_F (RackPageTest, SlotHandlersMapLocalIndicesToTheirEffectAndIgnoreOthers)
{
    dragNameIn (123497);   // Octave: 0 on, 1 Voice1 (49 steps), 2 Mix1 ...
    dragNameIn (123497);
    // The second instance is edited, so a handler that looked up the effect by type and took the
    // first instance would change `other` and fail below.
    auto& slot = *list().slots[1];
    auto& other = *list().slots[0];
    const auto& m = EffectRack::RackEffect::Data::get();
    auto* octave = slot.effect;
    // Three numberings meet here: the panel's local index, the plug-in's parameter index returned
    // by getParamIndex(), and the hostIndex that appears in the log.
    const int mix = octave->getParamIndex (2), voice = octave->getParamIndex (1);
    HostLog log (*plugin, rack());

    float v = 0.3f;
    callSlot<int> (slot, m.setParamBegin, 2, (int*) nullptr, 0);
    callSlot<int> (slot, m.setParamFlt, 2, &v, 0);
    callSlot<int> (slot, m.setParamEnd, 2, (int*) nullptr, 0);
    EXPECT_EQ (plugin->parameter (mix).value.load(), 0.3f);
    EXPECT_EQ (other.effect->paramValue (2), plugin->parameter (other.effect->getParamIndex (2)).defaultValue.load()) << "the other instance";
    const auto h = std::to_string (plugin->parameter (mix).hostIndex);
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin " + h, "value " + h, "end " + h }));

    int k = 2;
    callSlot<int> (slot, m.setParamInt, 1, &k, 0);
    EXPECT_EQ (plugin->parameter (voice).value.load(), ParamConversion::valueOfChoice (2, 49));
    bool on = false;
    callSlot<int> (slot, m.setParamBool, 0, &on, 0);
    EXPECT_EQ (octave->paramValue (0), 0.0f);

    EXPECT_EQ (callSlot<float> (slot, m.requsetDefaultNormValue, 2, (int*) nullptr, 0.0f), plugin->parameter (mix).defaultValue.load());
    EXPECT_EQ (callSlot<juce::String> (slot, m.getParamDisplay, 2, (int*) nullptr, {}),
               plugin->parameter (mix).textFunction (plugin->parameter (mix).current()));

    // Indices outside the effect's list are ignored, never taken for its first parameter.
    log.take();
    // Takes in all parameters of the plug-in, so a stray write to another effect is caught as well
    // as one to this slot's.
    const auto snapshot = [&] { std::vector<float> all; for (int i = 0; i < plugin->getNumParams(); ++i) all.push_back (plugin->parameter (i).value.load()); return all; };
    const auto before = snapshot();
    // One index below the range, the first one past its end, and one far beyond it.
    for (int bad : { -1, octave->getNumParams(), 1000 })
    {
        float x = 0.9f;
        bool b = true;
        int step = 3;
        callSlot<int> (slot, m.setParamFlt, bad, &x, 0);
        callSlot<int> (slot, m.setParamBool, bad, &b, 0);
        callSlot<int> (slot, m.setParamInt, bad, &step, 0);
        callSlot<int> (slot, m.setParamBegin, bad, (int*) nullptr, 0);
        callSlot<int> (slot, m.setParamEnd, bad, (int*) nullptr, 0);
        // The prepared 0.25 and "x" coming back show that an ignored call leaves the result alone
        // and does not fill in a zero or an empty text.
        EXPECT_EQ (callSlot<float> (slot, m.requsetDefaultNormValue, bad, (int*) nullptr, 0.25f), 0.25f);
        EXPECT_EQ (callSlot<juce::String> (slot, m.getParamDisplay, bad, (int*) nullptr, juce::String ("x")), "x");
    }
    EXPECT_EQ (snapshot(), before);
    EXPECT_TRUE (log.take().empty());
}

namespace
{
/** An effect of any type ID, for the factory. */
struct TypedEffect : EffectRack::RackEffect
{
    explicit TypedEffect (int id) : type (id) {}
    int getTypeID() const override { return type; }
    const char* getName() const override { return "Typed"; }
    int type;
};
} // namespace

TEST_F (RackPageTest, FactoryBuildsEveryTypesPanelAndRefusesOtherIDsWithItsText)
{
    // The IDs just outside both ends of the range catch a bound that is off by one; 1 and -7 lie
    // far from it.
    for (int id : { firstType - 1, lastType + 1, 1, -7 })
    {
        TypedEffect effect (id);
        // Caught by hand because the exception's text is compared too. ADD_FAILURE() does not
        // leave the block, so a panel built by mistake is reported and the loop goes on.
        try
        {
            (void) EffectGlutBase::createFor (&effect);
            ADD_FAILURE() << id << " built a panel";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "rack effect model has invalid type ID: " + std::to_string (id));
        }
        // A slot for such an effect is not built: the factory's refusal passes to the caller.
        EXPECT_THROW (RackEffectUI slot (&effect), std::runtime_error) << id;
    }

    for (int type = firstType; type <= lastType; ++type)
    {
        // Instances count from 0, so 2 asks for the third one of the type. The assertion after it
        // confirms that the index leads to the expected type.
        auto* effect = rack().getRegistered (EffectRack::rackEffectIndexInSystem (type, 2));
        ASSERT_EQ (effect->getTypeID(), type);
        const auto* table = gvn::panels::panelTableFor (type);
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (juce::String (table->effectName), juce::String (effect->getName()));
        std::unique_ptr<EffectGlutBase> panel, second;
        EXPECT_NO_THROW (panel = EffectGlutBase::createFor (effect)) << type;
        EXPECT_NO_THROW (second = EffectGlutBase::createFor (effect)) << type;
        ASSERT_NE (panel, nullptr) << type;
        EXPECT_EQ (panel->getPanelHeight(), table->height) << type;
        // Each call must build a new panel, since several slots of one type can be on the page at
        // once.
        EXPECT_NE (panel.get(), second.get());
        RackEffectUI slot (effect);
        ASSERT_NE (slot.getPanel(), nullptr) << type;
        EXPECT_EQ (slot.panelHeight, table->height) << type;
    }
}

TEST_F (RackPageTest, BypassAllFollowsRowFortyNineAndShadesTheColumn)
{
    dragNameIn (123476);   // a slot under the shade: its plate is brighter than the background
    HostLog log (*plugin, rack());
    auto& sw = host->page->bypassAllSwitch;
    EXPECT_FALSE (sw.m_state);

    // Mean brightness of a page area, so that it does not hang on one pixel of the panel's picture.
    const auto shadeOf = [&] (juce::Rectangle<int> area)
    {
        // Draws the whole page afresh on each call, so a reading shows the switch's state at that
        // moment.
        auto image = host->page->createComponentSnapshot ({ 0, 0, 1075, 557 }, true, 1.0f);
        float sum = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / (float) (area.getWidth() * area.getHeight());
    };
    // Drawn in by 4 pixels on each side to keep the slot's edges out of the mean. The area is
    // worked out once, so the slot must stay where it is for the rest of the test.
    const auto slotArea = host->page->getLocalArea (list().slots[0].get(), list().slots[0]->getLocalBounds()).reduced (4);
    // A negative x stands for the slot's whole area; other values read a single pixel.
    const auto shadeAt = [&] (int x, int y) { return x < 0 ? shadeOf (slotArea) : shadeOf ({ x, y, 1, 1 }); };
    const int px = -1, py = -1;   // the slot
    const float clear = shadeAt (px, py);
    const float nameList = shadeAt (100, 300);

    sw.setState (true);   // a click
    const auto h = std::to_string (plugin->parameter (49).hostIndex);
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin " + h, "value " + h, "end " + h }));
    EXPECT_EQ (plugin->parameter (49).value.load(), 1.0f);
    EXPECT_LT (shadeAt (px, py), clear * 0.6f) << "the column is dimmed";
    EXPECT_EQ (shadeAt (100, 300), nameList) << "the name list is not";

    plugin->setParameterValue (49, true, true, 0.0f);   // host automation
    // The change is delivered to the page before the switch is checked; the same order holds for
    // each outside change here.
    host->deliver();
    EXPECT_FALSE (sw.m_state);
    EXPECT_NEAR (shadeAt (px, py), clear, 0.01f);
    // A value between the ends, to show that the switch reads 0.8 as on and does not wait for
    // exactly 1.
    plugin->setParameterValue (49, true, true, 0.8f);
    host->deliver();
    EXPECT_TRUE (sw.m_state);
}

TEST_F (RackPageTest, EffectsOnlyPageSwapsTheWayBackForTheStereoInSwitch)
{
    // The fixture's page goes first, and row 0 is set before the new one is built, so the check of
    // m_state below tests what the page reads at construction and not a later update.
    host.reset();
    plugin->setParameterValue (0, true, true, 1.0f);
    host = std::make_unique<RackHost> (*plugin, true);
    auto& page = *host->page;
    ASSERT_NE (page.stereoInSwitch, nullptr);
    EXPECT_EQ (page.closeButton, nullptr);
    EXPECT_EQ (page.stereoInSwitch->getBounds(), juce::Rectangle<int> (5, 81, 92, 30));
    EXPECT_TRUE (page.stereoInSwitch->m_state) << "row 0 on in the state";

    HostLog log (*plugin, rack());
    // The switch acts on the press itself, so no release is sent.
    page.stereoInSwitch->mouseDown (guitest::eventAt (*page.stereoInSwitch, page.stereoInSwitch->getScreenBounds().getCentre()));
    const auto h = std::to_string (plugin->parameter (0).hostIndex);
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin " + h, "value " + h, "end " + h }));
    EXPECT_EQ (plugin->parameter (0).value.load(), 0.0f);
    host->deliver();
    EXPECT_FALSE (page.stereoInSwitch->m_state);
    // The earlier take() emptied the log. A page that answered the returning change with an edit
    // of its own would leave new entries here and could set off a loop with the host.
    EXPECT_TRUE (log.take().empty()) << "the change coming back sends nothing";

    plugin->setParameterValue (0, true, true, 1.0f);
    host->deliver();
    EXPECT_TRUE (page.stereoInSwitch->m_state);
}

TEST_F (RackPageTest, PresetPanelCallsRenameTheBarsAndRebuildTheSlots)
{
    dragNameIn (123476);
    juce::String patch ("factory"), preset ("Crunch");
    Stack s;
    int unused = 0;
    s.setArg (0, &patch);
    s.setResult (&unused);
    host->page->callDynamicMethod (juce::Identifier ("PresetPanel::patchNameChange"), s);
    // The same stack serves the second call: argument 0 is replaced and the result pointer stays
    // set. The stack holds addresses, so both strings must outlive the calls.
    s.setArg (0, &preset);
    host->page->callDynamicMethod (juce::Identifier ("PresetPanel::presetNameChange"), s);
    EXPECT_EQ (host->page->patchNameBar.label.getText(), "factory");
    EXPECT_EQ (host->page->presetNameBar.label.getText(), "Crunch");

    // The chain changes without a poll, so the slots can match it afterwards only through the
    // resetEffectUIs call.
    rack().replaceChain ({ 30, 33 });
    Stack none;
    none.setResult (&unused);
    host->page->callDynamicMethod (juce::Identifier ("PresetPanel::resetEffectUIs"), none);
    EXPECT_EQ (slotEffects(), chainEntries());
}

TEST_F (RackPageTest, RebuildingTheColumnKeepsItsScrollPosition)
{
    // A preset saved or loaded rebuilds the column; the player's place in a long chain stays, so
    // the next drop lands where the player sees it.
    const auto rebuild = [this]
    {
        Stack none;
        int unused = 0;
        none.setResult (&unused);
        host->page->callDynamicMethod (juce::Identifier ("PresetPanel::resetEffectUIs"), none);
    };
    rack().replaceChain ({ 0, 3, 6, 9, 12, 15, 18, 21, 24, 27 });
    rebuild();
    auto& v = *bus().slotViewport;
    const int bottom = list().getHeight() - v.getViewHeight();
    // Makes sure that 400 is a position the column can really scroll to; otherwise the checks
    // below would compare clamped values.
    ASSERT_GT (bottom, 400);
    v.setViewPosition (0, 400);
    // Remembers which effect is at the middle of the view, so the test covers what the player sees
    // and not just the scroll offset.
    const auto slotInView = slotEffects()[(size_t) list().dropIndexAt (400 + v.getViewHeight() / 2)];

    rebuild();
    EXPECT_EQ (v.getViewPositionY(), 400);
    EXPECT_EQ (slotEffects()[(size_t) list().dropIndexAt (400 + v.getViewHeight() / 2)], slotInView);

    // The same chain with one more effect (a load of a longer preset): still there.
    rack().replaceChain ({ 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30 });
    rebuild();
    EXPECT_EQ (v.getViewPositionY(), 400);
    EXPECT_EQ (slotEffects(), chainEntries());

    // A shorter chain: as far down as it reaches.
    rack().replaceChain ({ 0, 3, 6, 9 });
    rebuild();
    // If the shorter column still reaches past the view, its end is shown; if it fits completely,
    // the position falls back to 0.
    EXPECT_EQ (v.getViewPositionY(), std::max (0, list().getHeight() - v.getViewHeight()));
    EXPECT_EQ (slotEffects(), chainEntries());
}

TEST_F (RackPageTest, TenThousandRandomEditsKeepTheColumnAndTheChainInStep)
{
    // A fixed seed repeats the same sequence on each run, so a failing step can be reproduced with
    // the same standard library.
    std::mt19937 rng (20261217);
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    HostLog log (*plugin, rack());
    int effective = 0;

    for (int step = 0; step < 10000; ++step)
    {
        const auto before = chainEntries();
        const auto edits = rack().getEditCount();
        const int n = (int) list().slots.size();
        EffectRack::RackEffect* removed = nullptr;
        bool outside = false;
        // Out of ten, four draws add a name, two move a slot, one drags it out, one closes it, one
        // replaces the chain and one edits from outside. With an empty column, draws 4 to 7 have
        // no slot to act on and fall through to the outside edit.
        const int op = pick (0, 9);

        if (op <= 3)
        {
            const int type = pick (firstType, lastType);
            // Reaches 20 pixels below the last slot so that drops past the end occur too.
            const int y = n == 0 ? 1 : pick (0, list().slots.back()->getBottom() + 20);
            dragNameIn (type, y);
        }
        else if (op <= 5 && n > 0)
        {
            auto& slot = *list().slots[(size_t) pick (0, n - 1)];
            dragSlotTo (slot, columnPoint (pick (0, list().slots.back()->getBottom() + 10)));
        }
        else if (op == 6 && n > 0)
        {
            auto& slot = *list().slots[(size_t) pick (0, n - 1)];
            removed = slot.effect;
            // All these x values are at or left of 220, the last column that still removes a slot.
            dragSlotTo (slot, { pick (0, 220), pick (140, 550) });
        }
        else if (op == 7 && n > 0)
        {
            auto& slot = *list().slots[(size_t) pick (0, n - 1)];
            removed = slot.effect;
            closeSlot (slot);
        }
        else if (op == 8)
        {
            std::vector<int> indices;
            // Up to 70 indices, possibly with repeats, so the rack also gets lists longer than its
            // limit of 60 and lists naming one effect twice.
            for (int k = pick (0, 70); k > 0; --k)
                indices.push_back (pick (0, EffectRack::numRackEffectTypes * EffectRack::instancesPerRackEffectType - 1));
            rack().replaceChain (indices);
            outside = true;
            // The poll must report a replacement even when the new chain happens to equal the old
            // one, as with an empty list on an empty chain.
            EXPECT_TRUE (bus().checkForOutsideEdits());
        }
        else
        {
            outside = true;
            if (pick (0, 1) == 0)
                rack().insertEffect (pick (firstType, lastType), pick (0, 60));
            else
                rack().removeEffect (pick (0, 59));
            // The result is not checked, because the edit may do nothing: the type may have no
            // free instance, or the position may lie past the chain's end.
            bus().checkForOutsideEdits();
        }

        const auto after = chainEntries();
        ASSERT_EQ (slotEffects(), after) << "step " << step;
        ASSERT_LE (after.size(), 60u);
        // Checks each registered effect and not just those in the chain, so an effect that left
        // but kept its flag is found.
        for (int i = 0; i < rack().getNumRegistered(); ++i)
        {
            auto* e = rack().getRegistered (i);
            ASSERT_EQ (e->isInChain(), std::find (after.begin(), after.end(), e) != after.end()) << "step " << step << " effect " << i;
        }
        if (! outside)
        {
            // A gesture may rightly do nothing, such as dragging an exhausted name or dropping a
            // slot on its own place. It must then leave the count alone, while one that changes
            // the chain adds exactly 1.
            const bool changed = after != before;
            ASSERT_EQ (rack().getEditCount(), edits + (changed ? 1u : 0u)) << "step " << step;
            effective += changed ? 1 : 0;
        }
        // The settings are checked when the chain really became shorter, since it is the removal
        // that resets the effect.
        if (removed != nullptr && after.size() < before.size())
        {
            ASSERT_TRUE (atFactorySettingsAndOff (*removed)) << "step " << step;
        }
        // Runs a short audio block now and then, 20 times in all, so that processing meets many
        // different chains.
        if (step % 500 == 0)
        {
            juce::AudioBuffer<float> buffer (6, 64);
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
        }
    }
    // Guards the test itself: if most gestures missed their targets, the comparisons above would
    // pass without having tested much.
    EXPECT_GT (effective, 3000);
    EXPECT_EQ (log.underLock, 0);
}

TEST_F (RackPageTest, CloseButtonRunsOnlyForAReleaseWithinItsEdges)
{
    SimpleButton button;
    button.setBounds (620, 6, 15, 15);
    int runs = 0;
    button.m_triggerFun = [&runs] { ++runs; };
    const auto release = [&button] (int x, int y)
    {
        const auto t = juce::Time::getCurrentTime();
        const juce::Point<float> at ((float) x, (float) y);
        // The events are built by hand in the button's own coordinates. The press is at 7, 7 each
        // time, so the place of the release alone decides the outcome.
        button.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 7.0f, 7.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, &button, &button, t, { 7.0f, 7.0f }, t, 1, false));
        EXPECT_TRUE (button.m_isDown);
        button.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &button, &button, t, { 7.0f, 7.0f }, t, 1, false));
        EXPECT_FALSE (button.m_isDown);
    };
    // The button is 15 wide and high, so its pixels run from 0 to 14 and 15 is the edge just past
    // them, which still counts. 16 and -1, tried below, do not.
    release (15, 15);
    release (0, 0);
    EXPECT_EQ (runs, 2) << "the right and bottom edges count";
    release (16, 7);
    release (7, -1);
    EXPECT_EQ (runs, 2) << "released outside: nothing";
}

TEST_F (RackPageTest, PressOnASlotStartsASlotDragButNotOnItsCloseButton)
{
    dragNameIn (123476);
    auto& slot = *list().slots[0];
    // The press alone must start the drag and show the name under the pointer, before any move is
    // sent.
    mouse->press (slot, host->getLocalPoint (&slot, juce::Point<int> (300, 20)));
    EXPECT_TRUE (bus().isMoving);
    EXPECT_EQ (bus().movingBlock, &slot);
    EXPECT_TRUE (bus().draggingName->isVisible());
    EXPECT_EQ (bus().draggingName->label->getText(), "Booster");
    mouse->release (host->getLocalPoint (&slot, juce::Point<int> (300, 20)));
    EXPECT_FALSE (bus().isMoving);
    EXPECT_EQ (slotEffects(), chainEntries()) << "a press and release in place changes nothing";

    mouse->press (slot.closeButton, host->getLocalPoint (&slot.closeButton, juce::Point<int> (7, 7)));
    EXPECT_FALSE (bus().isMoving);
    // x 30 is well past the button's width of 15. The press began on the button, so the release
    // must neither close the slot nor end up as a slot drag.
    mouse->release (host->getLocalPoint (&slot.closeButton, juce::Point<int> (30, 7)));   // released off the button
    EXPECT_EQ (chainEntries().size(), 1u);
}
