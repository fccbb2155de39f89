/*
 * Keeps a component's two Objects linked in step with the JUCE component tree, and owns the
 * animators attached to it. A listener the component registers on itself relinks the Objects at
 * each hierarchy change, while weak references remember the current links so they can be undone.
 * Animators sit in an owning array and in a non-owning map by key, and the two must change
 * together. Adding an animator also registers the component with the animation manager of its
 * tree.
 */
#include "Component.h"
#include "Animation.h"

Component::Component() : Component (juce::String()) {}

Component::Component (const juce::String& componentName)
    : juce::Component (componentName)
{
    addComponentListener (&watcher);
}

Component::~Component()
{
    // The watcher is a member and is destroyed before the juce::Component base, whose teardown can
    // still notify listeners, so it must be removed here.
    removeComponentListener (&watcher);
    interruptAndDeleteAllAnimators();

    if (auto* manager = AnimationManager::findFor (*this))
        manager->removeComponent (*this);

    // Unlink now, while both Objects still exist; the stock teardown that follows removes the
    // children, and each relinks to whatever lies above it then.
    if (auto* p = linkedParent.get())
        Object::unlinkFromParent (this, p);
    // The arguments are reversed compared with the call above because broadcast links run upside
    // down: the ancestor's broadcast object is the child of this one.
    if (auto* pb = linkedParentBroadcast.get())
        Object::unlinkFromParent (pb, &broadcastObject);
}

void Component::interruptAndDeleteAllAnimators()
{
    const auto now = GuiClock::nowMs();
    // Each animator leaves the array before it is interrupted and is deleted at the end of its
    // pass. The map holds the same pointers without owning them, so it is only cleared.
    while (! animators.isEmpty())
    {
        std::unique_ptr<Animator> a (animators.removeAndReturn (0));
        if (! a->isFinished())
            a->interrupt (now);
    }
    animatorMap.clear();
}

// Returns both Objects or neither, so callers may test the first alone. A null component gives two
// nulls.
std::pair<Object*, Object*> Component::treeObjectsOf (juce::Component* c) noexcept
{
    if (auto* ours = dynamic_cast<Component*> (c))
        return { ours, &ours->broadcastObject };
    if (auto* member = dynamic_cast<ObjectTreeMember*> (c))
        return { &member->getTreeObject(), &member->getTreeBroadcastObject() };
    return { nullptr, nullptr };
}

void Component::relinkObjects()
{
    std::pair<Object*, Object*> above { nullptr, nullptr };
    for (auto* p = getParentComponent(); p != nullptr && above.first == nullptr; p = p->getParentComponent())
        above = treeObjectsOf (p);

    if (above.first == linkedParent.get() && above.second == linkedParentBroadcast.get())
        return; // same place in the object tree: nothing to redo, nothing marked dirty

    // A weak reference reads null once the old ancestor is destroyed, and then there is nothing to
    // unlink. Old links go before new ones are stored, since the stored references are the only
    // record of them.
    if (auto* oldParent = linkedParent.get())
        Object::unlinkFromParent (this, oldParent);
    if (auto* oldBroadcast = linkedParentBroadcast.get())
        Object::unlinkFromParent (oldBroadcast, &broadcastObject);

    linkedParent = above.first;
    linkedParentBroadcast = above.second;

    if (above.first != nullptr)
    {
        Object::linkToParent (this, above.first);
        Object::linkToParent (above.second, &broadcastObject);
    }
}

// The animator must not already be kept here, because the step that finishes the one under the
// same key would delete it.
void Component::addAnimator (Animator* animator)
{
    jassert (animator != nullptr);
    std::unique_ptr<Animator> owned (animator);
    const auto key = animator->getKey();

    if (auto* running = animatorMap[key])
        finishAnimator (running);

    // Room in the array is reserved before the map is changed, so the later add has no need to
    // allocate and cannot leave the key without its owner.
    animators.ensureStorageAllocated (animators.size() + 1);
    animatorMap.set (key, animator);
    animators.add (owned.release());

    AnimationManager::getOrCreateFor (*this).addComponent (*this);
}

void Component::finishAnimator (Animator* animator)
{
    // The pointer is only compared, not followed, until it is found in the array.
    const auto index = animators.indexOf (animator);
    if (index < 0)
        return;

    if (! animator->isFinished())
        animator->interrupt (GuiClock::nowMs());

    const auto key = animator->getKey();
    // The key is dropped only while it still refers to this animator, so another one kept under it
    // stays findable.
    if (animatorMap[key] == animator)
        animatorMap.remove (key);
    animators.remove (index);
    delete animator;
}
