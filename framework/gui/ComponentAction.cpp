/*
 * Runs transitions by animating snapshots in place of the real components. Each request hides its
 * target, builds a snapshot entry with start and end values, and appends it to the runner's list,
 * which owns it and starts the shared timer when idle. Every tick works out the elapsed time of
 * each entry, updates the snapshot, and on completion restores the target, unlinks the entry, runs
 * its callable and deletes it. Delayed calls use the same list with entries that draw nothing. A
 * callable may start new transitions or destroy the runner, and the order of the completion steps
 * allows for both.
 */
#include "ComponentAction.h"
#include "GuiClock.h"

#include <cmath>

// The position is worked out from the rounded size, which keeps the centre within rounding of the
// original. Bounds (10, 10, 100, 50) at scale 0.5 give size 50 x 25 and position 35, 22.5, where
// the half goes to the even 22.
juce::Rectangle<int> ComponentActionBase::scaledAboutCentre (juce::Rectangle<int> b, double scale)
{
    const double width = std::nearbyint (scale * b.getWidth());
    const double height = std::nearbyint (scale * b.getHeight());
    const double x = std::nearbyint (b.getX() + b.getWidth() * 0.5 - width * 0.5);
    const double y = std::nearbyint (b.getY() + b.getHeight() * 0.5 - height * 0.5);
    return { (int) x, (int) y, (int) width, (int) height };
}

//==============================================================================
ComponentActionBase::ComponentSnap::ComponentSnap (juce::Component& t, int duration, double sFrom, double sTo,
                                                   double rFrom, double rTo, double aFrom, double aTo,
                                                   Easing::Function sEase, Easing::Function rEase, Easing::Function aEase,
                                                   bool wob, std::function<void()> done, bool keep)
    : SimpleImageComponent (t.createComponentSnapshot (t.getLocalBounds(), false,
                                                       juce::Desktop::getInstance().getGlobalScaleFactor())),
      target (&t), targetBounds (t.getBounds()), durationMs (duration), startMs (GuiClock::nowMs()),
      scaleFrom (sFrom), scaleTo (sTo), rotationFrom (rFrom), rotationTo (rTo), alphaFrom (aFrom), alphaTo (aTo),
      scaleEasing (sEase), rotationEasing (rEase), alphaEasing (aEase), wobble (wob), onDone (std::move (done)),
      keepTarget (keep)
{
    setAlpha ((float) alphaFrom);
    setWantsKeyboardFocus (false);
    // Clicks pass through the snapshot to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    // Opacity and bounds take their start values before the snapshot is shown, so it does not
    // appear at full size until the first tick.
    setBounds (scaledAboutCentre (targetBounds, scaleFrom));
    // The target's bounds do not include its transform, so the snapshot needs the same one to
    // cover the same place.
    setTransform (t.getTransform());

    if (auto* parent = t.getParentComponent())
    {
        setVisible (true);
        // The parent does not take ownership; the snapshot is deleted by the runner and leaves the
        // parent in its own teardown.
        parent->addChildComponent (this);
    }
    else if (auto* peer = t.getPeer(); peer != nullptr && t.isOnDesktop())
    {
        // A target that is itself a desktop window has no parent to hold the snapshot, so the
        // snapshot gets its own window with the same style, but without key presses.
        addToDesktop (peer->getStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    setVisible (true);
    // Ordering behind the target only makes sense among siblings or desktop windows. With neither,
    // the snapshot is never on screen, but its timing and callable still run.
    if (getParentComponent() != nullptr || isOnDesktop())
        toBehind (&t);
}

// `isDelay` marks the entry explicitly, because an empty `target` could also mean a target deleted
// during its transition.
ComponentActionBase::ComponentSnap::ComponentSnap (int duration, std::function<void()> done)
    : SimpleImageComponent (juce::Image()), durationMs (duration), startMs (GuiClock::nowMs()),
      onDone (std::move (done)), isDelay (true)
{
}

ComponentActionBase::ComponentSnap::~ComponentSnap()
{
    // Leaves the runner's list (the DlistNode base) and its parent or the desktop (the stock
    // teardown); the image goes with the members.
    unlink();
}

void ComponentActionBase::ComponentSnap::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    // The snapshot is redrawn on each tick, so cheaper resampling is used; the saved state
    // restores the context's quality afterwards.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    SimpleImageComponent::paint (g);
}

//==============================================================================
ComponentActionBase::~ComponentActionBase()
{
    *alive = false;
    stopTimer();
    // Deleting an entry unlinks it in its destructor, so the list shrinks until only its head is
    // left.
    while (! running.isEmpty())
        delete running.getNext()->object();
}

// From here the list owns the entry. Its `onDone` must hold a callable, since it is invoked
// without a test.
void ComponentActionBase::start (std::unique_ptr<ComponentSnap> snap)
{
    running.append (*snap.release());
    // Restarting a running timer would reset its countdown and delay the entries already waiting
    // for the next tick.
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void ComponentActionBase::callAfter (int durationMs, std::function<void()> callable)
{
    start (std::make_unique<ComponentSnap> (durationMs, std::move (callable)));
}

void ComponentActionBase::timerCallback()
{
    const auto now = GuiClock::nowMs();
    const auto stillAlive = alive; // an end callable may destroy this runner

    for (auto* node = running.getNext(); node != &running;)
    {
        auto& snap = *node->object();
        const int duration = snap.durationMs;
        // Clamping makes a late tick land exactly on the end: 340 ms into a 300 ms transition
        // counts as 300. A zero or negative duration gives 0 and completes at once.
        const int elapsed = juce::jlimit (0, juce::jmax (0, duration), (int) (now - snap.startMs));

        auto* target = snap.target.getComponent();
        // Zero durations skip the easing, which would otherwise be handed a length of 0. The
        // target pointer is not tested, since the snapshot can play on without its target.
        if (snap.hasTarget() && duration > 0)
        {
            const double t = elapsed, d = duration;
            snap.m_rotation = snap.rotationEasing (t, snap.rotationFrom, snap.rotationTo - snap.rotationFrom, d);

            double scale = snap.scaleEasing (t, snap.scaleFrom, snap.scaleTo - snap.scaleFrom, d);
            if (snap.wobble)
            {
                // Only the easing's distance from a straight line is kept. Going from 1 to 1.2,
                // the line is at 1.1 halfway; an easing value of 1.15 there gives 0.05 x 0.3 + 1 =
                // 1.015.
                const double linear = snap.scaleFrom + (snap.scaleTo - snap.scaleFrom) / d * t;
                scale = ((scale - linear) + 1.0 - 1.0) * 0.3 + 1.0;
            }
            // Bounds are always derived from those recorded at the start, so rounding does not
            // build up over the ticks, and a target moved meanwhile is not followed.
            snap.setBounds (scaledAboutCentre (snap.targetBounds, scale));
            snap.setAlpha ((float) snap.alphaEasing (t, snap.alphaFrom, snap.alphaTo - snap.alphaFrom, d));
            // `m_rotation` is a plain field, so a tick that changes only the rotation needs this
            // call to be drawn.
            snap.repaint();
        }

        if (elapsed < duration)
        {
            node = node->getNext();
            continue;
        }

        if (snap.hasTarget())
        {
            if (target != nullptr && ! snap.keepTarget)
            {
                // The target takes over the final opacity, so after a fade to 0 it is visible to
                // JUCE but drawn fully transparent.
                target->setAlpha ((float) snap.alphaTo);
                target->setVisible (true);
            }
            snap.setVisible (false);
        }

        // Out of the list before the callable runs (so a runner it destroys does not delete it
        // too), deleted after it returns.
        auto* before = node->getPrev();
        std::unique_ptr<ComponentSnap> finished (&snap);
        finished->unlink();
        auto done = std::move (finished->onDone);
        done();
        finished.reset();

        // When the callable destroyed the runner, its members are gone; only the local copy of the
        // flag may still be read.
        if (! *stillAlive)
            return;
        node = before->getNext(); // read after the callable, so what it started is seen too
    }

    // Checked after the loop, so entries started by a callable keep the timer running.
    if (running.isEmpty())
        stopTimer();
}

//==============================================================================
namespace
{
// Wraps a completion callable so that the target is shown first, if it still exists. The safe
// pointer lets the wrapper outlive the target, and `onDone` runs either way.
std::function<void()> showThen (juce::Component& target, std::function<void()> onDone)
{
    juce::Component::SafePointer<juce::Component> safe (&target);
    return [safe, onDone = std::move (onDone)]
    {
        if (auto* t = safe.getComponent())
            t->setVisible (true);
        onDone();
    };
}
} // namespace

void ComponentAction::FadeIn (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                              double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                              std::function<void()> onDone, bool keepTarget)
{
    target.setVisible (false);
    // The timer step leaves a `keepTarget` target alone, so this wrapper is what makes it visible;
    // its own opacity then stays as it was.
    auto end = showThen (target, std::move (onDone));
    runner->start (std::make_unique<ComponentActionBase::ComponentSnap> (
        target, durationMs, scale, 1.0, rotation, 0.0, alpha, 1.0, scaleEasing, rotationEasing, alphaEasing,
        false, std::move (end), keepTarget));
}

void ComponentAction::FadeOut (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                               double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                               std::function<void()> onDone, bool keepTarget)
{
    target.setVisible (false);
    // Start and end values are swapped compared with FadeIn, and `onDone` is passed unwrapped, so
    // nothing here shows a target kept with `keepTarget`.
    runner->start (std::make_unique<ComponentActionBase::ComponentSnap> (
        target, durationMs, 1.0, scale, 0.0, rotation, 1.0, alpha, scaleEasing, rotationEasing, alphaEasing,
        false, std::move (onDone), keepTarget));
}

void ComponentAction::InPlace (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                               double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                               std::function<void()> onDone)
{
    target.setVisible (false);
    // Because the wobble flag is set, `scale` shapes the pulse but is not the size reached; a
    // linear easing gives no pulse at all.
    runner->start (std::make_unique<ComponentActionBase::ComponentSnap> (
        target, durationMs, 1.0, scale, 0.0, rotation, 1.0, alpha, scaleEasing, rotationEasing, alphaEasing,
        true, std::move (onDone), false));
}

void ComponentAction::Wait (juce::Component& target, int durationMs, std::function<void()> onDone)
{
    target.setVisible (false);
    // Start and end values are equal, so the snapshot stands still, and the target returns at
    // opacity 1 whatever it had before.
    runner->start (std::make_unique<ComponentActionBase::ComponentSnap> (
        target, durationMs, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, easeLinear, easeLinear, easeLinear,
        true, std::move (onDone), false));
}
