/*
 * Grants shared or exclusive entry by testing and changing the reader list and writer counts under
 * one short spin lock. The blocking calls repeat a non-blocking attempt and sleep on an event
 * between tries, outside that spin lock. The last exit of a reader thread or of the writer signals
 * the event. Each successful enter needs one exit on the same thread.
 */
#include "ReadWriteLock.h"

#include "Logger.h"
#include "Thread.h"

namespace ostrel
{
ReadWriteLock::ReadWriteLock() noexcept
{
    try
    {
        m_readerThreads.ensureStorageAllocated (32);
    }
    catch (...)
    {
        // Without the reserve the list grows on first use instead.
    }
}

ReadWriteLock::~ReadWriteLock() = default;

bool ReadWriteLock::tryEnterRead() const noexcept
{
    void* const threadId = Thread::getCurrentThreadId();
    GenericScopedLock<SpinLock> guard (m_guard);

    // A thread already listed gets in before the writer checks; refusing it while a writer waits
    // would deadlock, since that writer waits for this thread to leave.
    for (auto& entry : m_readerThreads)
    {
        if (entry.threadID == threadId)
        {
            ++entry.count;
            return true;
        }
    }

    if ((m_numWriters == 0 && m_numWaitingWriters == 0) || (m_numWriters > 0 && m_writerThreadId == threadId))
    {
        try
        {
            m_readerThreads.append ({ threadId, 1 });
        }
        catch (...)
        {
            // A failed allocation counts as a refusal, so enterRead simply tries again.
            return false;
        }
        return true;
    }

    return false;
}

void ReadWriteLock::enterRead() const noexcept
{
    while (! tryEnterRead())
        m_waitEvent.wait (100);
}

void ReadWriteLock::exitRead() const noexcept
{
    void* const threadId = Thread::getCurrentThreadId();
    GenericScopedLock<SpinLock> guard (m_guard);

    for (int i = 0; i < m_readerThreads.size(); ++i)
    {
        auto& entry = m_readerThreads[i];
        if (entry.threadID == threadId)
        {
            if (--entry.count == 0)
            {
                // Removal shifts the later entries and ends the use of entry, so the loop must not
                // continue after it.
                m_readerThreads.removeSpan (i, 1);
                m_waitEvent.signal();
            }
            return;
        }
    }

    logAssertion ("ostrel/src/ostrel/ReadWriteLock", 103);
}

bool ReadWriteLock::tryEnterWriteInternal (void* threadId) const noexcept
{
    // Passes when the lock is free, when this thread already writes, or when it is the sole
    // reader, however often it has entered.
    const bool passes = (m_numWriters == 0 && m_readerThreads.isEmpty())
                        || m_writerThreadId == threadId
                        || (m_readerThreads.size() == 1 && m_readerThreads[0].threadID == threadId);
    if (! passes)
        return false;

    m_writerThreadId = threadId;
    ++m_numWriters;
    return true;
}

void ReadWriteLock::enterWrite() const noexcept
{
    void* const threadId = Thread::getCurrentThreadId();
    m_guard.enter();

    while (! tryEnterWriteInternal (threadId))
    {
        // Counted before the guard is released, so new reader threads are refused from here on;
        // the guard must be free during the wait because exits need it.
        ++m_numWaitingWriters;
        m_guard.exit();
        m_waitEvent.wait (100);
        m_guard.enter();
        --m_numWaitingWriters;
    }

    m_guard.exit();
}

bool ReadWriteLock::tryEnterWrite() const noexcept
{
    GenericScopedLock<SpinLock> guard (m_guard);
    return tryEnterWriteInternal (Thread::getCurrentThreadId());
}

void ReadWriteLock::exitWrite() const noexcept
{
    GenericScopedLock<SpinLock> guard (m_guard);
    if (--m_numWriters == 0)
    {
        // Only the outermost exit clears the owner; a stale id would let this thread write again
        // while others read.
        m_writerThreadId = nullptr;
        m_waitEvent.signal();
    }
}

int ReadWriteLock::getNumWaitingWriters() const noexcept
{
    GenericScopedLock<SpinLock> guard (m_guard);
    return m_numWaitingWriters;
}

int ReadWriteLock::getNumReaders() const noexcept
{
    GenericScopedLock<SpinLock> guard (m_guard);
    return m_readerThreads.size();
}
} // namespace ostrel
