#include "LockFreeQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
  #include <immintrin.h>
#endif

namespace
{
/** One step of waiting: a CPU pause for short waits, then a yield of the time slice. Never a
    sleep: the only thing a thread waits for here is one grow's copy or another thread's few
    instructions inside a push or pop. */
constexpr int spinsBeforeYield = 1024;
constexpr int politeTries = 256;

void backOff (int& failures) noexcept
{
    if (++failures < spinsBeforeYield)
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    else
    {
        sched_yield();
    }
}

template <typename Slot>
Slot* allocateSlots (std::size_t count)
{
    auto* slots = static_cast<Slot*> (std::calloc (count, sizeof (Slot)));
    if (slots == nullptr)
        throw std::bad_alloc();
    return slots;
}

constexpr int maximumOrder = 30;
} // namespace

LockFreeQueue::LockFreeQueue (int initialOrder)
{
    if (initialOrder < 1 || initialOrder > maximumOrder)
        throw std::bad_alloc();

    m_slots.store (allocateSlots<Slot> (std::size_t (1) << initialOrder), std::memory_order_relaxed);
    m_order.store (initialOrder, std::memory_order_relaxed);
    m_mask.store ((std::uint64_t (1) << initialOrder) - 1, std::memory_order_release);
}

LockFreeQueue::~LockFreeQueue()
{
    std::free (m_slots.load (std::memory_order_acquire));
}

std::uint64_t LockFreeQueue::sequenceOf (const Slot* slots, std::uint64_t index, Layout layout) noexcept
{
    return slots[index].sequence.load (std::memory_order_acquire) + layout.firstPosition (index);
}

void LockFreeQueue::setSequence (Slot* slots, std::uint64_t index, Layout layout, std::uint64_t sequence) noexcept
{
    slots[index].sequence.store (sequence - layout.firstPosition (index), std::memory_order_release);
}

void LockFreeQueue::enterShared() noexcept
{
    for (int failures = 0;; backOff (failures))
    {
        if (m_exclusiveWanted.load (std::memory_order_acquire))
            continue;

        auto count = m_share.load (std::memory_order_acquire);
        if (count >= 0 && m_share.compare_exchange_weak (count, count + 1, std::memory_order_acq_rel))
            return;
    }
}

void LockFreeQueue::leaveShared() noexcept
{
    m_share.fetch_sub (1, std::memory_order_release);
}

void LockFreeQueue::push (void* value)
{
    for (int failures = 0;;)
    {
        enterShared();
        auto* slots = m_slots.load (std::memory_order_acquire);
        const auto mask = m_mask.load (std::memory_order_acquire);
        const Layout layout { m_base.load (std::memory_order_acquire), mask };
        auto position = m_write.load (std::memory_order_relaxed);

        for (;;)
        {
            const auto index = position & mask;
            const auto difference = (std::int64_t) (sequenceOf (slots, index, layout) - position);

            if (difference == 0)
            {
                // Capacity minus one: the ring is full when the write position is one lap minus
                // one ahead of the read position.
                if (position - m_read.load (std::memory_order_acquire) >= mask)
                    break;

                if (m_write.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slots[index].value.store (value, std::memory_order_relaxed);
                    setSequence (slots, index, layout, position + 1);
                    leaveShared();
                    return;
                }
            }
            else if (difference < 0)
            {
                break; // the slot still holds a value of the previous lap: full
            }
            else
            {
                position = m_write.load (std::memory_order_relaxed);
            }
        }

        leaveShared();

        if (! grow())
            backOff (failures);
    }
}

bool LockFreeQueue::pop (void*& value) noexcept
{
    enterShared();
    auto* slots = m_slots.load (std::memory_order_acquire);
    const auto mask = m_mask.load (std::memory_order_acquire);
    const Layout layout { m_base.load (std::memory_order_acquire), mask };
    auto position = m_read.load (std::memory_order_relaxed);

    for (;;)
    {
        const auto index = position & mask;
        const auto difference = (std::int64_t) (sequenceOf (slots, index, layout) - (position + 1));

        if (difference == 0)
        {
            if (m_read.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                value = slots[index].value.load (std::memory_order_relaxed);
                setSequence (slots, index, layout, position + mask + 1);
                leaveShared();
                return true;
            }
        }
        else if (difference < 0)
        {
            leaveShared(); // empty, or the oldest value is still being written
            return false;
        }
        else
        {
            position = m_read.load (std::memory_order_relaxed);
        }
    }
}

void LockFreeQueue::reserve (std::size_t count)
{
    if (count >= (std::size_t (1) << maximumOrder))
        throw std::bad_alloc(); // more than the largest ring holds: fail before growing at all

    for (int failures = 0; capacity() - 1 < count;)
        if (! growTo (m_order.load (std::memory_order_acquire) + 1, false))
            backOff (failures);
}

std::size_t LockFreeQueue::sizeApprox() const noexcept
{
    auto* self = const_cast<LockFreeQueue*> (this);
    self->enterShared();
    const auto size = m_write.load (std::memory_order_acquire) - m_read.load (std::memory_order_acquire);
    self->leaveShared();
    return (std::size_t) size;
}

/*  Growing in two steps, positions unchanged.

    1. Shared, while others push and pop: the new array (zero-filled) starts ready for the window
       of positions [read0, read0 + new capacity), where read0 is the read position seen now; the
       values already published from read0 on are copied, stopping at the first one still being
       written (write0).
    2. Exclusive: with read1 and write1 the positions now, positions below read1 were popped
       meanwhile (their slots get ready for the next lap), positions from write0 to write1 were
       pushed meanwhile (copied now), and those between are already in place. Should the traffic
       of step 1 have left the window (write1 - read0 > new capacity), the array is filled again
       from read1, inside the exclusive step.
*/
bool LockFreeQueue::growTo (int newOrder, bool onlyWhenFull)
{
    if (m_growing.exchange (true, std::memory_order_acq_rel))
        return false;

    struct GrowingFlag
    {
        std::atomic<bool>& flag;
        ~GrowingFlag() { flag.store (false, std::memory_order_release); }
    } growingFlag { m_growing };

    const int oldOrder = m_order.load (std::memory_order_acquire);
    if (newOrder <= oldOrder)
        return true; // grown by another thread in the meantime

    if (newOrder > maximumOrder)
        throw std::bad_alloc();

    const auto oldMask = (std::uint64_t (1) << oldOrder) - 1;
    if (onlyWhenFull && sizeApprox() < oldMask)
        return true; // emptied meanwhile: the caller retries

    const auto newCapacity = std::uint64_t (1) << newOrder;
    auto* fresh = allocateSlots<Slot> ((std::size_t) newCapacity);

    // Step 1, beside the others.
    enterShared();
    auto* old = m_slots.load (std::memory_order_acquire);
    const Layout oldLayout { m_base.load (std::memory_order_acquire), oldMask };
    const auto read0 = m_read.load (std::memory_order_acquire);
    const auto writeSeen = m_write.load (std::memory_order_acquire);
    Layout layout { read0, newCapacity - 1 };

    const auto copyFrom = [&] (std::uint64_t position) {
        const auto index = position & layout.mask;
        fresh[index].value.store (old[position & oldMask].value.load (std::memory_order_relaxed), std::memory_order_relaxed);
        setSequence (fresh, index, layout, position + 1);
    };

    auto write0 = read0;
    for (; write0 < writeSeen; ++write0)
    {
        const auto sequence = sequenceOf (old, write0 & oldMask, oldLayout);
        if (sequence == write0 + 1)
            copyFrom (write0);
        else if (sequence < write0 + 1)
            break; // still being written: step 2 copies it
        // else popped meanwhile: step 2 marks it
    }
    leaveShared();

    // Step 2, alone. Others are kept out only once a plain try has failed for a while, so a
    // grower that is slow to find the ring idle does not stall everybody meanwhile.
    std::chrono::steady_clock::time_point othersKeptOutSince {};

    for (int failures = 0;; backOff (failures))
    {
        std::int32_t idle = 0;
        if (m_share.compare_exchange_weak (idle, -1, std::memory_order_acq_rel))
            break;

        if (failures == politeTries)
        {
            othersKeptOutSince = std::chrono::steady_clock::now();
            m_exclusiveWanted.store (true, std::memory_order_release);
        }
    }

    if (othersKeptOutSince == std::chrono::steady_clock::time_point {})
        othersKeptOutSince = std::chrono::steady_clock::now();

    const auto read1 = m_read.load (std::memory_order_relaxed);
    const auto write1 = m_write.load (std::memory_order_relaxed);

    if (write1 - read0 > newCapacity)
    {
        std::memset (static_cast<void*> (fresh), 0, (std::size_t) newCapacity * sizeof (Slot));
        layout.base = read1;
        for (auto position = read1; position < write1; ++position)
            copyFrom (position);
    }
    else
    {
        for (auto position = read0; position < std::min (read1, write1); ++position)
            setSequence (fresh, position & layout.mask, layout, position + newCapacity); // popped meanwhile

        for (auto position = std::max (write0, read1); position < write1; ++position)
            copyFrom (position); // pushed meanwhile
    }

    m_slots.store (fresh, std::memory_order_relaxed);
    m_mask.store (layout.mask, std::memory_order_relaxed);
    m_base.store (layout.base, std::memory_order_relaxed);
    m_order.store (newOrder, std::memory_order_relaxed);
    m_growCount.fetch_add (1, std::memory_order_relaxed);

    m_exclusiveWanted.store (false, std::memory_order_release);
    m_share.store (0, std::memory_order_release);

    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - othersKeptOutSince).count();
    if (nanos > m_longestExclusive.load (std::memory_order_relaxed))
        m_longestExclusive.store (nanos, std::memory_order_relaxed);

    std::free (old);
    return true;
}
