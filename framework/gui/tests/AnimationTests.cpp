// Easing curves, tweens and the per-tree animation manager, on a clock the test moves by hand;
// the manager's timer callback is called directly, as its 40 ms timer would.
#include "Animation.h"
#include "GuiTestSupport.h"

#include <cmath>

using namespace guitest;

namespace
{
struct EasingCase
{
    const char* name;
    Easing::Function f;
    double t, expected; // b = 0, dv = 1, d = 1
};

AnimationManager& managerOf (juce::Component& c)
{
    auto* m = AnimationManager::findFor (c);
    EXPECT_NE (m, nullptr);
    return *m;
}

struct Animation : GuiFixture
{
    ManualClock clock;

    // Steps the manager once at the clock's present time. It does not move the clock, so a test
    // advances first and ticks afterwards.
    void tick (juce::Component& c)
    {
        managerOf (c).timerCallback();
    }
};
} // namespace

TEST (Easing, ValuesAtTheEndsAndInside)
{
    // The expected values follow from the curves' formulas. The second bounce arc at 0.5 is 7.5625
    // * (0.5 - 0.5454545)^2 + 0.75 = 0.765625, and inBounce is its mirror, 1 - 0.765625 =
    // 0.234375. inBack at 0.5 is 0.25 * (2.70158 * 0.5 - 1.70158) = -0.0876975, and outBack
    // mirrors that to 1.0876975.
    const EasingCase cases[] = {
        { "linear", easeLinear, 0.5, 0.5 },
        { "outBounce first arc", easeOutBounce, 0.2, 7.5625 * 0.04 },
        { "outBounce second arc", easeOutBounce, 0.5, 0.765625 },
        { "outBounce last arc", easeOutBounce, 0.95, 7.5625 * std::pow (0.95 - 0.9545454545454546, 2) + 0.984375 },
        { "inBounce", easeInBounce, 0.5, 0.234375 },
        { "inBack dips below the start", easeInBack, 0.5, -0.0876975 },
        { "outBack overshoots the end", easeOutBack, 0.5, 1.0876975 },
        { "outElastic rings above the end", easeOutElastic, 0.5, 1.015625 },
    };
    for (auto& c : cases)
        EXPECT_NEAR (c.f (c.t, 0.0, 1.0, 1.0), c.expected, 1e-9) << c.name;

    const Easing::Function all[] = { easeLinear, easeOutElastic, easeOutBounce, easeInBounce, easeInBack, easeOutBack };
    for (auto f : all)
    {
        // The third argument is the change, not the end value: starting at 3 with a change of -2,
        // a curve must give 3 at time 0 and 3 - 2 = 1 at the full 250.
        EXPECT_NEAR (f (0.0, 3.0, -2.0, 250.0), 3.0, 1e-12);
        EXPECT_NEAR (f (250.0, 3.0, -2.0, 250.0), 1.0, 1e-12);
    }
    // The elastic curve's ends are exact, not merely close.
    EXPECT_EQ (easeOutElastic (0.0, 0.3, 0.4, 100.0), 0.3);
    EXPECT_EQ (easeOutElastic (100.0, 0.3, 0.4, 100.0), 0.3 + 0.4);
    // Thresholds are strict: just below 1/2.75 takes the first arc, at it the second.
    EXPECT_NEAR (Easing::bounce (0.36363636363636365), 7.5625 * std::pow (0.36363636363636365 - 0.5454545454545454, 2) + 0.75, 1e-15);
}

TEST_F (Animation, TweenOvershootsThenEndsExactlyAndTheManagerGoesIdle)
{
    Component root, comp;
    root.addAndMakeVisible (comp);
    float value = 1.0f;
    int done = 0;
    comp.addAnimator (new TweenAnimator<float> (value, 0.0f, 100, easeOutBack, false, [&] { ++done; }));

    auto& manager = managerOf (root);
    EXPECT_TRUE (manager.isTimerRunning());
    EXPECT_EQ (manager.getTimerInterval(), AnimationManager::intervalMs);
    EXPECT_EQ (AnimationManager::findFor (comp), &manager); // held by the root, found from below

    // The four steps reach 80 of the 100 ms, so the completion count has to stay 0. The lowest
    // value is kept because the overshoot comes midway: at 60 ms easeOutBack is about 1.099, which
    // puts the value near 1 - 1.099 = -0.099.
    float lowest = value;
    for (int step = 0; step < 4; ++step)
    {
        clock.advance (20);
        tick (root);
        lowest = std::min (lowest, value);
        EXPECT_EQ (done, 0);
    }
    EXPECT_LT (lowest, 0.0f);

    clock.advance (20); // 100 ms reached
    tick (root);
    // Compared exactly on purpose: the last step has to land on the target itself, without a
    // rounding remainder from the curve.
    EXPECT_EQ (value, 0.0f);
    EXPECT_EQ (done, 1);
    EXPECT_EQ (comp.getNumAnimators(), 0);
    // With the last animator gone the manager stops its own timer, so an idle tree costs no
    // callbacks.
    EXPECT_FALSE (manager.isTimerRunning());

    // A new animator anywhere in the tree starts the same manager again.
    comp.addAnimator (new TweenAnimator<float> (value, 1.0f, 40, easeLinear, false));
    EXPECT_TRUE (manager.isTimerRunning());
}

TEST_F (Animation, ASecondTweenOfTheSameValueReplacesTheFirst)
{
    for (bool restore : { false, true })
    {
        Component comp;
        float value = 0.0f;
        bool firstDone = false;
        // The fifth argument decides what an interrupted tween leaves behind: with true it writes
        // its start value 0 back, with false the value stays where the tween had brought it, at
        // 0.5.
        comp.addAnimator (new TweenAnimator<float> (value, 1.0f, 100, easeLinear, restore, [&] { firstDone = true; }));
        clock.advance (50);
        tick (comp);
        EXPECT_FLOAT_EQ (value, 0.5f);

        auto* second = new TweenAnimator<float> (value, 0.0f, 100, easeLinear, false);
        // The second tween is built while the first is still in place, so it reads 0.5 in both
        // rounds. Only adding it interrupts the first one, which in the restoring round puts the
        // value back to 0 while the second keeps 0.5 as its start.
        EXPECT_FLOAT_EQ (second->from, 0.5f); // read at its own construction
        comp.addAnimator (second);

        // Being replaced is not completion: the first tween's callable must not run.
        EXPECT_FALSE (firstDone);
        EXPECT_EQ (comp.getNumAnimators(), 1);
        EXPECT_EQ (comp.findAnimator (second->getKey()), second);
        EXPECT_FLOAT_EQ (value, restore ? 0.0f : 0.5f) << "restore " << restore;
    }
}

TEST_F (Animation, AStartInTheFutureHoldsTheStartValue)
{
    Component comp;
    float value = 2.0f;
    auto* tween = new TweenAnimator<float> (value, 4.0f, 100, easeLinear, false);
    // After 500 ms the elapsed time is still -500. Fed to the linear curve unchecked, that would
    // give 2 + 2 * (-500 / 100) = -8, so the start value has to be held instead.
    tween->setStartTime (ManualClock::now + 1000);
    comp.addAnimator (tween);
    clock.advance (500);
    tick (comp);
    EXPECT_EQ (value, 2.0f);
    EXPECT_FALSE (tween->isFinished());
}

TEST_F (Animation, ComponentsAreSteppedInTheOrderTheyFirstAnimated)
{
    Component root, a, b;
    root.addAndMakeVisible (a);
    root.addAndMakeVisible (b);
    std::vector<std::string> order;
    float va = 0, vb = 0, va2 = 0;
    b.addAnimator (new TweenAnimator<float> (vb, 1.0f, 40, easeLinear, false, [&] { order.push_back ("b"); }));
    a.addAnimator (new TweenAnimator<float> (va, 1.0f, 40, easeLinear, false, [&] { order.push_back ("a"); }));
    // The second tween of b joins the entry b already has. It therefore ends before a's tween,
    // although it was added after it, and three tweens count as two components.
    b.addAnimator (new TweenAnimator<float> (va2, 1.0f, 40, easeLinear, false, [&] { order.push_back ("b2"); }));
    EXPECT_EQ (managerOf (root).getNumComponents(), 2);

    clock.advance (40);
    tick (root);
    EXPECT_EQ (order, (std::vector<std::string> { "b", "b2", "a" }));
    EXPECT_EQ (managerOf (root).getNumComponents(), 0);
}

TEST_F (Animation, DestroyingAComponentInterruptsItsTweensAndLeavesTheManager)
{
    Component root;
    // Both floats live outside the inner block because the tweens refer to them and the restoring
    // one writes to its float while the component is being destroyed.
    float kept = 0.5f, restored = 0.5f;
    bool done = false;
    {
        Component doomed;
        root.addAndMakeVisible (doomed);
        doomed.addAnimator (new TweenAnimator<float> (kept, 1.0f, 100, easeLinear, false, [&] { done = true; }));
        doomed.addAnimator (new TweenAnimator<float> (restored, 1.0f, 100, easeLinear, true, [&] { done = true; }));
        clock.advance (50);
        tick (root);
        // Halfway from 0.5 to 1 is 0.75, for both tweens. After the destruction one float keeps
        // 0.75 and the other is back at 0.5, and neither callable has run.
        EXPECT_FLOAT_EQ (kept, 0.75f);
        EXPECT_TRUE (managerOf (root).contains (doomed));
    }
    EXPECT_FLOAT_EQ (kept, 0.75f);
    EXPECT_FLOAT_EQ (restored, 0.5f);
    EXPECT_FALSE (done);
    EXPECT_EQ (managerOf (root).getNumComponents(), 0);

    clock.advance (100);
    tick (root); // nothing left to step, and nothing dangling
    EXPECT_FALSE (managerOf (root).isTimerRunning());
}

TEST_F (Animation, CompletionCallablesMayDestroyComponentsOrAddTweensDuringATick)
{
    Component root;
    auto first = std::make_unique<Component>();
    auto second = std::make_unique<Component>();
    Component third;
    root.addAndMakeVisible (*first);
    root.addAndMakeVisible (*second);
    root.addAndMakeVisible (third);

    float v1 = 0, v2 = 0, v3 = 0, v3b = 0;
    bool secondStepped = false, chainedDone = false;
    // The first one's end destroys itself and the second one (still waiting in the list).
    first->addAnimator (new TweenAnimator<float> (v1, 1.0f, 20, easeLinear, false, [&] { first.reset(); second.reset(); }));
    second->addAnimator (new TweenAnimator<float> (v2, 1.0f, 20, easeLinear, false, [&] { secondStepped = true; }));
    // The third one's end chains another tween on itself.
    third.addAnimator (new TweenAnimator<float> (v3, 1.0f, 20, easeLinear, false, [&]
                       { third.addAnimator (new TweenAnimator<float> (v3b, 1.0f, 20, easeLinear, false, [&] { chainedDone = true; })); }));

    clock.advance (20);
    // All three tweens are due in this one tick. The first one's callable removes two components
    // while the manager is going through its list, so the second is never stepped, yet the third
    // must still be reached.
    tick (root);
    EXPECT_EQ (first, nullptr);
    EXPECT_FALSE (secondStepped);
    EXPECT_EQ (v3, 1.0f);
    // The chained tween starts at the clock's present time, so it has run for 0 of its 20 ms when
    // this tick ends and is left for the next one.
    EXPECT_EQ (third.getNumAnimators(), 1);

    clock.advance (20);
    tick (root);
    EXPECT_TRUE (chainedDone);
    EXPECT_FALSE (managerOf (root).isTimerRunning());
}

TEST_F (Animation, ZeroDurationJumpsToTheEndAndAnEmptyCallableThrows)
{
    Component comp;
    float v = 0.0f;
    // The clock is not advanced here: a tween of no duration ends in its first tick. Its elapsed
    // time over its duration would be 0 / 0, so the exact 3 can't come from that fraction.
    comp.addAnimator (new TweenAnimator<float> (v, 3.0f, 0, easeOutBack, false));
    tick (comp);
    EXPECT_EQ (v, 3.0f);

    // Passing nullptr makes an empty std::function, which throws when called. Leaving the argument
    // out, as the tween above does, completes without throwing.
    comp.addAnimator (new TweenAnimator<float> (v, 1.0f, 10, easeLinear, false, nullptr));
    clock.advance (10);
    EXPECT_THROW (tick (comp), std::bad_function_call);
}
