#pragma once

#include "BitmapWidgets.h"
#include "DlistNode.h"
#include "Easing.h"

#include <functional>
#include <memory>

/** Runs component transitions on one 20 ms timer. A transition never animates the component
    itself: it hides it, puts a snapshot image of it directly behind it in the same parent,
    animates the snapshot's scale about the component's centre, its rotation and its opacity,
    and at the end removes the snapshot and (unless told otherwise) shows the component again.

    Targets are held by safe pointers: a target deleted while its transition runs is never
    touched again; the transition still ends and calls its completion callable. Times come from
    GuiClock. Message thread only. */
class ComponentActionBase : private juce::Timer
{
public:
    /** The snapshot of one transition (or, for a delayed call, an entry that draws nothing). */
    class ComponentSnap : public SimpleImageComponent,
                          public DlistNode<ComponentSnap>
    {
    public:
        ComponentSnap (juce::Component& target, int durationMs, double scaleFrom, double scaleTo,
                       double rotationFrom, double rotationTo, double alphaFrom, double alphaTo,
                       Easing::Function scaleEasing, Easing::Function rotationEasing, Easing::Function alphaEasing,
                       bool wobble, std::function<void()> onDone, bool keepTarget);

        /** A delay entry: never shown, only its callable runs at the end. */
        ComponentSnap (int durationMs, std::function<void()> onDone);

        ~ComponentSnap() override;

        void paint (juce::Graphics& g) override;

        /** Whether this entry is about a component (not a delayed call). */
        bool hasTarget() const noexcept { return ! isDelay; }

        juce::Component::SafePointer<juce::Component> target;
        juce::Rectangle<int> targetBounds;
        int durationMs;
        int64_t startMs;
        double scaleFrom = 1.0, scaleTo = 1.0;
        double rotationFrom = 0.0, rotationTo = 0.0;
        double alphaFrom = 1.0, alphaTo = 1.0;
        Easing::Function scaleEasing = easeLinear, rotationEasing = easeLinear, alphaEasing = easeLinear;
        bool wobble = true;
        std::function<void()> onDone;
        bool keepTarget = false;
        bool isDelay = false;
    };

    ComponentActionBase() = default;

    /** Stops the timer and deletes every running entry without calling their callables and
        without restoring their targets. */
    ~ComponentActionBase() override;

    /** Runs `callable` once, in the first tick at or after `durationMs`. */
    void callAfter (int durationMs, std::function<void()> callable);

    /** Appends a snapshot and starts the timer when idle. */
    void start (std::unique_ptr<ComponentSnap> snap);

    /** The 20 ms step. */
    void timerCallback() override;

    /** The timer interval. */
    static constexpr int intervalMs = 20;

    /** Number of running entries, and whether the timer runs. */
    int getNumRunning() const noexcept { return running.countNodes(); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** The bounds of `bounds` scaled by `scale` about its centre, each edge to the nearest
        integer, halves to even. */
    static juce::Rectangle<int> scaledAboutCentre (juce::Rectangle<int> bounds, double scale);

private:
    DlistNode<ComponentSnap> running;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

/** The editor's transitions: one runner, handed by reference to pages and panels. Every easing
    is read once at the start. Durations are positive in all uses; 0 ends at the first tick. */
class ComponentAction
{
public:
    ComponentAction() = default;

    /** Grows the target in from `scale`, turns it from `rotation` (turns) to 0 and fades it from
        `alpha` to 1; at the end the target is made visible (its opacity set to 1 unless
        keepTarget), then onDone runs. */
    void FadeIn (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                 double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                 std::function<void()> onDone = [] {}, bool keepTarget = false);

    /** Shrinks the target away to `scale`, turns it to `rotation` and fades it to `alpha`; at
        the end the target reappears at opacity `alpha` unless keepTarget (then it stays
        hidden); then onDone runs. */
    void FadeOut (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                  double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                  std::function<void()> onDone = [] {}, bool keepTarget = false);

    /** A pulse: the scale wobbles about 1 by 0.3 times the easing's departure from a straight
        line (1 at both ends); rotation and opacity go from 0 and 1 to the given values. */
    void InPlace (juce::Component& target, int durationMs, double scale, Easing::Function scaleEasing,
                  double rotation, Easing::Function rotationEasing, double alpha, Easing::Function alphaEasing,
                  std::function<void()> onDone = [] {});

    /** Shows a still snapshot for the duration, then the target again, then onDone. */
    void Wait (juce::Component& target, int durationMs, std::function<void()> onDone = [] {});

    /** The runner (for callAfter). */
    ComponentActionBase& base() noexcept { return *runner; }

private:
    std::unique_ptr<ComponentActionBase> runner = std::make_unique<ComponentActionBase>();
};
