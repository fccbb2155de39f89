#pragma once

#include "LfQueue.h"
#include "ReadWriteLock.h"
#include "RefCountObject.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ostrel
{
/** The process-wide, lazily created, counted instance of T (built with the argument 1).

    The first `getInstance` creates it under an exclusive hold of a read-write lock; later calls
    find it under a shared hold. The singleton keeps one count of its own, so the instance lives
    until the process ends. */
template <typename T>
class RefCountSingleton
{
public:
    static RefCountHolder<T> getInstance()
    {
        auto& lock = get_building_mutex();

        if (lock.tryEnterRead())
        {
            T* const existing = get_raw_instance().load();
            RefCountHolder<T> holder (existing);
            lock.exitRead();
            if (existing != nullptr)
                return holder;
        }

        ScopedWriteLock write (lock);
        T* instance = get_raw_instance().load();
        if (instance == nullptr)
        {
            instance = new T (1);
            instance->incReferenceCount(); // the singleton's own hold, never released
            get_raw_instance().exchange (instance);
        }
        return RefCountHolder<T> (instance);
    }

    static ReadWriteLock& get_building_mutex()
    {
        static ReadWriteLock lock;
        return lock;
    }

    static std::atomic<T*>& get_raw_instance() noexcept
    {
        static std::atomic<T*> instance { nullptr };
        return instance;
    }
};

/** A pool of T-sized items allocated BlockSize at a time; free items wait in a lock-free queue.

    Items are raw memory while free: the caller constructs them after `acquireItem` and destroys
    them before `recycleItem`. Blocks are freed only with the pool. */
template <typename T, bool Unused = true, int BlockSize = 4096>
class ObjectPool : public RefCountObject, public RefCountSingleton<ObjectPool<T, Unused, BlockSize>>
{
public:
    static constexpr int blockSize = BlockSize;

    explicit ObjectPool (int numBlocks = 1) : m_blocks (11), m_freeItems (17)
    {
        allocateBlocks (numBlocks);
    }

    ~ObjectPool() override
    {
        void* block = nullptr;
        while (m_blocks.pop (block))
            ::operator delete (block, std::align_val_t (alignof (T)));
    }

    /** Adds n blocks; their items join the free queue in address order. */
    void allocateBlocks (int n)
    {
        for (int b = 0; b < n; ++b)
        {
            auto* block = static_cast<T*> (::operator new (sizeof (T) * BlockSize, std::align_val_t (alignof (T))));
            m_blocks.push (block);
            m_numBlocks.fetch_add (1);
            for (int i = 0; i < BlockSize; ++i)
                m_freeItems.push (block + i);
        }
    }

    /** A free item's memory (unconstructed); a new block is added when none is free. */
    T* acquireItem()
    {
        T* item = nullptr;
        while (! m_freeItems.pop (item))
            allocateBlocks (1);
        return item;
    }

    /** Gives back an item whose contents the caller has destroyed. */
    void recycleItem (T* item) { m_freeItems.push (item); }

    int getNumBlocks() const noexcept { return m_numBlocks.load(); }

private:
    LfQueue<void*> m_blocks;
    LfQueue<T*> m_freeItems;
    std::atomic<int> m_numBlocks { 0 };
};
} // namespace ostrel
