#pragma once

#include "Component.h"
#include "Easing.h"
#include "GuiClock.h"

#include <functional>

/** Something that drives a value of a component over time. The component owns it (see
    Component::addAnimator) and keeps at most one per key. Message thread only. */
class Animator
{
public:
    virtual ~Animator() = default;

    /** Computes and applies the state at `nowMs`. */
    virtual void update (int64_t nowMs) = 0;

    /** Moves the start. */
    virtual void setStartTime (int64_t ms) = 0;

    /** Applies the end state and reports completion. */
    virtual void finish (int64_t nowMs) = 0;

    /** The animator is being removed before it finished. */
    virtual void interrupt (int64_t nowMs) = 0;

    /** Whether the end has been reached. */
    virtual bool isFinished() const = 0;

    /** The key under which the component keeps it. */
    virtual uint64_t getKey() const = 0;
};

/** Moves one value from what it held at construction to `to` over `durationMs` along an easing
    curve. Its key is the address of the value, so a second tween of the same value replaces
    the first. A duration of 0 or less jumps to the end value at the first step. */
template <typename T>
class TweenAnimator : public Animator
{
public:
    TweenAnimator (T& targetValue, T endValue, int64_t duration, Easing::Function easingFunction,
                   bool restoreValueOnInterrupt, std::function<void()> onDoneFun = [] {})
        : target (&targetValue), from (targetValue), to (endValue), easing (easingFunction),
          startMs (GuiClock::nowMs()), durationMs (duration), restoreOnInterrupt (restoreValueOnInterrupt),
          onDone (std::move (onDoneFun))
    {
    }

    void update (int64_t nowMs) override
    {
        elapsedMs = juce::jlimit ((int64_t) 0, juce::jmax ((int64_t) 0, durationMs), nowMs - startMs);
        if (durationMs <= 0)
        {
            *target = to;
            return;
        }
        const auto p = (T) easing ((double) elapsedMs, 0.0, 1.0, (double) durationMs);
        *target = (to - from) * p + from;
    }

    void setStartTime (int64_t ms) override { startMs = ms; }

    /** Writes the end value exactly, then runs the completion callable (an empty one throws
        std::bad_function_call). The callable may destroy the component that owns this tween. */
    void finish (int64_t) override
    {
        *target = to;
        auto done = std::move (onDone);
        onDone = nullptr;
        done();
    }

    void interrupt (int64_t) override
    {
        if (restoreOnInterrupt)
            *target = from;
    }

    bool isFinished() const override { return elapsedMs >= durationMs; }
    uint64_t getKey() const override { return (uint64_t) reinterpret_cast<uintptr_t> (target); }

    T* target;
    T from, to;
    Easing::Function easing;
    int64_t startMs, durationMs, elapsedMs = 0;
    bool restoreOnInterrupt;
    std::function<void()> onDone;
};

/** Steps the animators of every animating component of one component tree on one 40 ms timer,
    repaints them and drops each animator when it is done. The root of the tree holds it (in its
    properties) and nothing else; it goes with that root. Components are held by safe pointers,
    so one destroyed meanwhile (also from a completion callable during a tick) is never stepped.
    Message thread only. */
class AnimationManager : public juce::Timer,
                         public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AnimationManager>;

    AnimationManager() { components.ensureStorageAllocated (96); }
    ~AnimationManager() override { stopTimer(); }

    /** The timer interval. */
    static constexpr int intervalMs = 40;

    /** The manager of the tree `c` is in (held by its root), or null. */
    static AnimationManager* findFor (juce::Component& c);

    /** The manager of the tree `c` is in, made and stored in the root when missing. */
    static AnimationManager& getOrCreateFor (juce::Component& c);

    /** Adds a component to the list (once) and starts the timer when it is idle. */
    void addComponent (Component& c);

    /** Drops a component from the list (its destructor does this). */
    void removeComponent (Component& c);

    /** Whether the component is in the list. */
    bool contains (const Component& c) const;

    /** Number of live components in the list. */
    int getNumComponents() const;

    /** One step: every animator of every listed component, in list order, at one time. */
    void timerCallback() override;

private:
    juce::Array<juce::Component::SafePointer<Component>> components;
    bool ticking = false;
};
