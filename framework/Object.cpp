/*
 * Dispatches calls by name through a graph of Objects, keeping for each method direct links to the
 * same-named methods of the parents. Changing the graph or destroying an Object only sets dirty
 * flags downwards; the next call climbs upwards, rebuilds the links of dirty Objects and then
 * invokes the entry found in the called Object's own table. A name without an entry goes to a
 * replaceable reporter. Parents and children are held as weak references, so dead ones are dropped
 * or skipped when the arrays are walked.
 */
#include "Object.h"

#include "UnansweredCalls.h"

#include <atomic>
#include <cstdio>

namespace
{
void dropDeadReferences (juce::Array<juce::WeakReference<Object>>& refs)
{
    refs.removeIf ([] (const juce::WeakReference<Object>& r) { return r.get() == nullptr; });
}

bool containsObject (const juce::Array<juce::WeakReference<Object>>& refs, const Object* o)
{
    for (auto& r : refs)
        if (r.get() == o)
            return true;

    return false;
}

void removeObject (juce::Array<juce::WeakReference<Object>>& refs, const Object* o)
{
    refs.removeIf ([o] (const juce::WeakReference<Object>& r) { return r.get() == o; });
}

juce::Array<Object*> liveObjects (const juce::Array<juce::WeakReference<Object>>& refs)
{
    juce::Array<Object*> result;

    for (auto& r : refs)
        if (auto* o = r.get())
            result.add (o);

    return result;
}
} // namespace

Object::Object()
{
    MethodTable::ensureEntryPoolExists();
}

Object::~Object()
{
    // Links held by others must read this Object as gone before anything else happens.
    masterReference.clear();
    // Needs the children array still filled: through it the descendants learn that links leading
    // to this table have to be rebuilt.
    markDirty();
    parents.clear();
    children.clear();
    // The table then goes with its entries; each DynamicMethod clears its own master first.
}

DynamicMethod::Functor& Object::getRawFunctor (const juce::Identifier& name)
{
    return methods.getOrCreate (name).functor;
}

namespace
{
void warnOfUnansweredCall (const juce::Identifier& name)
{
    std::fprintf (stderr, "warning: the named call \"%s\" reached no handler\n", name.toString().toRawUTF8());
    std::fflush (stderr);
}

// A static inside the function is initialised on first use, so a call made while other statics are
// still being constructed finds it ready.
std::atomic<UnansweredCalls::Reporter>& installedReporter() noexcept
{
#if JUCE_DEBUG
    static std::atomic<UnansweredCalls::Reporter> reporter { &warnOfUnansweredCall };
#else
    static std::atomic<UnansweredCalls::Reporter> reporter { nullptr };
    juce::ignoreUnused (&warnOfUnansweredCall);
#endif
    return reporter;
}
} // namespace

UnansweredCalls::Reporter UnansweredCalls::setReporter (Reporter reporter) noexcept
{
    return installedReporter().exchange (reporter);
}

void UnansweredCalls::report (const juce::Identifier& name)
{
    // Loaded once into a local, so a reporter exchanged for null between the test and the call
    // cannot make this call go through null.
    if (auto reporter = installedReporter().load (std::memory_order_relaxed))
        reporter (name);
}

void Object::callDynamicMethod (const juce::Identifier& name, helper::DynamicMethodParamStack& params)
{
    // Must come before the lookup: a name that only an ancestor registered gets its entry in this
    // table during the refresh.
    refreshLinks();

    if (auto* method = methods.find (name))
        method->invoke (params); // may destroy this Object: nothing below may touch it
    else
        UnansweredCalls::report (name);
}


void Object::linkToParent (Object* child, Object* parent)
{
    jassert (child != nullptr && parent != nullptr);

    if (child == nullptr || parent == nullptr)
        return;

    // Calls and refresh passes follow parents without cycle detection, so a link that would
    // make the child its own ancestor is refused here.
    if (parent->isSelfOrAncestor (child))
    {
        // Also reached when child and parent are the same Object, since isSelfOrAncestor() counts
        // the Object itself.
        jassertfalse;
        return;
    }

    if (! containsObject (parent->children, child))
        parent->children.add (child);

    if (! containsObject (child->parents, parent))
        child->parents.add (parent);

    child->markDirty();
}

void Object::unlinkFromParent (Object* child, Object* parent)
{
    jassert (child != nullptr && parent != nullptr);

    if (child == nullptr || parent == nullptr)
        return;

    child->markDirty();
    removeObject (parent->children, child);
    removeObject (child->parents, parent);
}

void Object::markDirty()
{
    dirty = true;
    // The loop below dereferences each child without a null test, so the dead ones have to go
    // first.
    dropDeadReferences (children);

    // Marking a child only touches the subtree below it, never this array.
    for (auto& child : children)
        child->markDirty();
}

void Object::refreshLinks()
{
    if (! dirty)
        return;

    // Only the links go; the entries and their handlers stay in the table, including entries an
    // earlier refresh created.
    methods.forEach ([] (const juce::Identifier&, DynamicMethod& m) { m.links.clear(); });
    dropDeadReferences (parents);

    // Refreshing a parent only touches that parent and its ancestors, never this array.
    for (auto& parentRef : parents)
    {
        auto* parent = parentRef.get();
        // The parent goes first so that its table already holds the names of its own ancestors. If
        // only a grandparent registered "a", the parent's refresh creates an "a" linked to the
        // grandparent's, and this Object then creates an "a" linked to the parent's.
        parent->refreshLinks();

        parent->methods.forEach ([this] (const juce::Identifier& name, DynamicMethod& parentMethod)
                                 { methods.getOrCreate (name).links.add (&parentMethod); });
    }

    dirty = false;
}

bool Object::hasMethod (const juce::Identifier& name) const
{
    return methods.contains (name);
}

int Object::getNumMethods() const noexcept
{
    return methods.size();
}

int Object::getNumMethodBuckets() const noexcept
{
    return methods.numBuckets();
}

juce::Array<Object*> Object::getParents() const
{
    return liveObjects (parents);
}

juce::Array<Object*> Object::getChildren() const
{
    return liveObjects (children);
}

bool Object::isSelfOrAncestor (const Object* other) const
{
    if (other == this)
        return true;

    // The climb ends because linkToParent() refuses cycles.
    for (auto& p : parents)
        if (auto* parent = p.get())
            if (parent->isSelfOrAncestor (other))
                return true;

    return false;
}
