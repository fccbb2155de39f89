#pragma once

#include "DynamicMethod.h"
#include "MethodTable.h"

/** An object whose methods are called by name, linked into a graph of parents and children.

    Handlers are registered by name with getRawFunctor(). A call by name runs the Object's own
    handler and then, depth first and pre-order, the same-named handlers of its first parent and
    that parent's ancestors, then of its second parent, and so on; an ancestor reached along two
    paths runs once per path. A name that neither the Object nor an ancestor registered calls
    nothing.

    The links between same-named methods are computed lazily: linking, unlinking or destroying
    an Object marks it and its descendants dirty, and a dirty Object rebuilds its links at its
    next call. Objects hold each other only weakly, so a destroyed Object just stops being
    reached.

    Tables are changed and links made on the message thread (or during construction); the only
    calls from another thread are read-only calls on an Object that has no parents and is clean. */
class Object
{
public:
    /** An empty Object without methods or links; also makes sure the method-entry pool exists. */
    Object();

    /** Clears the weak master, marks the descendants dirty and returns the table's entries. */
    virtual ~Object();

    Object (const Object&) = delete;
    Object& operator= (const Object&) = delete;

    /** The handler of `name` in this Object's table, created first with a do-nothing handler when
        absent. Bind or rebind by assigning a callable to the result; a rebinding is seen at once
        by every call that reaches the entry. Marks nothing dirty. Message thread only. */
    DynamicMethod::Functor& getRawFunctor (const juce::Identifier& name);

    /** Calls `name` with `params`: refresh pass if dirty, then this Object's entry and, through
        its links, the ancestors' entries. Results travel through slot 15 of `params`. Does
        nothing when the name is absent. Exceptions thrown by handlers propagate. */
    void callDynamicMethod (const juce::Identifier& name, helper::DynamicMethodParamStack& params);

    /** Makes `parent` a parent of `child` (once; a second link of the same pair is ignored) and
        marks the child's subtree dirty. A link that would close a cycle is refused. */
    static void linkToParent (Object* child, Object* parent);

    /** Marks the child's subtree dirty, then removes the parent/child relation of the pair. */
    static void unlinkFromParent (Object* child, Object* parent);

    /** Marks this Object and all its descendants dirty. */
    void markDirty();

    /** Rebuilds the links of this Object's methods (and first of its ancestors) when dirty. */
    void refreshLinks();

    //==============================================================================
    /** True until the next refresh pass after construction or a link change at or above it. */
    bool isDirty() const noexcept { return dirty; }

    /** Whether `name` has an entry in this Object's own table (registered or created by a refresh). */
    bool hasMethod (const juce::Identifier& name) const;

    /** Number of entries in this Object's table. */
    int getNumMethods() const noexcept;

    /** Number of buckets of this Object's table (starts at 101, doubles as it fills). */
    int getNumMethodBuckets() const noexcept;

    /** The live parents, in the order the links were made. */
    juce::Array<Object*> getParents() const;

    /** The live children, in the order the links were made. */
    juce::Array<Object*> getChildren() const;

    /** A free-form name; the mechanism never reads it. */
    juce::String name;

private:
    using WeakRefArray = juce::Array<juce::WeakReference<Object>>;

    MethodTable methods;
    WeakRefArray parents;
    WeakRefArray children;
    bool dirty = true;

    /** True when `other` is this Object or one of its ancestors. */
    bool isSelfOrAncestor (const Object* other) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Object)
};
