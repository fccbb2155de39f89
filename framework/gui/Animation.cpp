#include "Animation.h"

namespace
{
const juce::Identifier managerProperty ("gvnAnimationManager");

juce::Component& rootOf (juce::Component& c)
{
    auto* root = &c;
    while (auto* p = root->getParentComponent())
        root = p;
    return *root;
}
} // namespace

AnimationManager* AnimationManager::findFor (juce::Component& c)
{
    return dynamic_cast<AnimationManager*> (rootOf (c).getProperties()[managerProperty].getObject());
}

AnimationManager& AnimationManager::getOrCreateFor (juce::Component& c)
{
    if (auto* existing = findFor (c))
        return *existing;

    Ptr manager (new AnimationManager());
    rootOf (c).getProperties().set (managerProperty, juce::var (manager.get()));
    return *manager; // the root's property holds the reference
}

void AnimationManager::addComponent (Component& c)
{
    if (! contains (c))
        components.add (&c);
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void AnimationManager::removeComponent (Component& c)
{
    // During a tick the entry just turns null (the safe pointer), so the loop skips nothing.
    if (! ticking)
        components.removeIf ([&c] (const auto& p) { return p.getComponent() == &c; });
}

bool AnimationManager::contains (const Component& c) const
{
    for (auto& p : components)
        if (p.getComponent() == &c)
            return true;
    return false;
}

int AnimationManager::getNumComponents() const
{
    int n = 0;
    for (auto& p : components)
        n += p != nullptr ? 1 : 0;
    return n;
}

void AnimationManager::timerCallback()
{
    Ptr keepAlive (this); // a completion callable may destroy the root that holds this manager
    const auto now = GuiClock::nowMs();
    const juce::ScopedValueSetter<bool> inTick (ticking, true);

    for (int ci = 0; ci < components.size();)
    {
        juce::Component::SafePointer<Component> comp (components.getReference (ci));

        for (int i = 0; comp != nullptr && i < comp->getNumAnimators();)
        {
            auto* a = comp->getAnimator (i);
            a->update (now);
            if (! a->isFinished())
            {
                ++i;
                continue;
            }

            a->finish (now); // may destroy the component, or add and finish animators
            if (comp == nullptr)
                break;
            const auto index = comp->indexOfAnimator (a);
            if (index >= 0)
            {
                comp->finishAnimator (a);
                i = index; // the next one moved into this place
            }
        }

        if (comp != nullptr)
            comp->repaint();

        if (comp == nullptr || comp->getNumAnimators() == 0)
            components.remove (ci);
        else
            ++ci;
    }

    if (components.isEmpty())
        stopTimer();
}
