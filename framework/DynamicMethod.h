#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace helper
{
/** The argument record of a named-method call: sixteen untyped pointers.

    Slots 0 to 14 point at the arguments (first argument in slot 0, unused slots null); slot 15
    points at the caller's storage for the result. Caller and handler agree per method name on
    the types behind the pointers; nothing checks them. Every caller sets slot 15, also when it
    expects no result (point it at a scratch variable then). */
struct DynamicMethodParamStack
{
    /** Number of pointer slots. */
    static constexpr int numSlots = 16;

    /** The slot through which a handler writes its result. */
    static constexpr int resultSlot = 15;

    /** The raw slots, all null on construction. */
    void* slots[numSlots] = {};

    /** Gives slot `index` (0 to 14) the address of an argument; returns *this for chaining. */
    template <typename T>
    DynamicMethodParamStack& setArg (int index, T* argument) noexcept
    {
        jassert (juce::isPositiveAndBelow (index, resultSlot));
        slots[index] = const_cast<std::remove_const_t<T>*> (argument);
        return *this;
    }

    /** Points slot 15 at the caller's result storage; returns *this for chaining. */
    template <typename T>
    DynamicMethodParamStack& setResult (T* storage) noexcept
    {
        slots[resultSlot] = storage;
        return *this;
    }

    /** The argument in slot `index`, read as a T (the slot must be set). */
    template <typename T>
    T& arg (int index) const noexcept
    {
        jassert (juce::isPositiveAndBelow (index, numSlots) && slots[index] != nullptr);
        return *static_cast<T*> (slots[index]);
    }

    /** The result storage of slot 15, read as a T (the slot must be set). */
    template <typename T>
    T& result() const noexcept
    {
        jassert (slots[resultSlot] != nullptr);
        return *static_cast<T*> (slots[resultSlot]);
    }

    /** Direct access to a slot. */
    void*& operator[] (int index) noexcept { return slots[index]; }
};
} // namespace helper

/** One entry of an Object's named-method table: the handler and the links to the
    same-named methods one level up the Object graph.

    Links are weak and are rebuilt by the owning Object's refresh pass; they are never set by
    hand. Invoking runs the handler and then, depth first, every linked method. */
class DynamicMethod
{
public:
    /** The handler type: takes the call's argument record, returns nothing. */
    using Functor = std::function<void (helper::DynamicMethodParamStack&)>;

    /** A method whose handler does nothing. */
    DynamicMethod();

    /** Copies the handler and the links (a fresh weak-reference master; tables need this). */
    DynamicMethod (const DynamicMethod& other);

    /** Copies the handler and the links; weak references to this method stay valid. */
    DynamicMethod& operator= (const DynamicMethod& other);

    /** Clears the weak-reference master first, so links to this method read null. */
    ~DynamicMethod();

    /** Runs the handler, then each live link in order, recursively, with the same params.

        Throws std::bad_function_call if the handler was set to an empty callable. A handler may
        destroy this method's Object (or any other): the walk works on a snapshot of the links
        taken before the handler runs, keeps the running handler alive by its own copy, and never
        touches this method again once the handler has started. */
    void invoke (helper::DynamicMethodParamStack& params) const;

    /** Sets the handler to one that does nothing. */
    void clearRawFunctor();

    /** The handler; bind or rebind by assigning to it. */
    Functor functor;

    /** Weak links to the same-named methods of the owning Object's parents, in parents order. */
    juce::Array<juce::WeakReference<DynamicMethod>> links;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DynamicMethod)
};
