// The parameter boxes against a small stand-in for the plug-in: a framework component above the
// boxes that answers the named methods they call, the way the plug-in answers them through the
// editor. Menus are checked by their items and by the replies to each answer (the menus
// themselves open asynchronously).
#include "GuiTestSupport.h"
#include "ParameterBoxes.h"
#include "VorlakLookAndFeel.h"

#include <limits>
#include <map>
#include <set>

using namespace guitest;

namespace
{
using Stack = helper::DynamicMethodParamStack;

/** Answers what the boxes ask: controllers per parameter, the usable controllers, choice
    parameters of 128 steps labelled "000".."127", and records every write. */
struct FakePlugin : Component
{
    std::map<int, int> controller;             // parameter -> controller (131 none)
    std::set<int> usable;                      // controllers offered
    std::map<int, float> value;                // parameter -> normalised value
    std::set<int> unanswered;                  // parameters nobody answers for
    std::map<int, juce::String> names;         // parameter -> name
    std::vector<std::pair<int, int>> setControllerCalls, setIntCalls;
    std::vector<int> learnRequests;
    ParamTextFunction steps128 = [] (const ParamNormalizedValue& v) {
        return juce::String ((int) (v.value * 127.0f + 0.5f));
    };

    FakePlugin()
    {
        bind ("getMidiController", [this] (Stack& s) {
            auto it = controller.find (s.arg<int> (0));
            if (it != controller.end())
                s.result<int>() = it->second;
        });
        bind ("isThisMidiControllerUseable", [this] (Stack& s) { s.result<bool>() = usable.count (s.arg<int> (0)) > 0; });
        bind ("trySetNewMidiController", [this] (Stack& s) {
            setControllerCalls.emplace_back (s.arg<int> (0), s.arg<int> (1));
            controller[s.arg<int> (0)] = s.arg<int> (1);
            s.result<int>() = s.arg<int> (0);
        });
        bind ("popAMidiLearningWindowPlease", [this] (Stack& s) { learnRequests.push_back (s.arg<int> (0)); });
        bind ("getParameterName", [this] (Stack& s) {
            if (auto it = names.find (s.arg<int> (0)); it != names.end())
                s.result<juce::String>() = it->second;
        });
        bind ("getParameterValue", [this] (Stack& s) {
            const int i = s.arg<int> (0);
            if (unanswered.count (i) > 0)
                return;
            auto& r = s.result<ParamSnapshot>();
            r.value = { value[i], 128 };
            r.textFunction = &steps128;
        });
        bind ("setParameterInt", [this] (Stack& s) {
            setIntCalls.emplace_back (s.arg<int> (0), s.arg<int> (1));
            value[s.arg<int> (0)] = ((float) s.arg<int> (1) + 0.0f) / 127.0f;
        });
    }

    void bind (const char* name, std::function<void (Stack&)> f) { getRawFunctor (juce::Identifier (name)) = std::move (f); }

    void setStep (int parameter, int step) { value[parameter] = (float) step / 127.0f; }
};

std::vector<std::pair<int, juce::String>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text);
    return items;
}

struct BoxTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    FakePlugin plugin;
};
} // namespace

TEST (ParameterTexts, MethodNamesStepsAndTexts)
{
    EXPECT_EQ (indexedMethodName ("paramMidiMapChanged", 12).toString(), "paramMidiMapChanged12");
    EXPECT_EQ (indexedMethodName ("paramValueChanged", 0).toString(), "paramValueChanged0");

    ParamTextFunction text = [] (const ParamNormalizedValue& v) { return juce::String (v.value, 2) + "/" + juce::String (v.choices); };
    ParamSnapshot r { { 0.5f, 3 }, &text, nullptr };
    EXPECT_EQ (evaluateStringResult (r), "0.50/3");
    EXPECT_EQ (evaluateStringResult (ParamSnapshot {}), "") << "nobody answered";

    // Steps: (value, labels) -> step. Exact multiples land on their own step; values outside 0..1
    // and NaN from presets or hosts never name a step outside the choices.
    struct Case
    {
        float value;
        int labels, step;
    };
    const Case cases[] = {
        { 0.0f, 128, 0 }, { 80.0f / 127.0f, 128, 80 }, { 1.0f, 128, 127 }, { 0.5f, 2, 1 }, { 0.49f, 2, 0 },
        { 2.0f, 8, 7 }, { -1.0f, 8, 0 }, { std::numeric_limits<float>::quiet_NaN(), 8, 0 }, { 0.7f, 1, 0 },
    };
    for (auto c : cases)
    {
        ParamSnapshot s { { c.value, c.labels }, &text, nullptr };
        EXPECT_EQ (parameterStep (s), c.step) << c.value << " of " << c.labels;
    }
    EXPECT_EQ (parameterStep (ParamSnapshot { { 1.0f, 128 }, nullptr, nullptr }), 0) << "unanswered is step 0";
}

TEST_F (BoxTest, ControllerBoxShowsFollowsAndWritesTheController)
{
    VorlakCtrlBox box (5);
    plugin.addChildComponent (box);
    EXPECT_EQ (box.getText(), "---") << "until the first change or click";
    EXPECT_EQ (box.getBounds().getWidth(), 21);

    // A mapping change made anywhere reaches the box through the broadcast from above.
    const std::pair<int, juce::String> texts[] = { { 7, "007" }, { 127, "127" }, { 131, "----" }, { 128, "A.T." }, { 0, "000" } };
    for (auto [c, expected] : texts)
    {
        plugin.controller[5] = c;
        call (plugin.broadcastObject, indexedMethodName ("paramMidiMapChanged", 5));
        EXPECT_EQ (box.getText(), expected) << c;
    }
    plugin.controller[5] = 64;
    call (plugin.broadcastObject, indexedMethodName ("paramMidiMapChanged", 6));
    EXPECT_EQ (box.getText(), "000") << "another parameter's change is not this box's";

    // Menu: "----", the usable controllers (never 0), "A.T." when usable, "LEARN".
    plugin.usable = { 0, 1, 7, 64, 128 };
    const std::vector<std::pair<int, juce::String>> expected = { { -1, "----" }, { 1, "001" }, { 7, "007" },
                                                                 { 64, "064" }, { 128, "A.T." }, { -2, "LEARN" } };
    EXPECT_EQ (itemsOf (box.buildMenu()), expected);
    plugin.usable = {};
    EXPECT_EQ (itemsOf (box.buildMenu()).size(), 2u) << "only \"----\" and \"LEARN\" when nothing is usable";

    // Answers: what each writes, and the text shown afterwards.
    EXPECT_EQ (box.menuChosen (7), "007");
    EXPECT_EQ (box.menuChosen (128), "A.T.");
    EXPECT_EQ (box.menuChosen (-1), "----");
    const std::vector<std::pair<int, int>> writes = { { 5, 7 }, { 5, 128 }, { 5, 131 } };
    EXPECT_EQ (plugin.setControllerCalls, writes);

    plugin.controller[5] = 12;   // changed elsewhere while the menu was open
    EXPECT_EQ (box.menuChosen (0), "012") << "dismissed: nothing written, text refreshed";
    EXPECT_EQ (box.menuChosen (-2), "012");
    EXPECT_EQ (plugin.setControllerCalls.size(), 3u) << "LEARN writes nothing";
    EXPECT_EQ (plugin.learnRequests, std::vector<int> { 5 });
}

TEST_F (BoxTest, ControllerBoxAloneShowsTheUnansweredDefaults)
{
    VorlakCtrlBox box (3);   // in no tree: nobody answers
    EXPECT_EQ (box.getControllerText(), "000");
    EXPECT_EQ (itemsOf (box.buildMenu()).size(), 2u);
    EXPECT_EQ (box.getTooltip(), "") << "no name, no tip";
}

TEST_F (BoxTest, ControllerBoxTooltipNamesTheParameterAndItsController)
{
    VorlakCtrlBox box (5);
    plugin.addChildComponent (box);
    plugin.names[5] = "vol knob";
    const std::pair<int, const char*> tips[] = {
        { 7, "vol knob: MIDI controller 007 (click to change or learn)" },
        { 131, "vol knob: no MIDI controller (click to change or learn)" },
        { 128, "vol knob: aftertouch (click to change or learn)" },
    };
    for (auto [c, expected] : tips)
    {
        plugin.controller[5] = c;   // asked at each hover, so a change made elsewhere shows at once
        EXPECT_EQ (box.getTooltip(), expected) << c;
    }
    // JUCE's tooltip window finds the tip through the component under the mouse.
    EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (static_cast<juce::Component*> (&box))->getTooltip(), juce::String (tips[2].second));
}

TEST_F (BoxTest, ThresholdBoxOffersTheStepsBetweenItsNeighbours)
{
    struct Case
    {
        const char* what;
        int upperLink, lowerLink, upperStep, lowerStep;
        std::pair<int, int> range;
    };
    // Parameters 38..41 stand for the four thresholds; a negative link is a fixed bound.
    const Case cases[] = {
        { "lower box under a neighbour at 10", 39, -1, 10, 0, { 1, 8 } },
        { "upper box over a neighbour at 10", -127, 38, 0, 10, { 12, 127 } },
        { "neighbour at 3 leaves only the fixed lowest", 39, -1, 3, 0, { 1, 1 } },
        { "between two neighbours", 40, 38, 90, 20, { 22, 88 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VorlakThresholdBox box (41, c.upperLink, c.lowerLink);
        plugin.addChildComponent (box);
        if (c.upperLink >= 0)
            plugin.setStep (c.upperLink, c.upperStep);
        if (c.lowerLink >= 0)
            plugin.setStep (c.lowerLink, c.lowerStep);
        EXPECT_EQ (box.choiceRange(), c.range);
        const auto items = itemsOf (box.buildMenu());
        ASSERT_EQ ((int) items.size(), c.range.second - c.range.first + 1);
        EXPECT_EQ (items.front(), std::make_pair (c.range.first, juce::String (c.range.first).paddedLeft ('0', 3)));
        plugin.removeChildComponent (&box);
    }

    // Unanswered neighbours count as step 0: lower gives 2, upper -2, raised to the lowest.
    plugin.unanswered = { 39, 40 };
    VorlakThresholdBox lonely (41, 39, 40);
    plugin.addChildComponent (lonely);
    EXPECT_EQ (lonely.choiceRange(), std::make_pair (2, 2));
}

TEST_F (BoxTest, ThresholdChoiceWritesTheStepAndShowsWhatTheParameterHolds)
{
    VorlakThresholdBox box (38, 39, -1);
    plugin.addChildComponent (box);
    plugin.setStep (38, 80);
    plugin.setStep (39, 100);
    EXPECT_EQ (getParameterText (box, 38), "080");

    EXPECT_EQ (box.menuChosen (42), "042");
    EXPECT_EQ (plugin.setIntCalls, (std::vector<std::pair<int, int>> { { 38, 42 } }));

    // 0 (dismissed) and numbers above 127 write nothing; the text is still refreshed.
    plugin.setStep (38, 7);
    EXPECT_EQ (box.menuChosen (0), "007");
    EXPECT_EQ (box.menuChosen (128), "007");
    EXPECT_EQ (plugin.setIntCalls.size(), 1u);

    VorlakThresholdBox orphan (38, -10, -1);   // in no tree
    EXPECT_EQ (getParameterText (orphan, 38), "000");
}

TEST (ParameterTexts, BoxTextLayoutNudgesNinesAndThrees)
{
    // Digits and "---": 6-px cells at 10.9 px, "9" one pixel right, "3" one left, the rest stay.
    const auto digits = VorlakSmallBox::layoutText ("931");
    ASSERT_EQ (digits.size(), 3u);
    EXPECT_EQ (digits[0].area, juce::Rectangle<int> (-7, -2, 24, 15));
    EXPECT_EQ (digits[1].area, juce::Rectangle<int> (-3, -2, 24, 15));
    EXPECT_EQ (digits[2].area, juce::Rectangle<int> (4, -2, 24, 15));
    EXPECT_FLOAT_EQ (digits[0].height, 10.9f);

    // "----" and "A.T.": 4-px cells at 11 px.
    for (const char* wide : { "----", "A.T." })
    {
        const auto g = VorlakSmallBox::layoutText (wide);
        ASSERT_EQ (g.size(), 4u);
        EXPECT_EQ (g[3].area, juce::Rectangle<int> (4, -2, 24, 15)) << wide;
        EXPECT_FLOAT_EQ (g[3].height, 11.0f);
    }
}
