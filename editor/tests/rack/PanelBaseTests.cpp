// The panel base without a plug-in: a panel built from a small control table inside a chain view,
// under a stand-in slot that answers the seven "RackEffect::" methods and records the calls.
#include "RackEffectBusUI.h"

#include "ComponentAction.h"
#include "GuiTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace
{
using Stack = helper::DynamicMethodParamStack;
using namespace gvn::panels;

// A row's position and its parameter index differ: the level knob is row 1 but parameter 2, and no
// row carries parameter 1 or 5. The artwork row stands last, so a built control's index is also
// its row's index.
const ControlRow rows[] = {
    toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 39, 33, 38, 33, 0),
    knobRow ("/effect_knob0.png", 135, 23, 48, 48, 2, "level"),
    steppedKnobRow ("/effect_knob3.png", 300, 20, 40, 40, 3, 48, "voice"),
    { ControlKind::twoStateKnob, "/effect_knob3.png", "", 400, 20, 40, 40, 4, Binding::standard, 0, 128, "mode", CaptionPlace::above, Well::round },
    artworkRow (500, 5, 60, 12, "group", CaptionPlace::at),
};
const PanelTable table { 123476, "Booster", "TestPanel", "/effect_bg_Boost.png", 71, rows };

/** The slot's part: answers the effect-model methods and records them. */
struct StandInSlot : Component
{
    StandInSlot()
    {
        // The functors sit under RackEffect's own method handles, so the panel's calls land here
        // instead of in a rack slot. Setters are logged with the parameter index first; the
        // default and display queries leave no entry, so the log holds writes and gestures only.
        const auto& m = EffectRack::RackEffect::Data::get();
        getRawFunctor (m.setParamBegin) = [this] (Stack& s) { log.push_back ("begin " + std::to_string (s.arg<int> (0))); };
        getRawFunctor (m.setParamEnd) = [this] (Stack& s) { log.push_back ("end " + std::to_string (s.arg<int> (0))); };
        getRawFunctor (m.setParamFlt) = [this] (Stack& s) { log.push_back ("flt " + std::to_string (s.arg<int> (0)) + " " + juce::String (s.arg<float> (1)).toStdString()); };
        getRawFunctor (m.setParamBool) = [this] (Stack& s) { log.push_back ("bool " + std::to_string (s.arg<int> (0)) + (s.arg<bool> (1) ? " true" : " false")); };
        getRawFunctor (m.setParamInt) = [this] (Stack& s) { log.push_back ("int " + std::to_string (s.arg<int> (0)) + " " + std::to_string (s.arg<int> (1))); };
        getRawFunctor (m.requsetDefaultNormValue) = [this] (Stack& s) { if (answers) s.result<float>() = 0.7f; };
        getRawFunctor (m.getParamDisplay) = [this] (Stack& s) { if (answers) s.result<juce::String>() = "idx " + juce::String (s.arg<int> (0)); };
    }

    std::vector<std::string> take()
    {
        // A moved-from vector has no promised content, so clear() is what guarantees that the next
        // take() returns only later calls.
        auto l = std::move (log);
        log.clear();
        return l;
    }

    std::vector<std::string> log;
    // While false, the two queries leave the call's result untouched, as if nobody had answered;
    // the setters are logged either way.
    bool answers = true;
};

struct PanelBaseTest : guitest::GuiFixture
{
    ComponentAction actions;
    RackEffectBusUI bus { actions };
    StandInSlot slot;
    TablePanel panel { table };

    PanelBaseTest()
    {
        // The panel sits in the slot and the slot in the bus, because the panel works through its
        // parents: the slot answers its effect calls and the bus holds the manager of the value
        // pop-up.
        bus.setBounds (0, 0, 876, 557);
        bus.addAndMakeVisible (slot);
        slot.setBounds (300, 200, 640, 71);
        slot.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 617, panel.getPanelHeight());
    }

    // The index counts built controls, not parameters, and the cast is unchecked: the caller must
    // name the type that the row's kind builds.
    template <typename T>
    T& control (int row) { return static_cast<T&> (*panel.getControls()[(size_t) row].component); }

    static ParamSnapshot record (float v, int choices, bool answered = true)
    {
        // Static because the snapshot carries only its address. A null text pointer marks a record
        // nobody answered, whatever value it holds.
        static const ParamTextFunction text = [] (const ParamNormalizedValue&) { return juce::String ("t"); };
        return { { v, choices }, answered ? &text : nullptr, nullptr };
    }
};
} // namespace

TEST_F (PanelBaseTest, TableBuildsItsControlsInRowOrderAtTheirBounds)
{
    ASSERT_EQ (panel.getControls().size(), 4u) << "artwork rows build nothing";
    EXPECT_EQ (panel.getPanelHeight(), 71);
    EXPECT_TRUE (panel.background.isValid());
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& c = panel.getControls()[k];
        EXPECT_EQ (c.row, &rows[k]);
        EXPECT_EQ (c.component->getBounds(), juce::Rectangle<int> (rows[k].x, rows[k].y, rows[k].width, rows[k].height));
        EXPECT_TRUE (c.component->isVisible());
    }
    // Both flags start at the opposite of the expected result, so the check can't pass unless the
    // call writes them.
    bool self = true, children = false;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    EffectGlutBase base;
    EXPECT_EQ (base.getPanelHeight(), 1);
}

TEST_F (PanelBaseTest, KnobGestureSendsBeginValuesEndAndShowsTheValuePopUp)
{
    // Row 1 is parameter 2, hence the 2 in each logged call. The pop-up takes the knob's x and
    // sits 15 pixels above its top: 23 - 15 = 8 here, 20 - 15 = 5 for the stepped knob below.
    auto& knob = control<BitmapKnob> (1);
    knob.m_beginFun();
    auto* display = bus.getSmallDisplayManager()->getCurrentDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getParentComponent(), &panel);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (135, 8, 41, 13));
    EXPECT_EQ (display->currentText(), "idx 2");
    knob.m_sendFun (0.25f);
    knob.m_sendFun (0.5f);
    knob.m_endFun();
    EXPECT_EQ (bus.getSmallDisplayManager()->getCurrentDisplay(), nullptr) << "faded out";
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "begin 2", "flt 2 0.25", "flt 2 0.5", "end 2" }));

    // One pop-up per chain view: another knob's press replaces it.
    knob.m_beginFun();
    // The first knob's gesture is still open here. Counting the panel's children afterwards shows
    // that the old pop-up has left the panel as well as the manager.
    control<BitmapKnob> (2).m_beginFun();
    EXPECT_EQ (bus.getSmallDisplayManager()->getCurrentDisplay()->getBounds().getPosition(), juce::Point<int> (300, 5));
    int popUps = 0;
    for (auto* c : static_cast<juce::Component&> (panel).getChildren())
        popUps += dynamic_cast<SmallDisplay*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (popUps, 1);

    EXPECT_EQ (knob.m_defaultFun(), 0.7f);
    // The pop-up was opened while the slot still answered, so an empty text now shows that it
    // isn't kept from the opening.
    slot.answers = false;
    EXPECT_EQ (knob.m_defaultFun(), 0.0f);
    EXPECT_EQ (bus.getSmallDisplayManager()->getCurrentDisplay()->currentText(), "");
}

TEST_F (PanelBaseTest, SwitchAndKnobKindsSendTheirSetters)
{
    // One press makes a whole gesture, while calling m_sendFun directly sends the setter without
    // begin and end. The threshold is 0.5 inclusive, and NaN counts as off, as a plain >= 0.5 test
    // would give.
    auto& sw = control<BitmapSwitch> (0);
    sw.mouseDown (guitest::eventAt (sw, sw.getScreenBounds().getCentre()));
    EXPECT_TRUE (sw.m_state);
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "begin 0", "bool 0 true", "end 0" }));
    sw.m_sendFun (0.49f);
    sw.m_sendFun (0.5f);
    sw.m_sendFun (std::nanf (""));
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "bool 0 false", "bool 0 true", "bool 0 false" }));
    EXPECT_EQ (bus.smallDisplayManager, nullptr) << "switches pop nothing";

    auto& stepped = control<BitmapKnob> (2);
    // With 48 steps 0.5 becomes 24 and 1.0 becomes 48, while 0.01 is only 0.48 of a step and
    // becomes 0.
    stepped.m_sendFun (0.5f);
    stepped.m_sendFun (1.0f);
    stepped.m_sendFun (0.01f);
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "int 3 24", "int 3 48", "int 3 0" }));

    auto& twoState = control<BitmapKnob> (3);
    twoState.m_sendFun (0.7f);
    twoState.m_sendFun (0.2f);
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "bool 4 true", "bool 4 false" }));

    // No row is bound to parameter 5: sendChoice needs only the index and adds begin and end
    // itself.
    panel.sendChoice (5, 3);
    EXPECT_EQ (slot.take(), (std::vector<std::string> { "begin 5", "int 5 3", "end 5" }));
}

TEST_F (PanelBaseTest, UpdatesMoveControlsSilently)
{
    auto& knob = control<BitmapKnob> (1);
    panel.paramValueChanged (2, record (0.3f, 1));
    EXPECT_EQ (knob.m_value, 0.3f);
    EXPECT_EQ (knob.m_frameView.frameIndexFor (knob.m_frameView.m_value), 38);

    auto& sw = control<BitmapSwitch> (0);
    // Value, number of choices, answered, expected state. The switch is on exactly when the
    // reading is choice 1: 0.5 of 3 is choice 1, 0.75 of 3 is choice 2 and so off, and with a
    // single choice even 1.0 is choice 0.
    const std::tuple<float, int, bool, bool> readings[] = {
        { 0.5f, 2, true, true }, { 0.49f, 2, true, false }, { 1.0f, 2, true, true }, { 0.5f, 3, true, true },
        { 0.75f, 3, true, false }, { 1.0f, 1, true, false }, { 0.2f, 1, true, false }, { 1.0f, 2, false, false },
    };
    for (auto [v, n, answered, on] : readings)
    {
        panel.paramValueChanged (0, record (v, n, answered));
        EXPECT_EQ (sw.m_state, on) << v << " of " << n << (answered ? "" : " unanswered");
    }

    // Index 1 is the knob's row but no row's parameter: an update routed by row would move the
    // knob from 0.3 to 0.9.
    for (int unbound : { -1, 1, 5, 99 })
        panel.paramValueChanged (unbound, record (0.9f, 2));
    EXPECT_EQ (knob.m_value, 0.3f);
    EXPECT_TRUE (slot.take().empty()) << "updates send nothing";
    EXPECT_EQ (bus.smallDisplayManager, nullptr);
}

TEST (PanelChoices, EveryStepOfEveryCountReadsBack)
{
    static const ParamTextFunction text = [] (const ParamNormalizedValue&) { return juce::String(); };
    // The text function's result doesn't matter, but it has to be there: without one, as in the
    // record after the loops, even 0.9 of 5 reads as choice 0.
    for (int n = 2; n <= 512; ++n)
        for (int k = 0; k < n; ++k)
        {
            const ParamSnapshot r { { ParamConversion::valueOfChoice (k, n), n }, &text, nullptr };
            ASSERT_EQ (EffectGlutBase::choiceIndexOf (r), k) << k << " of " << n;
        }
    const ParamSnapshot none { { 0.9f, 5 }, nullptr, nullptr };
    EXPECT_EQ (EffectGlutBase::choiceIndexOf (none), 0);
    // The upper end 1.0 belongs to the last choice, 2, and must not give 3.
    const ParamSnapshot top { { 1.0f, 3 }, &text, nullptr };
    EXPECT_EQ (EffectGlutBase::choiceIndexOf (top), 2);
}

TEST (PanelTables, EveryTypeHasOneTableInTypeOrderWithRowsInsideThePanel)
{
    // Tables are compared by address, so both lookups have to return the very object in the list.
    // Backgrounds must be unique, or the lookup by background could not tell two tables apart.
    const auto tables = panelTables();
    ASSERT_EQ (tables.size(), (size_t) EffectRack::numRackEffectTypes);
    std::set<std::string> backgrounds;
    for (size_t k = 0; k < tables.size(); ++k)
    {
        const auto& t = *tables[k];
        EXPECT_EQ (t.typeID, firstTypeID + (int) k);
        EXPECT_EQ (panelTableFor (t.typeID), &t);
        EXPECT_EQ (panelTableForBackground (t.background), &t);
        EXPECT_TRUE (backgrounds.insert (t.background).second);
        for (const auto& row : t.rows)
        {
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 617, t.height).contains (juce::Rectangle<int> (row.x, row.y, row.width, row.height)))
                << t.effectName << " " << row.caption;
            if (row.buildsControl())
            {
                EXPECT_GE (row.param, 0) << t.effectName << " " << row.caption;
            }
        }
    }
    EXPECT_EQ (panelTableFor (firstTypeID - 1), nullptr);
    EXPECT_EQ (panelTableFor (lastTypeID + 1), nullptr);
}
