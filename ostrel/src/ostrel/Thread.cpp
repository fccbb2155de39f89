/*
 * Starts, runs and stops a platform thread for a subclass's run. The starter launches the thread,
 * applies the stored priority and then signals the start event, which the new thread awaits before
 * it calls run. Stopping is a request: the exit flag is set, the wake event is signalled, and the
 * thread handle is polled until the thread clears it as its last act. Starting and stopping share
 * one lock.
 */
#include "Thread.h"

#include "Logger.h"
#include "Time.h"

namespace ostrel
{
namespace
{
thread_local Thread* _current_thread_ = nullptr;

class ScopedStartStopLock
{
public:
    // The lock has to be re-entrant: startThread (int) holds it while calling startThread(), which
    // takes it again.
    explicit ScopedStartStopLock (const CriticalSection& lock) noexcept : m_lock (lock) { m_lock.enter(); }
    ~ScopedStartStopLock() { m_lock.exit(); }

private:
    const CriticalSection& m_lock;
};
} // namespace

Thread::Thread (const String& threadName) : m_threadName (threadName), m_startSuspensionEvent (false), m_wakeEvent (false) {}

Thread::~Thread()
{
    stopThread (-1);
}

void Thread::startThread()
{
    ScopedStartStopLock lock (m_startStopLock);
    // Cleared before the launch, so a request left from an earlier stop cannot end the new run at
    // once.
    m_shouldExit.store (false);

    if (! isThreadRunning() && launchThread())
    {
        setThreadPriority (m_threadHandle.load(), m_priority.load());
        m_startSuspensionEvent.signal();
    }
}

void Thread::startThread (int priority)
{
    ScopedStartStopLock lock (m_startStopLock);

    if (! isThreadRunning())
    {
        m_priority.store (priority);
        startThread();
    }
    else if (getCurrentThreadId() == m_threadId.load())
    {
        setCurrentThreadPriority (priority);
    }
    else if (setThreadPriority (m_threadHandle.load(), priority))
    {
        m_priority.store (priority);
    }
}

bool Thread::stopThread (int timeOutMilliseconds)
{
    ScopedStartStopLock lock (m_startStopLock);

    if (! isThreadRunning())
        return true;

    // The flag goes first: a thread woken from wait must already see the request, or it could go
    // back to waiting.
    signalThreadShouldExit();
    notify();

    if (timeOutMilliseconds < 0)
    {
        while (isThreadRunning())
            sleep (2);
    }
    else if (timeOutMilliseconds > 0)
    {
        const uint32_t start = Time::getMillisecondCounter();
        // Unsigned subtraction survives the counter's wrap-around: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms.
        while (isThreadRunning() && Time::getMillisecondCounter() - start <= static_cast<uint32_t> (timeOutMilliseconds))
            sleep (2);
    }

    if (isThreadRunning())
    {
        // A thread is never cancelled: that would skip its destructors and may leave locks held.
        // The object stays running until run() returns; the destructor waits for that.
        logAssertion ("ostrel/src/ostrel/Thread", 177);
        Logger::writeToLog (String ("!! thread did not stop in time: ") + m_threadName);
        return false;
    }

    return true;
}

bool Thread::waitForThreadToExit (int timeOutMilliseconds) const
{
    const uint32_t start = Time::getMillisecondCounter();

    if (timeOutMilliseconds < 0)
    {
        while (isThreadRunning())
            sleep (2);
        return true;
    }

    while (isThreadRunning())
    {
        if (Time::getMillisecondCounter() - start > static_cast<uint32_t> (timeOutMilliseconds))
            return false;
        sleep (2);
    }
    return true;
}

bool Thread::setPriority (int priority)
{
    // Tested before taking the lock, because stopThread holds that lock while it waits for this
    // very thread to end.
    if (getCurrentThreadId() == m_threadId.load())
        return setCurrentThreadPriority (priority);

    ScopedStartStopLock lock (m_startStopLock);

    if (isThreadRunning() && ! setThreadPriority (m_threadHandle.load(), priority))
        return false;

    m_priority.store (priority);
    return true;
}

void Thread::threadEntryPoint()
{
    _current_thread_ = this;

    if (! m_threadName.isEmpty())
        setCurrentThreadName (m_threadName);

    // If the gate stays shut for 10 seconds, run is skipped and the thread just clears its
    // handles.
    if (m_startSuspensionEvent.wait (10000))
    {
        if (m_affinityMask != 0)
            setCurrentThreadAffinityMask (m_affinityMask);

        run();
    }

    closeThreadHandle();
}

void Thread::closeThreadHandle() noexcept
{
    // The id goes before the handle: once the handle is null, a waiting destructor may finish and
    // the object be gone.
    m_threadId.store (nullptr);
    m_threadHandle.store (nullptr); // last touch of this object by the thread
}

Thread* Thread::getCurrentThread() noexcept
{
    return _current_thread_;
}

bool Thread::setCurrentThreadPriority (int priority) noexcept
{
    return setThreadPriority (nullptr, priority);
}

void _thread_entry_point_ (void* thread)
{
    static_cast<Thread*> (thread)->threadEntryPoint();
}
} // namespace ostrel

extern "C" void* ostrelThreadEntryProc (void* thread)
{
    ostrel::_thread_entry_point_ (thread);
    return nullptr;
}
