#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

/*  The module's shutdown chain.

    Every process-wide object of the framework (singletons, object pools, the shared list dummies,
    the random generator) lives in a holder node in static storage. Each node is linked into one
    chain per module, sorted by ascending destruction priority; among equal priorities the node
    linked last stands first. Each link is paired with one at-exit registration; the registration
    made first runs last (at exit or when the module is unloaded), and only that one destroys the
    whole chain, in chain order. So every holder outlives all static objects and at-exit work
    registered after the first holder was linked.
*/
namespace pellum::details
{
/** A node of the shutdown chain. Destroying it destroys the held object in place; the chain never
    frees a node's storage, which is always static. */
class LinkedPtrOnlyUsedByDeleteFromLast
{
public:
    LinkedPtrOnlyUsedByDeleteFromLast() noexcept = default;
    virtual ~LinkedPtrOnlyUsedByDeleteFromLast() = default;

    LinkedPtrOnlyUsedByDeleteFromLast (const LinkedPtrOnlyUsedByDeleteFromLast&) = delete;
    LinkedPtrOnlyUsedByDeleteFromLast& operator= (const LinkedPtrOnlyUsedByDeleteFromLast&) = delete;

    /** Next node of the chain, null at the end. */
    LinkedPtrOnlyUsedByDeleteFromLast* next = nullptr;

    /** Destruction priority: low values are destroyed first. */
    std::int32_t priority = 50000;
};

/** One sorted chain of holders with its user count and spin lock. The module has one (module());
    tests build their own. */
class ShutdownChain
{
public:
    constexpr ShutdownChain() noexcept = default;

    /** Links a node with the given priority, in front of every node of equal or higher priority,
        and counts one more user. Waits for the chain lock in 1 ms sleeps (never an audio-thread
        call: holders are created at load or at a first access). */
    void link (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept;

    /** Counts one user less; the call that brings the count to 0 destroys every node in chain
        order and returns true. */
    bool release() noexcept;

    /** First node (lowest priority), null when empty; for tests and diagnostics. */
    LinkedPtrOnlyUsedByDeleteFromLast* head() const noexcept { return m_head; }

    /** Linked nodes whose release has not run yet. */
    std::int32_t userCount() const noexcept { return m_users; }

    /** The chain of this module (each deliverable has its own). */
    static ShutdownChain& module() noexcept;

private:
    void lock() noexcept;
    void unlock() noexcept;

    LinkedPtrOnlyUsedByDeleteFromLast* m_head = nullptr;
    std::int32_t m_users = 0;
    std::atomic<std::int32_t> m_lock { 0 };
};

/** Links a node into the module's chain with the given priority (nothing else is registered). */
void linkHolder (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept;

/** The at-exit callback paired with every link; its argument is ignored. */
void releaseAtExit (void* ignored) noexcept;

/** linkHolder, then registers releaseAtExit in the module's at-exit list. */
void linkAndRegisterAtExit (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept;

/** Holds one X per instantiation in static storage, linked into the module's chain.

    get() constructs X inside the node at its first call, sets the node's priority, links it and
    registers the at-exit release; concurrent first calls create one X and wait for it. */
template <typename X>
class UniptrThatDeleteFromLastCreation
{
public:
    /** The node type: the chain link with X embedded. */
    class TypeWithPtr final : public LinkedPtrOnlyUsedByDeleteFromLast
    {
    public:
        TypeWithPtr() : object() {}

        /** The held object. */
        X object;
    };

    /** The one X, created and linked with `priority` at the first call. */
    static X& get (std::int32_t priority = 50000)
    {
        static X* const instance = create (priority);
        return *instance;
    }

private:
    static X* create (std::int32_t priority)
    {
        // Raw static storage: the chain runs the destructor, the C++ runtime never does.
        alignas (TypeWithPtr) static unsigned char storage[sizeof (TypeWithPtr)];
        auto* node = ::new (static_cast<void*> (storage)) TypeWithPtr();
        node->priority = priority;
        linkAndRegisterAtExit (node, priority);
        return &node->object;
    }
};
} // namespace pellum::details
