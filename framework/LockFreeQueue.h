#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/** A growable lock-free ring of pointer-sized values; any number of threads may push and pop at
    the same time (first in, first out).

    Each slot carries a 64-bit sequence number (bounded multi-producer/multi-consumer ring): the
    number, not the pointer, tells a slot's state, and 64-bit positions never wrap in practice, so
    no pointer bits are borrowed for tags. The ring holds at most capacity - 1 values; a push that
    finds it full doubles it first, keeping the order.

    Growing is the only exclusive step: pushes and pops enter a shared mode, a grower waits until
    nobody is inside and keeps new entrants out while it switches arrays. The grower allocates and
    fills the new array while the others go on, and in the exclusive step only copies what was
    pushed and marks what was popped meanwhile, so the wait of another thread is bounded by the
    traffic during one copy, not by the ring's size; waiting spins and then yields, never sleeps.
*/
class LockFreeQueue
{
public:
    /** A ring of 2^initialOrder slots (order 1 to 30). Throws std::bad_alloc. */
    explicit LockFreeQueue (int initialOrder);
    ~LockFreeQueue();

    LockFreeQueue (const LockFreeQueue&) = delete;
    LockFreeQueue& operator= (const LockFreeQueue&) = delete;

    /** Appends a value, growing the ring when it is full. Allocates (and may throw
        std::bad_alloc, leaving the ring as it was) only when it has to grow. */
    void push (void* value);

    /** Takes the oldest value into `value`; false when the ring is empty (or its oldest value is
        still being written by another thread). Never allocates. */
    bool pop (void*& value) noexcept;

    /** Grows the ring until it can hold `count` values without growing. May throw std::bad_alloc.
        Not for the audio thread. */
    void reserve (std::size_t count);

    /** Doubles the ring once if it is full. Returns false without growing when another thread is
        growing it at this moment (the caller retries its push). May throw std::bad_alloc. */
    bool grow() { return growTo (m_order.load (std::memory_order_acquire) + 1, true); }

    /** Number of slots (a power of two); the ring holds one value less. */
    std::size_t capacity() const noexcept { return std::size_t (1) << m_order.load (std::memory_order_acquire); }

    /** Number of values in the ring; exact only while no other thread pushes or pops. */
    std::size_t sizeApprox() const noexcept;

    /** Longest time, in nanoseconds, that a grow kept the others out (from asking for exclusive
        mode to leaving it); for benchmarks. */
    std::int64_t longestExclusiveNanos() const noexcept { return m_longestExclusive.load (std::memory_order_relaxed); }

    /** How many times this ring has grown (for tests and benchmarks). */
    int growCount() const noexcept { return m_growCount.load (std::memory_order_relaxed); }

private:
    struct Slot
    {
        // Stored relative to the position the slot is first ready for (see Layout), so that a
        // zero-filled array is a valid empty ring and its pages are only touched when used.
        std::atomic<std::uint64_t> sequence;
        std::atomic<void*> value;
    };

    void enterShared() noexcept;
    void leaveShared() noexcept;
    bool growTo (int newOrder, bool onlyWhenFull);

    /** Where an array's sequence numbers start: slot i is first ready for position
        base + ((i - base) AND mask). */
    struct Layout
    {
        std::uint64_t base, mask;
        std::uint64_t firstPosition (std::uint64_t index) const noexcept { return base + ((index - base) & mask); }
    };

    static std::uint64_t sequenceOf (const Slot* slots, std::uint64_t index, Layout layout) noexcept;
    static void setSequence (Slot* slots, std::uint64_t index, Layout layout, std::uint64_t sequence) noexcept;

    alignas (64) std::atomic<std::uint64_t> m_read { 0 };
    alignas (64) std::atomic<std::uint64_t> m_write { 0 };
    alignas (64) std::atomic<std::int32_t> m_share { 0 };   // 0 idle, n > 0 inside, -1 growing
    std::atomic<bool> m_exclusiveWanted { false };
    std::atomic<bool> m_growing { false };
    std::atomic<int> m_order { 0 };
    std::atomic<std::uint64_t> m_mask { 0 };
    std::atomic<std::uint64_t> m_base { 0 };
    std::atomic<Slot*> m_slots { nullptr };
    std::atomic<int> m_growCount { 0 };
    std::atomic<std::int64_t> m_longestExclusive { 0 };
};
