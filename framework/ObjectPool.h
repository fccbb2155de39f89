#pragma once

#include "LockFreeQueue.h"
#include "Singleton.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
  #include <sanitizer/asan_interface.h>
  #define GVN_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION (address, size)
  #define GVN_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION (address, size)
#else
  #define GVN_POOL_POISON(address, size) ((void) (address), (void) (size))
  #define GVN_POOL_UNPOISON(address, size) ((void) (address), (void) (size))
#endif

/** Lock-free storage for one type: hands out raw storage for one T at a time from blocks of N
    items and takes it back; it never constructs or destroys a T.

    Free items and blocks live in two LockFreeQueues (2^17 and 2^11 slots at the start), so any
    thread may allocate and release without a lock. A dry pool adds a block of N items from the
    general heap; blocks go back to the heap only when the pool is destroyed. Items of a fresh
    block are handed out in address order; released items come back first in, first out.

    One pool per type and module lives in Singleton<ObjectPool, false, 2147483646> (getInstance()),
    created at load and destroyed last in the shutdown chain. Tests may build their own pools.
*/
template <typename T, bool lockFree = true, int N = 1024>
class ObjectPool
{
    static_assert (lockFree, "only lock-free pools exist");
    static_assert (N > 0, "a block holds at least one item");

public:
    /** Size of one item: sizeof (T), a multiple of its alignment. */
    static constexpr std::size_t itemSize = sizeof (T);

    /** Items per block. */
    static constexpr int itemsPerBlock = N;

    /** Sets up both rings (2^11 block slots, 2^17 free slots) and the first block. Throws
        std::bad_alloc. */
    ObjectPool() : ObjectPool (11, 17) {}

    /** The same with other ring sizes (tests use tiny rings to force growth). */
    ObjectPool (int blockQueueOrder, int freeQueueOrder) : m_blocks (blockQueueOrder), m_free (freeQueueOrder) { addBlock(); }

    /** Frees every block, including the storage of items never released. */
    ~ObjectPool()
    {
        for (void* block = nullptr; m_blocks.pop (block);)
        {
            unpoison (block, itemSize * N);
            ::operator delete (block, std::align_val_t (alignof (T)));
        }
    }

    ObjectPool (const ObjectPool&) = delete;
    ObjectPool& operator= (const ObjectPool&) = delete;

    /** Storage for one T, never null. Lock-free; touches the general heap only when the pool is
        dry (then it adds a block; throws std::bad_alloc if the heap refuses). */
    void* allocate()
    {
        for (;;)
        {
            void* item = nullptr;
            if (m_free.pop (item))
            {
                unpoison (item, itemSize);
                return item;
            }

            addBlock();
        }
    }


    /** Gives storage back; null does nothing. Lock-free and allocation-free. */
    void release (void* item) noexcept
    {
        if (item == nullptr)
            return;

        poison (item, itemSize);
        m_free.push (item); // never grows: the free ring is reserved for every item in addBlock
    }

    /** Adds one block of N free items (a general-heap allocation). Lets an owner size the pool
        ahead, off the audio thread; allocate() calls it when the pool is dry. */
    void grow() { addBlock(); }

    /** Items owned by the pool, in use or free. */
    std::size_t totalItems() const noexcept { return m_totalItems.load (std::memory_order_acquire); }

    /** Blocks allocated so far. */
    std::size_t blockCount() const noexcept { return totalItems() / (std::size_t) N; }

    /** Items now free (exact only while no other thread uses the pool). */
    std::size_t freeItems() const noexcept { return m_free.sizeApprox(); }

    /** The free ring (for tests and benchmarks). */
    const LockFreeQueue& freeQueue() const noexcept { return m_free; }

    /** The pool of this module. */
    static ObjectPool& getInstance() { return Singleton<ObjectPool, false, 2147483646>::getInstance(); }

private:
    // Under AddressSanitizer free items are poisoned, so a use after release is reported.
    // Only for items of whole 8-byte granules, which the sanitizer can mark exactly.
    static void poison (void* address, std::size_t size) noexcept
    {
        if constexpr (itemSize % 8 == 0)
            GVN_POOL_POISON (address, size);
    }

    static void unpoison (void* address, std::size_t size) noexcept
    {
        if constexpr (itemSize % 8 == 0)
            GVN_POOL_UNPOISON (address, size);
    }

    void addBlock()
    {
        auto* block = static_cast<unsigned char*> (::operator new (itemSize * N, std::align_val_t (alignof (T))));

        const auto total = m_totalItems.fetch_add ((std::size_t) N, std::memory_order_acq_rel) + (std::size_t) N;

        try
        {
            // Room for every item ever made, so that a release never has to grow the free ring.
            m_free.reserve (total);
            m_blocks.push (block);
        }
        catch (...)
        {
            m_totalItems.fetch_sub ((std::size_t) N, std::memory_order_acq_rel);
            ::operator delete (block, std::align_val_t (alignof (T)));
            throw;
        }

        poison (block, itemSize * N);

        for (int i = 0; i < N; ++i)
            m_free.push (block + (std::size_t) i * itemSize);
    }

    LockFreeQueue m_blocks;
    LockFreeQueue m_free;
    std::atomic<std::size_t> m_totalItems { 0 };
};

/** Base class of a pooled type: `new T` takes storage from ObjectPool<T, true, N> and `delete`
    gives it back (a virtual destructor of T ends there too), without touching the general heap.
    A derived class larger than T falls back to the general heap. */
template <typename T, bool lockFree = true, int N = 1024>
class CreateFromPool
{
public:
    /** The pool behind this type. */
    using Pool = ObjectPool<T, lockFree, N>;

    static void* operator new (std::size_t size)
    {
        if (size > Pool::itemSize)
            return ::operator new (size);
        return Pool::getInstance().allocate();
    }

    static void operator delete (void* item, std::size_t size) noexcept
    {
        if (size > Pool::itemSize)
            ::operator delete (item);
        else
            Pool::getInstance().release (item);
    }
};
