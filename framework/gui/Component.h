#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Object.h"
#include "PooledHashMap.h"

#include <cstdint>

class Animator;

/** A JUCE component that is not a framework `Component` but takes part in the object tree
    anyway (the editor window, which is a juce::AudioProcessorEditor): it names its two Objects,
    and the framework components below it link to them. */
class ObjectTreeMember
{
public:
    virtual ~ObjectTreeMember() = default;

    /** The Object that calls from below bubble up to. */
    virtual Object& getTreeObject() noexcept = 0;

    /** The Object whose calls reach down to every framework component below. */
    virtual Object& getTreeBroadcastObject() noexcept = 0;
};

/** The framework's component: a juce::Component that is also an Object, owns a second Object
    (`broadcastObject`) and the animators that drive values it paints.

    Both Objects follow the component tree. A component's Object is linked under the Object of
    its nearest ancestor that takes part (a framework `Component` or an `ObjectTreeMember`;
    stock JUCE components in between are passed over), so a named call on it runs its own
    handler and then its ancestors' (calls bubble up). The ancestor's `broadcastObject` is linked
    the opposite way, under this component's, so a call on a broadcast object runs its own
    handler and then those of every framework component below, depth first, each before its
    children, children in the order they were first linked (calls reach down).

    The links are kept at every change of the parent hierarchy (adding, removing, re-parenting,
    destruction, anywhere above), through a listener the component keeps on itself, so a
    subclass that overrides `parentHierarchyChanged` cannot break them. Message thread only. */
class Component : public juce::Component,
                  public Object
{
public:
    /** Unlinked Objects, no animators. */
    Component();

    /** The same with a component name. */
    explicit Component (const juce::String& componentName);

    /** Interrupts and deletes the animators (no completion callable runs), leaves the animation
        manager of the tree it is in, then the stock teardown unlinks it from its relatives. */
    ~Component() override;

    /** The second Object: calls on it reach down to every framework component below. */
    Object broadcastObject;

    //==============================================================================
    /** Takes ownership of `animator` and drives it: an animator already kept under the same key
        is finished first (interrupted when unfinished, then deleted); the tree's animation
        manager (made on the root when missing) steps this component from now on. */
    void addAnimator (Animator* animator);

    /** Ends one of this component's animators: interrupted at the current time when unfinished,
        removed and deleted. Does nothing for an animator this component does not own. */
    void finishAnimator (Animator* animator);

    /** The animators, in the order they were added. */
    int getNumAnimators() const noexcept { return animators.size(); }
    Animator* getAnimator (int index) const noexcept { return animators[index]; }

    /** The position of an animator in the array, or -1 when this component does not own it. */
    int indexOfAnimator (Animator* animator) const noexcept { return animators.indexOf (animator); }

    /** The animator kept under `key`, or null. */
    Animator* findAnimator (uint64_t key) const { return animatorMap[key]; }

    //==============================================================================
    /** The Objects this component is linked under now (null when no ancestor takes part). */
    Object* getLinkedParentObject() const noexcept { return linkedParent.get(); }

    /** The Objects taking part for a JUCE component: a framework `Component`'s two, an
        `ObjectTreeMember`'s two, or {null, null}. */
    static std::pair<Object*, Object*> treeObjectsOf (juce::Component* c) noexcept;

private:
    struct KeyHash
    {
        int generateHash (uint64_t key, int upperLimit) const noexcept { return (int) (key % (uint64_t) upperLimit); }
    };

    struct HierarchyWatcher : juce::ComponentListener
    {
        explicit HierarchyWatcher (Component& c) : owner (c) {}
        void componentParentHierarchyChanged (juce::Component&) override { owner.relinkObjects(); }
        Component& owner;
    };

    PooledHashMap<uint64_t, Animator*, KeyHash> animatorMap;
    juce::Array<Animator*> animators;
    HierarchyWatcher watcher { *this };
    juce::WeakReference<Object> linkedParent, linkedParentBroadcast;

    void relinkObjects();
    void interruptAndDeleteAllAnimators();

    JUCE_DECLARE_NON_COPYABLE (Component)
};
