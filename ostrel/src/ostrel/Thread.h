#pragma once

#include "CriticalSection.h"
#include "String.h"

#include <atomic>

namespace ostrel
{
/** A named platform thread that runs the `run` of a subclass.

    Priorities run from 0 (the default time-sharing policy) to 10 (the highest round-robin
    real-time priority); 5 at construction. A started thread waits at a start gate until the
    starter has applied its priority, then calls `run`. `run` must watch `threadShouldExit()`
    (or `exitRequested()`): `stopThread` asks, wakes a thread blocked in `wait`, and waits; it never
    cancels a thread. When the thread does not end in time, `stopThread` reports it and returns
    false, and the object stays running until `run` returns; the destructor waits for that. */
class Thread
{
public:
    explicit Thread (const String& threadName);
    /** Stops the thread, waiting without limit. */
    virtual ~Thread();
    Thread (const Thread&) = delete;
    Thread& operator= (const Thread&) = delete;

    /** The thread's work. */
    virtual void run() = 0;

    /** Starts the thread with the stored priority; on a running thread it only clears the exit request. */
    void startThread();
    /** Starts with priority p, or applies p to the running thread (see the class notes). */
    void startThread (int priority);

    /** Asks the thread to exit and waits up to t ms (negative: without limit, 0: not at all).
        True when the thread ended (or was not running); false when it is still running. */
    bool stopThread (int timeOutMilliseconds);

    /** Sets the exit request. */
    void signalThreadShouldExit() noexcept { m_shouldExit.store (true); }
    /** Whether the exit request is set (read by `run`). */
    bool threadShouldExit() const noexcept { return m_shouldExit.load(); }
    bool exitRequested() const noexcept { return threadShouldExit(); }

    bool isThreadRunning() const noexcept { return m_threadHandle.load() != nullptr; }

    /** True when the thread ended within t ms (negative: waits without limit). */
    bool waitForThreadToExit (int timeOutMilliseconds) const;

    /** Changes the priority (see the class notes); false when the platform refused it. */
    bool setPriority (int priority);
    int getPriority() const noexcept { return m_priority.load(); }

    /** Stores an affinity mask for the next start (not supported here: each start reports it). */
    void setAffinityMask (unsigned int mask) noexcept { m_affinityMask = mask; }

    /** Waits on the thread's wake event (negative: no limit); true when notified. */
    bool wait (int timeOutMilliseconds) const { return m_wakeEvent.wait (timeOutMilliseconds); }
    /** Signals the wake event. */
    void notify() const { m_wakeEvent.signal(); }

    const String& getThreadName() const noexcept { return m_threadName; }
    void* getThreadId() const noexcept { return m_threadId.load(); }

    /** The thread's body: start gate, affinity, `run`, then the handle is cleared. */
    void threadEntryPoint();

    //==============================================================================
    /** The Thread whose body runs on the calling thread, or null. */
    static Thread* getCurrentThread() noexcept;
    /** The calling thread's platform handle (pthread_self). */
    static void* getCurrentThreadId() noexcept;
    static bool setCurrentThreadPriority (int priority) noexcept;
    /** Applies priority p (clamped to 0..10) to a thread (null: the calling one); false when refused. */
    static bool setThreadPriority (void* handle, int priority) noexcept;
    /** Not supported: reports it and changes nothing. */
    static void setCurrentThreadAffinityMask (unsigned int mask) noexcept;
    /** Names the calling thread (the kernel keeps the first 15 bytes). */
    static void setCurrentThreadName (const String& name) noexcept;

    /** Sleeps for ms / 1000 seconds and (ms mod 1000) milliseconds (nanosleep); 0 or less returns at once. */
    static void sleep (int milliseconds) noexcept;
    /** Gives the rest of the time slice to other threads (sched_yield). */
    static void yield() noexcept;

private:
    bool launchThread();
    void closeThreadHandle() noexcept;

    const String m_threadName;
    std::atomic<void*> m_threadHandle { nullptr };
    std::atomic<void*> m_threadId { nullptr };
    CriticalSection m_startStopLock;
    WaitableEvent m_startSuspensionEvent;
    WaitableEvent m_wakeEvent;
    std::atomic<int> m_priority { 5 };
    unsigned int m_affinityMask = 0;
    std::atomic<bool> m_shouldExit { false };
    std::atomic<bool> m_bodyRunning { false };
};

/** The body of a Thread (argument: the Thread). */
void _thread_entry_point_ (void* thread);
} // namespace ostrel

/** The start routine handed to the platform. */
extern "C" void* ostrelThreadEntryProc (void* thread);
