#pragma once

#include "SpinRWLock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ostrel
{
/** A multi-producer, multi-consumer ring queue of pointer-sized values that doubles when full.

    Each cell carries a sequence number: a push claims the tail position whose cell says "empty
    for this lap", a pop the head position whose cell says "full for this lap", each with one
    compare-and-swap on a 64-bit counter. A stale thread can therefore never take or fill a cell
    of another lap (no ABA), so no value is lost, doubled or reordered. Pushes and pops hold the
    spin read-write lock for reading; growth holds it for writing, copies the values in order
    into a ring of twice the size and lets the waiting operations go on. Values come out first
    in, first out. */
template <typename T>
class LfQueue
{
    static_assert (sizeof (T) <= sizeof (void*), "LfQueue holds pointer-sized values");

public:
    /** A ring of 2^bits cells (bits is kept within 1..30). */
    explicit LfQueue (int bits = 11) : m_bits (bits < 1 ? 1 : (bits > 30 ? 30 : bits))
    {
        m_cells = makeCells (1u << m_bits, 0);
        m_mask = (1u << m_bits) - 1;
    }

    ~LfQueue() { std::free (m_cells); }
    LfQueue (const LfQueue&) = delete;
    LfQueue& operator= (const LfQueue&) = delete;

    /** Adds a value at the tail; grows the ring when it is full. */
    void push (T value)
    {
        for (;;)
        {
            m_lock.EnterRead();
            uint64_t pos = m_tail.load (std::memory_order_relaxed);
            for (;;)
            {
                Cell& cell = m_cells[pos & m_mask];
                const uint64_t seq = cell.sequence.load (std::memory_order_acquire);
                const int64_t diff = static_cast<int64_t> (seq - pos);

                if (diff == 0)
                {
                    if (m_tail.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                    {
                        cell.value.store (value, std::memory_order_relaxed);
                        cell.sequence.store (pos + 1, std::memory_order_release);
                        m_lock.ExitRead();
                        return;
                    }
                }
                else if (diff < 0)
                {
                    break; // the cell of this position still holds last lap's value: full
                }
                else
                {
                    pos = m_tail.load (std::memory_order_relaxed);
                }
            }
            m_lock.ExitRead();
            grow();
        }
    }

    /** Takes the value at the head; false (and nothing changed) when the queue is empty. */
    bool pop (T& result)
    {
        ScopedSpinRead read (m_lock);
        uint64_t pos = m_head.load (std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = m_cells[pos & m_mask];
            const uint64_t seq = cell.sequence.load (std::memory_order_acquire);
            const int64_t diff = static_cast<int64_t> (seq - (pos + 1));

            if (diff == 0)
            {
                if (m_head.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    result = cell.value.load (std::memory_order_relaxed);
                    cell.sequence.store (pos + m_mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = m_head.load (std::memory_order_relaxed);
            }
        }
    }

    /** Number of cells of the ring. */
    uint32_t capacity() const noexcept
    {
        ScopedSpinRead read (m_lock);
        return m_mask + 1;
    }

    /** Values waiting (exact only while no other thread pushes or pops). */
    uint32_t size() const noexcept
    {
        ScopedSpinRead read (m_lock);
        return static_cast<uint32_t> (m_tail.load() - m_head.load());
    }

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence;
        std::atomic<T> value;
    };

    static Cell* makeCells (uint32_t n, uint32_t count)
    {
        Cell* cells = static_cast<Cell*> (std::calloc (n, sizeof (Cell)));
        if (cells == nullptr)
            throw std::bad_alloc();

        for (uint32_t i = 0; i < n; ++i)
        {
            new (&cells[i]) Cell();
            cells[i].sequence.store (i < count ? i + 1 : i, std::memory_order_relaxed);
            cells[i].value.store (T {}, std::memory_order_relaxed);
        }
        return cells;
    }

    void grow()
    {
        if (m_lock.EnterWriteAny() != 0)
            return;

        const uint64_t head = m_head.load(), tail = m_tail.load();
        const uint32_t count = static_cast<uint32_t> (tail - head);

        // Another thread may have grown it while this one waited for the write hold.
        if (count >= m_mask + 1 && m_bits < 31)
        {
            const uint32_t newSize = (m_mask + 1) * 2;
            Cell* fresh = nullptr;
            try
            {
                fresh = makeCells (newSize, count);
            }
            catch (...)
            {
                m_lock.ExitWrite();
                throw;
            }

            for (uint32_t i = 0; i < count; ++i)
                fresh[i].value.store (m_cells[(head + i) & m_mask].value.load (std::memory_order_relaxed), std::memory_order_relaxed);

            std::free (m_cells);
            m_cells = fresh;
            ++m_bits;
            m_mask = newSize - 1;
            m_head.store (0);
            m_tail.store (count);
        }

        m_lock.ExitWrite();
    }

    int m_bits;
    uint32_t m_mask = 0;
    Cell* m_cells = nullptr;
    alignas (64) std::atomic<uint64_t> m_head { 0 };
    alignas (64) std::atomic<uint64_t> m_tail { 0 };
    mutable SpinRWLock m_lock;
};
} // namespace ostrel
