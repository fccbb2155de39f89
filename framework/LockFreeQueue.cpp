#include "LockFreeQueue.h"

#include <algorithm>
#include <cstdlib>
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
void backOff (int& failures) noexcept
{
    if (++failures < 64)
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

std::uint64_t LockFreeQueue::sequenceOf (const Slot* slots, std::uint64_t index) noexcept
{
    return slots[index].sequence.load (std::memory_order_acquire) + index;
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
        auto position = m_write.load (std::memory_order_relaxed);

        for (;;)
        {
            const auto index = position & mask;
            const auto difference = (std::int64_t) (sequenceOf (slots, index) - position);

            if (difference == 0)
            {
                // Capacity minus one: the ring is full when the write position is one lap minus
                // one ahead of the read position.
                if (position - m_read.load (std::memory_order_acquire) >= mask)
                    break;

                if (m_write.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slots[index].value = value;
                    slots[index].sequence.store (position + 1 - index, std::memory_order_release);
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
    auto position = m_read.load (std::memory_order_relaxed);

    for (;;)
    {
        const auto index = position & mask;
        const auto difference = (std::int64_t) (sequenceOf (slots, index) - (position + 1));

        if (difference == 0)
        {
            if (m_read.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                value = slots[index].value;
                slots[index].sequence.store (position + mask + 1 - index, std::memory_order_release);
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

    // Allocate and touch the pages the copy will probably write before anybody has to wait.
    const auto newCapacity = std::size_t (1) << newOrder;
    auto* fresh = allocateSlots<Slot> (newCapacity);
    const auto oldCapacity = std::size_t (1) << oldOrder;
    const auto expectedCount = std::min (oldCapacity, sizeApprox() + sizeApprox() / 4 + 1024);
    constexpr std::size_t slotsPerPage = 4096 / sizeof (Slot);

    for (std::size_t i = 0; i < expectedCount; i += slotsPerPage)
        fresh[i].sequence.store (0, std::memory_order_relaxed);

    m_exclusiveWanted.store (true, std::memory_order_release);

    for (int failures = 0;; backOff (failures))
    {
        std::int32_t idle = 0;
        if (m_share.compare_exchange_weak (idle, -1, std::memory_order_acq_rel))
            break;
    }

    auto* old = m_slots.load (std::memory_order_relaxed);
    const auto oldMask = m_mask.load (std::memory_order_relaxed);
    const auto read = m_read.load (std::memory_order_relaxed);
    const auto count = m_write.load (std::memory_order_relaxed) - read;

    const bool full = count >= oldMask;
    if (onlyWhenFull && ! full)
    {
        m_exclusiveWanted.store (false, std::memory_order_release);
        m_share.store (0, std::memory_order_release);
        std::free (fresh);
        return true;
    }

    // Live values go to slots 0 .. count - 1 in order; the positions restart from there.
    for (std::uint64_t k = 0; k < count; ++k)
    {
        fresh[k].value = old[(read + k) & oldMask].value;
        fresh[k].sequence.store (1, std::memory_order_relaxed); // sequence k + 1 stored as 1
    }

    m_slots.store (fresh, std::memory_order_relaxed);
    m_mask.store (newCapacity - 1, std::memory_order_relaxed);
    m_order.store (newOrder, std::memory_order_relaxed);
    m_read.store (0, std::memory_order_relaxed);
    m_write.store (count, std::memory_order_relaxed);
    m_growCount.fetch_add (1, std::memory_order_relaxed);

    m_exclusiveWanted.store (false, std::memory_order_release);
    m_share.store (0, std::memory_order_release);
    std::free (old);
    return true;
}
