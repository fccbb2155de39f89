#pragma once

#include "Array.h"
#include "CriticalSection.h"
#include "DummyCriticalSection.h"
#include "SpinLock.h"

namespace ostrel
{
/** A blocking read-write lock with per-thread recursion and writer preference.

    A thread that holds read entries may enter for reading again at any time; other new readers
    are refused while a writer holds the lock or waits for it. The only reader may upgrade to
    writing; the writer may also enter for reading and writing again. Blocked threads re-check
    at least every 100 ms. */
class ReadWriteLock
{
public:
    ReadWriteLock() noexcept;
    ~ReadWriteLock();
    ReadWriteLock (const ReadWriteLock&) = delete;
    ReadWriteLock& operator= (const ReadWriteLock&) = delete;

    void enterRead() const noexcept;
    bool tryEnterRead() const noexcept;
    void exitRead() const noexcept;

    void enterWrite() const noexcept;
    bool tryEnterWrite() const noexcept;
    /** The write test and take for thread `threadId`, for a caller that holds the guard already. */
    bool tryEnterWriteInternal (void* threadId) const noexcept;
    void exitWrite() const noexcept;

    /** Number of writers blocked in enterWrite (for tests). */
    int getNumWaitingWriters() const noexcept;
    /** Number of threads holding read entries (for tests). */
    int getNumReaders() const noexcept;

    struct ThreadRecursionCount
    {
        void* threadID;
        int count;
    };

private:
    SpinLock m_guard;
    WaitableEvent m_waitEvent;
    mutable int m_numWaitingWriters = 0;
    mutable int m_numWriters = 0;
    mutable void* m_writerThreadId = nullptr;
    mutable Array<ThreadRecursionCount, 0, DummyCriticalSection, 0> m_readerThreads;
};

/** Holds a read entry of a ReadWriteLock for its lifetime. */
class ScopedReadLock
{
public:
    explicit ScopedReadLock (const ReadWriteLock& lock) noexcept : m_lock (lock) { m_lock.enterRead(); }
    ~ScopedReadLock() { m_lock.exitRead(); }
    ScopedReadLock (const ScopedReadLock&) = delete;
    ScopedReadLock& operator= (const ScopedReadLock&) = delete;

private:
    const ReadWriteLock& m_lock;
};

/** Holds a write entry of a ReadWriteLock for its lifetime. */
class ScopedWriteLock
{
public:
    explicit ScopedWriteLock (const ReadWriteLock& lock) noexcept : m_lock (lock) { m_lock.enterWrite(); }
    ~ScopedWriteLock() { m_lock.exitWrite(); }
    ScopedWriteLock (const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator= (const ScopedWriteLock&) = delete;

private:
    const ReadWriteLock& m_lock;
};
} // namespace ostrel
