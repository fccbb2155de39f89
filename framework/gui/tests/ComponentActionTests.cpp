// Component transitions: the snapshot stands in for the hidden target, its bounds follow the
// scale about the target's centre, ends apply in order, delayed calls run on time, and nothing
// touches a target that was deleted meanwhile. The runner's timer callback is called directly.
#include "ComponentAction.h"
#include "GuiTestSupport.h"

using namespace guitest;

namespace
{
// A target in one solid colour, so that a single pixel shows whether the snapshot really holds its
// picture.
struct Painted : Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
};

struct Transitions : GuiFixture
{
    ManualClock clock;
    ComponentAction action;
    Component parent;
    Painted target;

    Transitions()
    {
        parent.setBounds (0, 0, 300, 200);
        target.setBounds (10, 20, 100, 60);
        parent.addAndMakeVisible (target);
    }

    // Moves the clock one timer interval at a time and ticks after each move. Time passes in whole
    // intervals, so an `ms` that is no multiple is rounded up.
    void runFor (int ms)
    {
        for (int t = 0; t < ms; t += ComponentActionBase::intervalMs)
        {
            clock.advance (ComponentActionBase::intervalMs);
            action.base().timerCallback();
        }
    }

    // Finds the first snapshot among the direct children; null when there is none, which is how
    // the tests see that a transition has cleaned up.
    ComponentActionBase::ComponentSnap* snapIn (juce::Component& p)
    {
        for (auto* c : p.getChildren())
            if (auto* s = dynamic_cast<ComponentActionBase::ComponentSnap*> (c))
                return s;
        return nullptr;
    }
};
} // namespace

TEST_F (Transitions, FadeOutHidesTheTargetBehindASnapshotAndRestoresItAtTheEnd)
{
    for (bool keepTarget : { false, true })
    {
        // The first round leaves the target at opacity 0.8, so both properties are reset before
        // the second.
        target.setVisible (true);
        target.setAlpha (1.0f);
        int done = 0;
        action.FadeOut (target, 70, 0.7, easeLinear, -0.005, easeLinear, 0.8, easeLinear, [&] { ++done; }, keepTarget);

        EXPECT_FALSE (target.isVisible());
        auto* snap = snapIn (parent);
        ASSERT_NE (snap, nullptr);
        EXPECT_EQ (parent.getIndexOfChildComponent (snap), parent.getIndexOfChildComponent (&target) - 1); // directly behind
        EXPECT_EQ (snap->getBounds(), target.getBounds());
        bool self = true, children = true;
        snap->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        EXPECT_EQ (snap->m_image.getWidth(), 100);
        EXPECT_EQ (snap->m_image.getPixelAt (50, 30), juce::Colours::orange);

        // At 60 of 70 ms the linear scale on its way from 1 to 0.7 is 1 - 0.3 * 60 / 70, about
        // 0.743, so the snapshot is some 74 pixels wide and the end is still to come.
        runFor (60);
        EXPECT_EQ (done, 0);
        EXPECT_FALSE (target.isVisible());
        EXPECT_LT (snap->getWidth(), 100);

        // The 70 ms fall between two ticks, so the transition ends in the tick at 80 ms.
        runFor (20);
        EXPECT_EQ (done, 1);
        EXPECT_EQ (snapIn (parent), nullptr);
        // With `keepTarget` the target stays hidden after the end; otherwise it is shown again
        // with the final opacity of 0.8.
        EXPECT_EQ (target.isVisible(), ! keepTarget) << keepTarget;
        if (! keepTarget)
        {
            // A component stores its opacity in 8 bits, so it reads back only to within one step
            // of 1/255.
            EXPECT_NEAR (target.getAlpha(), 0.8f, 1.0f / 255);
        }
        EXPECT_FALSE (action.base().isRunning());
    }
}

TEST_F (Transitions, FadeInShowsTheTargetEvenWhenKeepingItsOpacity)
{
    target.setAlpha (0.3f);
    action.FadeIn (target, 100, 0.7, easeOutBack, -0.08, easeLinear, 0.8, easeLinear, [] {}, true);
    // The snapshot starts at 0.7 of the target's size about the same centre (60, 50): 100 x 60
    // becomes 70 x 42, with its corner at (25, 29).
    EXPECT_EQ (snapIn (parent)->getBounds(), ComponentActionBase::scaledAboutCentre (target.getBounds(), 0.7));
    runFor (100);
    EXPECT_TRUE (target.isVisible());
    // The last argument keeps the target's own 0.3, so the 0.8 given for the end is not applied to
    // it.
    EXPECT_NEAR (target.getAlpha(), 0.3f, 1.0f / 255);
}

TEST_F (Transitions, InPlaceWobblesAboutTheTargetsOwnSizeRoundingHalvesToEven)
{
    juce::Rectangle<int> lastFrame;
    // The bounds are taken inside the completion callable because the snapshot is removed once the
    // transition is over and could not be asked after `runFor`.
    action.InPlace (target, 100, 0.7, easeOutBack, 0.005, easeLinear, 1.0, easeLinear,
                    [&] { lastFrame = snapIn (parent)->getBounds(); }); // the snapshot is still there
    auto* snap = snapIn (parent);
    runFor (40);
    clock.advance (10); // 50 ms: easeOutBack is 0.6736907, the line 0.85, so the scale is 0.947092
    action.base().timerCallback();
    // The size is rounded first, 94.7 to 95 and 56.8 to 57, and the corner then follows from the
    // centre (60, 50): 60 - 47.5 = 12.5 and 50 - 28.5 = 21.5. Rounding these halves up instead of
    // to even would give 13 for x.
    EXPECT_EQ (snap->getBounds(), juce::Rectangle<int> (12, 22, 95, 57)); // 12.5 -> 12, 21.5 -> 22
    EXPECT_NEAR (snap->m_rotation, 0.0025, 1e-12);

    // The extra 10 ms moved the ticks off the round times: they now fall at 70, 90 and 110 ms, and
    // the last of them ends the transition.
    runFor (60);
    EXPECT_EQ (lastFrame, target.getBounds()); // the wobble is 1 again at the end
    EXPECT_TRUE (target.isVisible());
    EXPECT_EQ (snapIn (parent), nullptr);
}

TEST_F (Transitions, EqualTransitionsEndInOneTickInStartOrderAndAnEndMayStartAnother)
{
    std::vector<std::string> order;
    action.Wait (target, 60, [&] { order.push_back ("first"); });
    action.FadeOut (target, 60, 0.5, easeLinear, 0, easeLinear, 0.5, easeLinear, [&]
    {
        order.push_back ("second");
        // The callable adds to the running transitions while the tick is still going through them.
        // A wait of 0 ms is already due then, so it ends in this tick and leaves nothing running.
        action.Wait (target, 0, [&] { order.push_back ("chained"); }); // stepped in the same tick
    });
    runFor (60);
    EXPECT_EQ (order, (std::vector<std::string> { "first", "second", "chained" }));
    EXPECT_EQ (action.base().getNumRunning(), 0);
}

TEST_F (Transitions, DelayedCallsRunInTheirFirstTickAtOrAfterTheirTime)
{
    std::vector<std::pair<int, int64_t>> calls;
    // A copy of the time, since `ManualClock::now` itself moves on with every step.
    const auto start = ManualClock::now;
    // Started out of time order, so the recorded order shows that the calls follow their due times
    // and not the order in which they were requested.
    for (int d : { 253, 113, 183 })
        action.base().callAfter (d, [&, d] { calls.push_back ({ d, ManualClock::now - start }); });
    EXPECT_EQ (parent.getNumChildComponents(), 1); // nothing drawn for delays
    runFor (300);
    ASSERT_EQ (calls.size(), 3u);
    // The ticks come every 20 ms, so 113 waits for 120, 183 for 200 and 253 for 260: a call may be
    // late by less than one interval but never early.
    EXPECT_EQ (calls[0], (std::pair<int, int64_t> { 113, 120 }));
    EXPECT_EQ (calls[1], (std::pair<int, int64_t> { 183, 200 }));
    EXPECT_EQ (calls[2], (std::pair<int, int64_t> { 253, 260 }));
}

TEST_F (Transitions, ADeletedTargetIsNeverTouchedAndTheTransitionStillEnds)
{
    // The rounds cover fading in, fading out and the change in place, because each one treats its
    // target differently at the end.
    for (int kind = 0; kind < 3; ++kind)
    {
        auto doomed = std::make_unique<Painted>();
        doomed->setBounds (0, 0, 40, 40);
        parent.addAndMakeVisible (*doomed);
        int done = 0;
        if (kind == 0)
            action.FadeIn (*doomed, 100, 0.7, easeOutBack, -0.08, easeLinear, 0.8, easeLinear, [&] { ++done; });
        else if (kind == 1)
            action.FadeOut (*doomed, 100, 0.7, easeLinear, 0, easeLinear, 0.8, easeLinear, [&] { ++done; }, false);
        else
            action.InPlace (*doomed, 100, 0.7, easeOutBounce, 0, easeLinear, 1, easeLinear, [&] { ++done; });
        runFor (40);
        // The target goes 40 ms into a 100 ms transition. The 80 ms that follow reach 120, past
        // the end, where the callable must still run exactly once.
        doomed.reset();
        runFor (80);
        EXPECT_EQ (done, 1) << kind;
        EXPECT_FALSE (action.base().isRunning());
        // The one child left is the fixture's `target`: the snapshot was removed although the
        // component it stood for no longer exists.
        EXPECT_EQ (parent.getNumChildComponents(), 1);
    }
}

TEST_F (Transitions, ATargetOutsideAnyParentIsAnimatedUnseenAndDestroyingTheRunnerCallsNothing)
{
    Painted loose;
    loose.setBounds (0, 0, 30, 30);
    bool done = false;
    // Without a parent there is nowhere to put a snapshot, but the target must still come out
    // visible and with its final opacity.
    action.FadeOut (loose, 40, 0.5, easeLinear, 0, easeLinear, 0.4, easeLinear, [&] { done = true; });
    runFor (40);
    EXPECT_TRUE (done);
    EXPECT_TRUE (loose.isVisible());
    EXPECT_NEAR (loose.getAlpha(), 0.4f, 1.0f / 255);

    bool called = false;
    {
        ComponentAction shortLived;
        shortLived.FadeOut (target, 100, 0.5, easeLinear, 0, easeLinear, 0.5, easeLinear, [&] { called = true; });
        shortLived.base().callAfter (10, [&] { called = true; });
        // The two children are the target and its snapshot; the delayed call adds none.
        EXPECT_EQ (parent.getNumChildComponents(), 2);
    }
    EXPECT_FALSE (called);
    EXPECT_EQ (parent.getNumChildComponents(), 1); // the snapshot left with its runner
    EXPECT_FALSE (target.isVisible());             // and the target was not restored
}
