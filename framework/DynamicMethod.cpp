#include "DynamicMethod.h"

namespace
{
void doNothing (helper::DynamicMethodParamStack&) {}

/** The links of one method as they stood before its handler ran. Most methods have one link
    (one parent), so a few live on the stack and only longer lists go to the heap. */
class LinkSnapshot
{
public:
    explicit LinkSnapshot (const juce::Array<juce::WeakReference<DynamicMethod>>& links)
        : count (links.size())
    {
        if (count <= numInline)
        {
            for (int i = 0; i < count; ++i)
                inlineLinks[i] = links.getReference (i);
        }
        else
        {
            heapLinks = links;
        }
    }

    int size() const noexcept { return count; }

    DynamicMethod* get (int index) const noexcept
    {
        return count <= numInline ? inlineLinks[index].get() : heapLinks.getReference (index).get();
    }

private:
    static constexpr int numInline = 4;
    juce::WeakReference<DynamicMethod> inlineLinks[numInline];
    juce::Array<juce::WeakReference<DynamicMethod>> heapLinks;
    int count;
};
} // namespace

DynamicMethod::DynamicMethod() : functor (doNothing) {}

DynamicMethod::DynamicMethod (const DynamicMethod& other) : functor (other.functor), links (other.links) {}

DynamicMethod& DynamicMethod::operator= (const DynamicMethod& other)
{
    functor = other.functor;
    links = other.links;
    return *this;
}

DynamicMethod::~DynamicMethod()
{
    masterReference.clear();
}

void DynamicMethod::invoke (helper::DynamicMethodParamStack& params) const
{
    if (! functor)
        throw std::bad_function_call();

    // The handler may destroy this method's Object, an ancestor, or rebind itself, and it may
    // trigger a refresh pass that rewrites `links`. So take what the walk needs first: the links
    // as weak references (they read null once their method is gone) and a copy of the handler
    // that stays alive while it runs. After the handler starts, `this` is not touched again.
    const LinkSnapshot snapshot (links);
    const Functor running (functor);

    running (params);

    for (int i = 0; i < snapshot.size(); ++i)
        if (auto* method = snapshot.get (i))
            method->invoke (params);
}

void DynamicMethod::clearRawFunctor()
{
    functor = doNothing;
}
