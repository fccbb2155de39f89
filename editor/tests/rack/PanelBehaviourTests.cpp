// What single panels do beyond the table's standard controls, over the real plug-in: stepped
// knobs keep and restore their steps, the Stepper's charts edit their 48 steps and follow the
// playing step, and the pedal controller boxes.
#include "RackTestSupport.h"

#include <cmath>
#include <set>

#include "PedalControllerBox.h"
#include "RackTestHost.h"
#include "Stepper.h"
#include "StepperPanel.h"
#include "WahX.h"
#include "WahXPanel.h"
#include "ResourcesPool.h"

using namespace racktest;

namespace
{
// Tests here work on two sides: the rack and its parameters, and the panels that show them. After
// a change on the first side a test calls checkForOutsideEdits() for new slots or deliver() for
// values before it looks at a control.
struct PanelTest : RackFixture
{
    RackEffectUIList& list() { return *host->page->bus.slotList; }

    /** Adds an instance of the type at the end of the chain and answers its slot. */
    RackEffectUI& add (int typeID)
    {
        // The instance goes straight into the rack, and checkForOutsideEdits() is what brings the
        // page's slot list up to date. Without it slots.back() would be an older slot, or
        // undefined on an empty list.
        const int at = (int) list().slots.size();
        EXPECT_NE (rack().insertInstance (typeID, at), nullptr);
        host->page->bus.checkForOutsideEdits();
        return *list().slots.back();
    }

    template <typename P>
    P& panelOf (RackEffectUI& slot) { return dynamic_cast<P&> (*slot.getPanel()); }

    // The local index counts within the effect; getParamIndex turns it into the plug-in-wide index
    // that parameter() takes.
    ParamRecord& param (RackEffectUI& slot, int local) { return plugin->parameter (slot.effect->getParamIndex (local)); }

    juce::String textOf (RackEffectUI& slot, int local)
    {
        auto& p = param (slot, local);
        return p.textFunction (p.current());
    }

    BitmapKnob& knobOf (TablePanel& panel, int local)
    {
        // Looks the control up by parameter, not by row. The cast is unchecked, so the index must
        // belong to a knob; one without a control throws.
        for (auto& c : panel.getControls())
            if (c.row->param == local)
                return static_cast<BitmapKnob&> (*c.component);
        throw std::runtime_error ("no knob");
    }

    /** Shows the plug-in's current values to the slot's panel, as its change messages do. */
    void deliver() { host->deliver(); }
};
} // namespace

TEST (PanelChoices, SteppedKnobsShowEveryStepWhereTheySendIt)
{
    static const ParamTextFunction text = [] (const ParamNormalizedValue&) { return juce::String(); };
    BitmapKnob knob (guitest::makeStrip (128, 4, 4), 128, false, false);
    for (int n = 2; n <= 512; ++n)
    {
        // Steps count the intervals between choices, so 49 choices make a knob of 48 steps.
        const int steps = n - 1;
        for (int k = 0; k < n; ++k)
        {
            EffectGlutBase::showSteppedKnobValue (knob, { { ParamConversion::valueOfChoice (k, n), n }, &text, nullptr }, steps);
            // The shown position must read back as the same step, or a press without movement
            // would change the parameter. The next float upward must not fall below k either, or
            // the smallest upward drag could step down.
            ASSERT_EQ (EffectGlutBase::stepOfKnob (knob.m_value, steps), k) << k << " of " << n << ": a press without movement";
            ASSERT_GE (EffectGlutBase::stepOfKnob (std::nextafter (knob.m_value, 2.0f), steps), k) << k << " of " << n << ": moving up";
            ASSERT_EQ (EffectGlutBase::stepOfKnob (EffectGlutBase::knobOfStep (k, steps), steps), k);
        }
    }
    // Out-of-range positions end at the nearest step and NaN at 0; likewise step 60 of 48 gives
    // the full position 1.0.
    EXPECT_EQ (EffectGlutBase::stepOfKnob (std::nanf (""), 48), 0);
    EXPECT_EQ (EffectGlutBase::stepOfKnob (1.5f, 48), 48);
    EXPECT_EQ (EffectGlutBase::stepOfKnob (-0.5f, 48), 0);
    EXPECT_EQ (EffectGlutBase::knobOfStep (60, 48), 1.0f);
}

TEST_F (PanelTest, SteppedKnobsKeepTheirStepOnAPressAndDoubleClickToTheDeclaredDefault)
{
    struct Case
    {
        int typeID, local, steps;
        juce::String defaultText;
    };
    // Octave Voice1/Voice2 (49 steps), PitchPedal Low/High (25 steps).
    const Case cases[] = { { 123497, 1, 48, "-12" }, { 123497, 3, 48, "12" }, { 123496, 2, 24, "-24" }, { 123496, 3, 24, "24" } };
    for (const auto& c : cases)
    {
        // Starts each case from an empty chain, so the slot, panel and knob references below
        // belong to this case's only effect. They must not be used after the next replaceChain().
        rack().replaceChain ({});
        auto& slot = add (c.typeID);
        auto& panel = panelOf<TablePanel> (slot);
        auto& knob = knobOf (panel, c.local);
        auto& p = param (slot, c.local);
        ASSERT_EQ (p.numChoices(), c.steps + 1);

        // Each step is set on the plug-in's side and delivered before the press, since the press
        // sends back what the knob shows. With 48 steps this visits choices 0 to 48; a rounding
        // slip between the choice's value and the knob's position would come back as a
        // neighbouring step.
        for (int k = 0; k <= c.steps; ++k)
        {
            plugin->setParameterValue (slot.effect->getParamIndex (c.local), true, true, ParamConversion::valueOfChoice (k, c.steps + 1));
            deliver();
            // A press and a drag of no distance: the step it shows is the step it sends.
            const auto at = host->getLocalPoint (&knob, knob.getLocalBounds().getCentre());
            mouse->press (knob, at);
            mouse->drag (at);
            mouse->release (at);
            ASSERT_EQ (ParamConversion::choiceIndex (p.value.load(), c.steps + 1), k) << c.typeID << "/" << c.local;
        }

        const auto centre = host->getLocalPoint (&knob, knob.getLocalBounds().getCentre());
        // The double click arrives between press and release, so the release must leave the
        // default in place. The test calls no deliver() afterwards: the knob has to show the
        // default by itself.
        mouse->press (knob, centre);
        knob.mouseDoubleClick (guitest::eventAt (knob, knob.getScreenBounds().getCentre(), {}, 2));
        mouse->release (centre);
        EXPECT_EQ (textOf (slot, c.local), c.defaultText) << c.typeID << "/" << c.local;
        EXPECT_EQ (knob.m_value, EffectGlutBase::knobOfStep (ParamConversion::choiceIndex (p.value.load(), c.steps + 1), c.steps));
    }
}

TEST_F (PanelTest, StepperEditsItsFortyEightStepsByPressDragAndCommandWheel)
{
    for (int type : { 123476, 123476, 123477, 123477, 123478, 123478 })
        add (type);   // enough slots above to make the column scroll
    auto& slot = add (123493);
    auto& panel = panelOf<StepperEffectGlut> (slot);
    auto& view = *host->page->bus.slotViewport;
    // The mouse positions below are in the host's coordinates, so the slot is scrolled into view
    // first. The position is read back because a viewport may limit what it was asked for.
    view.setViewPosition (0, slot.getY());
    const int viewY = view.getViewPositionY();

    using Chart = StepperEffectGlut::Chart;
    // Each chart is paired with the local index of its first step. Sixteen steps each give volume
    // 7 to 22, pan 23 to 38 and filter 39 to 54.
    const std::pair<Chart, int> charts[] = { { Chart::pan, 23 }, { Chart::volume, 7 }, { Chart::filter, 39 } };
    for (auto [which, first] : charts)
    {
        auto& chart = panel.chart (which);
        for (int i = 0; i < 16; ++i)
        {
            auto& b = chart.block (i);
            ASSERT_EQ (b.paramIndex, first + i);
            // A press in the top row gives 1.
            const auto top = host->getLocalPoint (&b, juce::Point<int> (8, 0));
            mouse->press (b, top);
            mouse->release (top);
            EXPECT_EQ (slot.effect->paramValue (first + i), 1.0f) << first + i;
            EXPECT_EQ (b.value, 1.0f);
        }

        // A drag across the chart at a quarter of the bars' height sets every block it passes.
        auto& b0 = chart.block (0);
        const int y = 6 + 51;   // 68 - 51 = 17 of 68 pixels from the bottom
        // Bars are 17 pixels wide at a pitch of 20, the first starting at x = 4, so x + 8 is the
        // middle of a bar: 12 in block 0, 312 in block 15. JUCE keeps sending drags to the
        // component that was pressed, which is why b0 is the source throughout and the chart has
        // to find the block from the position.
        for (int x = 4; x < 4 + 16 * 20; x += 20)
            chart.mouseDrag (guitest::eventAt (b0, chart.localPointToGlobal (juce::Point<int> (x + 8, y)), guitest::button));
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (slot.effect->paramValue (first + i), 17.0f / 68.0f) << first + i;
        // The gaps between the bars change nothing.
        chart.mouseDrag (guitest::eventAt (b0, chart.localPointToGlobal (juce::Point<int> (22, 6)), guitest::button));
        // x = 22 lies in the gap between the first two bars, which runs from 21 to 24. At y = 6 a
        // hit would have raised the step to 1, so an unchanged 0.25 shows that nothing was hit.
        EXPECT_FLOAT_EQ (slot.effect->paramValue (first), 17.0f / 68.0f);

        // The wheel turns a step only with the command key; the rack then stays where it is.
        // (JUCE hands the turn to the block, then to the chart as its listener.)
        auto& b = chart.block (5);
        const auto turn = [&] (juce::ModifierKeys mods)
        {
            const auto e = guitest::eventAt (b, b.getScreenBounds().getCentre(), mods);
            b.mouseWheelMove (e, guitest::wheel (0.9f));
            chart.mouseWheelMove (e, guitest::wheel (0.9f));
        };
        // On Windows and Linux JUCE's command key is Ctrl. This turn takes the step from 0.25 to
        // 0.35.
        turn (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        EXPECT_FLOAT_EQ (slot.effect->paramValue (first + 5), 17.0f / 68.0f + 0.1f);
        EXPECT_EQ (view.getViewPositionY(), viewY);
        turn ({});
        EXPECT_FLOAT_EQ (slot.effect->paramValue (first + 5), 17.0f / 68.0f + 0.1f) << "no command key: the step stays";
        EXPECT_NE (view.getViewPositionY(), viewY) << "and the rack scrolls";
        // Undoes the scroll, because the next chart's presses need the slot in view again.
        view.setViewPosition (0, viewY);

        // A double click restores the chart's default.
        b.mouseDoubleClick (guitest::eventAt (b, b.getScreenBounds().getCentre(), {}, 2));
        EXPECT_EQ (slot.effect->paramValue (first + 5), which == Chart::pan ? 0.5f : 0.0f);
    }
}

TEST_F (PanelTest, StepperShowsValuesSilentlyAndDrawsItsBarsToTheTopRow)
{
    auto& slot = add (123493);
    auto& panel = panelOf<StepperEffectGlut> (slot);
    HostLog log (*plugin, rack());

    // Values from the host move the blocks and are not sent back.
    plugin->setParameterValue (slot.effect->getParamIndex (30), true, true, 0.8f);   // pan step 8
    // The local index minus the chart's first index gives the block: 12 - 7 = 5 here, 54 - 39 = 15
    // below. Steps in these remarks count from 1, blocks from 0.
    plugin->setParameterValue (slot.effect->getParamIndex (12), true, true, 0.3f);   // volume step 6
    plugin->setParameterValue (slot.effect->getParamIndex (54), true, true, 1.0f);   // filter step 16
    // Drops whatever the three writes above logged, so the later check covers only what deliver()
    // causes.
    log.take();
    deliver();
    EXPECT_EQ (panel.chart (StepperEffectGlut::pan).block (7).value, 0.8f);
    EXPECT_EQ (panel.chart (StepperEffectGlut::volume).block (5).value, 0.3f);
    EXPECT_EQ (panel.chart (StepperEffectGlut::filter).block (15).value, 1.0f);
    EXPECT_TRUE (log.take().empty()) << "shown, not echoed";
    // The steps occupy 7 to 54, so the index on either side belongs to no block.
    EXPECT_EQ (panel.blockFor (55), nullptr);
    EXPECT_EQ (panel.blockFor (6), nullptr);

    // Bars: value 1 fills the whole block, 0 a line in the bottom row; bipolar from the middle.
    auto& vol = panel.chart (StepperEffectGlut::volume).block (0);
    // The block is 68 pixels high and y runs downward, so 0.5 gives a bar of 34 starting at y =
    // 34. At 0 one pixel remains, which keeps an empty step visible.
    vol.showValue (1.0f);
    EXPECT_EQ (vol.barArea(), juce::Rectangle<float> (0, 0, 17, 68));
    vol.showValue (0.0f);
    EXPECT_EQ (vol.barArea(), juce::Rectangle<float> (0, 67, 17, 1));
    vol.showValue (0.5f);
    EXPECT_EQ (vol.barArea(), juce::Rectangle<float> (0, 34, 17, 34));
    // Pan grows from the middle at y = 34: up to 0 for 1.0, down to 68 for 0.0, and a single pixel
    // for 0.5.
    auto& pan = panel.chart (StepperEffectGlut::pan).block (0);
    pan.showValue (0.5f);
    EXPECT_EQ (pan.barArea(), juce::Rectangle<float> (0, 34, 17, 1));
    pan.showValue (1.0f);
    EXPECT_EQ (pan.barArea(), juce::Rectangle<float> (0, 0, 17, 34));
    pan.showValue (0.0f);
    EXPECT_EQ (pan.barArea(), juce::Rectangle<float> (0, 34, 17, 34));

    // The playing step is drawn brighter.
    auto& chart = panel.chart (StepperEffectGlut::pan);
    chart.showStep (5);
    // These are the values of JUCE's brighter (0.4f), which divides each channel's distance from
    // 255 by 1.4: red 173 is 82 away, 82 / 1.4 is about 58.6, and 255 - 58.6 gives 196.
    EXPECT_EQ (chart.block (5).barColour(), juce::Colour (196, 90, 77));
    EXPECT_EQ (chart.block (4).barColour(), juce::Colour (173, 25, 7));
    // Only the pan chart was given a step, so the volume colour is brightened by hand here.
    EXPECT_EQ (panel.chart (StepperEffectGlut::volume).block (5).colour.brighter (0.4f), juce::Colour (192, 77, 196));
    chart.showStep (-1);
    EXPECT_FALSE (chart.block (5).highlighted);
}

TEST_F (PanelTest, StepperMarksThePlayingStepWithinTwoTicks)
{
    auto& slot = add (123493);
    auto& panel = panelOf<StepperEffectGlut> (slot);
    auto* stepper = dynamic_cast<EffectRack::Stepper*> (slot.effect);
    ASSERT_NE (stepper, nullptr);
    // The timer is only checked for running; below, the test calls timerCallback() itself, so the
    // result doesn't depend on the message loop.
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 20);

    stepper->prepareToRun (48000.0);
    AlignedScratchArena scratch (1 << 20);
    std::vector<float> left (960, 0.1f), right (960, 0.1f);   // 20 ms per render
    EffectRack::PlayPosition position;
    position.isPlaying = true;
    position.bpm = 120.0;
    position.timeSigNumerator = position.timeSigDenominator = 4;
    for (double ppq : { 0.3, 1.6, 2.9, 3.1 })
    {
        position.ppqPosition = ppq;
        EffectRack::RackTestHost::renderStandalone (*stepper, left.data(), right.data(), (int) left.size(), scratch, position, 16);
        // The expected step comes from the effect, so the test needn't know how a position maps to
        // a step.
        const int playing = stepper->getCurrentStep().get();
        int ticks = 0;
        // The loop watches the volume chart alone and gives up after two ticks. The checks that
        // follow cover all three charts, so one that lags behind volume fails.
        while (ticks < 2 && panel.chart (StepperEffectGlut::volume).getShownStep() != playing)
        {
            panel.timerCallback();
            ++ticks;
        }
        for (auto c : { StepperEffectGlut::pan, StepperEffectGlut::volume, StepperEffectGlut::filter })
        {
            EXPECT_EQ (panel.chart (c).getShownStep(), playing) << ppq;
            // Checking all the blocks, not just the playing one, also catches a highlight left on
            // an earlier step.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ (panel.chart (c).block (i).highlighted, i == playing);
        }
    }
}

TEST_F (PanelTest, PedalControllerBoxShowsNoControllerUntilTheRackAnswers)
{
    // This box has no parent and so no rack to ask: a refresh has to cope without an answer and
    // keep the dashes.
    PedalControllerBox alone (5);
    EXPECT_EQ (alone.getText(), "----") << "before any refresh";
    alone.refresh();
    EXPECT_EQ (alone.getText(), "----") << "nobody answers";

    auto& slot = add (123496);
    PedalControllerBox* box = nullptr;
    for (auto* c : static_cast<juce::Component&> (*slot.getPanel()).getChildren())
        if (auto* b = dynamic_cast<PedalControllerBox*> (c))
            box = b;
    ASSERT_NE (box, nullptr);
    // The box holds the plug-in-wide index, while 4 is the effect's local one. The test calls no
    // refresh() on this box, so it must have fetched its text on its own.
    EXPECT_EQ (box->controlledParameter, slot.effect->getParamIndex (4));
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (540, 10, 21, 11));
    EXPECT_EQ (box->getText(), box->getControllerText()) << "placed in the rack, it shows the plug-in's answer";
}

namespace
{
/** Whether a knob shows the frames of that strip (frame 64 compared pixel by pixel). */
bool showsStrip (BitmapKnob& knob, const char* stripName)
{
    const auto strip = ResourcesPool::load (stripName);
    if (knob.m_frameView.m_frames.size() != 128 || ! strip.isValid())
        return false;
    const auto& frame = knob.m_frameView.m_frames.getReference (64);
    // Frames are stacked from top to bottom, so frame 64 begins at row 64 * h of the strip; with h
    // = 48 that would be row 3072.
    const int h = strip.getHeight() / 128;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            if (frame.getPixelAt (x, y) != strip.getPixelAt (x, 64 * h + y))
                return false;
    return true;
}
} // namespace

TEST_F (PanelTest, WahXTypeSwitchChangesPictureAndStripsAndOnlyTheUsersChoiceIsSent)
{
    auto& slot = add (123495);
    auto& panel = panelOf<WahXEffectGlut> (slot);
    // Log entries name a parameter by its host index, not by the effect's local index 1.
    const auto typeHost = std::to_string (param (slot, 1).hostIndex);
    HostLog log (*plugin, rack());
    ASSERT_NE (panel.pedal, nullptr);
    EXPECT_EQ (panel.getType(), ParamConversion::choiceIndex (param (slot, 1).value.load(), 7)) << "the stored type, shown";
    EXPECT_EQ (panel.typeSelector().label->getText(), textOf (slot, 1));
    EXPECT_TRUE (log.take().empty()) << "opening writes nothing";

    // choose() acts as the user's pick: it changes the label, knobs and pedal picture and writes
    // the type once, between begin and end.
    panel.typeSelector().choose (3);
    EXPECT_EQ (panel.typeSelector().label->getText(), "WAX 46");
    for (auto* k : panel.typeKnobs)
        EXPECT_TRUE (showsStrip (*k, "/effect_wah_base_knob.png"));
    EXPECT_TRUE (showsStrip (*panel.pedal, "/effect_wah_46_pedal.png"));
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin " + typeHost, "value " + typeHost, "end " + typeHost }));
    EXPECT_EQ (textOf (slot, 1), "WAX 46");
    panel.typeSelector().choose (3);
    EXPECT_TRUE (log.take().empty()) << "the shown type again sends nothing";

    panel.typeSelector().choose (6);
    EXPECT_TRUE (showsStrip (*panel.typeKnobs[0], "/effect_wah_morley_knob.png"));
    EXPECT_TRUE (showsStrip (*panel.pedal, "/effect_wah_morley_pedal.png"));
    log.take();

    // A type from the host or a preset is shown, not echoed as a gesture.
    plugin->setParameterValue (slot.effect->getParamIndex (1), true, true, ParamConversion::valueOfChoice (2, 7));
    // Clears the test's own write, so anything found after deliver() would come from the panel.
    log.take();
    deliver();
    EXPECT_EQ (panel.getType(), 2);
    EXPECT_EQ (panel.typeSelector().label->getText(), "WAH 10");
    EXPECT_TRUE (showsStrip (*panel.typeKnobs[2], "/effect_wah_10_knob.png"));
    EXPECT_TRUE (log.take().empty());

    // The menu lists the seven types; Ctrl-wheel over the label steps through them.
    const auto menu = panel.typeSelector().buildMenu();
    EXPECT_EQ (menu.getNumItems(), 7);
    auto& label = *panel.typeSelector().label;
    const auto over = guitest::eventAt (label, label.getScreenBounds().getCentre(), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    // Turns add up until they reach 0.5: the first 0.25 leaves type 2, the second completes the
    // step back to type 1. A single -0.5 then steps forward again.
    panel.mouseWheelMove (over, guitest::wheel (0.25f));
    EXPECT_EQ (panel.getType(), 2);
    panel.mouseWheelMove (over, guitest::wheel (0.25f));
    EXPECT_EQ (panel.getType(), 1);
    panel.mouseWheelMove (over, guitest::wheel (-0.5f));
    EXPECT_EQ (panel.getType(), 2);
    EXPECT_EQ (textOf (slot, 1), "WAH 10");
    // With Ctrl held, the same turn would have gone on to type 3.
    panel.mouseWheelMove (guitest::eventAt (label, label.getScreenBounds().getCentre()), guitest::wheel (-0.5f));
    EXPECT_EQ (panel.getType(), 2) << "no command key: no step";

    // Other local indices reach their own controls only; the On switch is index 0 alone.
    BitmapSwitch* onSwitch = nullptr;
    for (auto& c : panel.getControls())
        if (c.row->param == 0)
            onSwitch = dynamic_cast<BitmapSwitch*> (c.component.get());
    ASSERT_NE (onSwitch, nullptr);
    auto& on = *onSwitch;
    const bool before = on.m_state;
    // Both records carry the opposite of the switch's present state, so a stray index that reached
    // it would flip it.
    panel.paramValueChanged (11, param (slot, 0).snapshotOf (before ? 0.0f : 1.0f));
    panel.paramValueChanged (-3, param (slot, 0).snapshotOf (before ? 0.0f : 1.0f));
    EXPECT_EQ (on.m_state, before);
}

TEST_F (PanelTest, WahXPedalFollowsTheWahWhileAudioRunsAndWritesNothing)
{
    auto& slot = add (123495);
    auto& panel = panelOf<WahXEffectGlut> (slot);
    auto* wah = dynamic_cast<EffectRack::WahX*> (slot.effect);
    ASSERT_NE (wah, nullptr);
    EXPECT_EQ (panel.getTimerInterval(), 33);

    // An LFO moves the wah: every tick shows where it stands.
    plugin->setParameterValue (slot.effect->getParamIndex (6), true, true, 1.0f);   // LFO depth
    plugin->setParameterValue (slot.effect->getParamIndex (5), true, true, 1.0f);   // LFO speed
    deliver();
    // Noted before rendering: the drawn pedal may move with the LFO, but this stored parameter
    // must not.
    const float pedalParam = slot.effect->paramValue (10);
    HostLog log (*plugin, rack());
    wah->prepareToRun (48000.0);
    AlignedScratchArena scratch (1 << 20);
    std::vector<float> left (1584), right (1584);   // 33 ms
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.3f * (float) std::sin ((double) i * 0.05);
    std::set<float> shown;
    for (int tick = 0; tick < 12; ++tick)
    {
        // Rendering comes before the tick, so the tick picks up the position the effect has just
        // reached. Twelve rounds of 33 ms cover about 0.4 s of the LFO.
        EffectRack::RackTestHost::renderStandalone (*wah, left.data(), right.data(), (int) left.size(), scratch, {}, 16);
        panel.timerCallback();
        EXPECT_EQ (panel.pedal->m_value, juce::jlimit (0.0f, 1.0f, wah->getWahXPedalModulationValue()));
        shown.insert (panel.pedal->m_value);
    }
    EXPECT_GT (shown.size(), 3u) << "the pedal moves with the LFO";
    EXPECT_EQ (slot.effect->paramValue (10), pedalParam);
    EXPECT_TRUE (log.take().empty()) << "following writes no parameter";

    // Held by the mouse, or for three ticks after a Ctrl-wheel turn on it, the pedal stays.
    panel.pedal->m_value = 0.123f;
    panel.mouseDown (guitest::eventAt (*panel.pedal, panel.pedal->getScreenBounds().getCentre()));
    // The 0.123 is a marker put straight into the knob. Without the mouse-down before it, this
    // tick would overwrite the marker with the wah's position.
    panel.timerCallback();
    EXPECT_EQ (panel.pedal->m_value, 0.123f);
    panel.mouseUp (guitest::eventAt (*panel.pedal, panel.pedal->getScreenBounds().getCentre()));
    // The event goes to the panel and not to the pedal itself, so it starts the hold while the
    // marker stays as it was.
    panel.mouseWheelMove (guitest::eventAt (*panel.pedal, panel.pedal->getScreenBounds().getCentre(), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)),
                          guitest::wheel (0.1f));
    // Three ticks use up the hold, about 100 ms at 33 ms each; the fourth follows the wah again.
    for (int t = 0; t < 3; ++t)
    {
        panel.timerCallback();
        EXPECT_EQ (panel.pedal->m_value, 0.123f) << t;
    }
    panel.timerCallback();
    EXPECT_EQ (panel.pedal->m_value, juce::jlimit (0.0f, 1.0f, wah->getWahXPedalModulationValue()));

    // Positions outside 0..1 are shown clamped.
    for (auto [r, expected] : { std::pair { 1.7f, 1.0f }, std::pair { -0.2f, 0.0f }, std::pair { std::nanf (""), 0.0f } })
    {
        // This panel is built from a function that gives the position, with no effect behind it.
        // The init-capture copies r because a C++17 lambda can't capture a structured binding
        // directly. NaN needs handling of its own, since juce::jlimit passes it through: both of
        // its comparisons are false.
        WahXEffectGlut alone ([r = r] { return r; }, 0);
        alone.timerCallback();
        EXPECT_EQ (alone.pedal->m_value, expected) << r;
    }
}
