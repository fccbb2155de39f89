#pragma once

#include <pthread.h>

namespace ostrel
{
/** A recursive mutex with priority inheritance. The holder may enter again and must exit as
    often as it entered. */
class CriticalSection
{
public:
    CriticalSection() noexcept;
    ~CriticalSection();
    CriticalSection (const CriticalSection&) = delete;
    CriticalSection& operator= (const CriticalSection&) = delete;

    /** Blocks until the lock is held. */
    void enter() const noexcept;

    /** Takes the lock when that needs no waiting (also when the caller holds it already). */
    bool tryEnter() const noexcept;

    /** Releases one entry. */
    void exit() const noexcept;

private:
    mutable pthread_mutex_t m_mutex;
};

/** A waitable event: `signal` triggers it and wakes every waiter; with automatic reset the one
    waiter that returns true clears it again, with manual reset it stays triggered until `reset`. */
class WaitableEvent
{
public:
    explicit WaitableEvent (bool useManualReset = false) noexcept;
    ~WaitableEvent();
    WaitableEvent (const WaitableEvent&) = delete;
    WaitableEvent& operator= (const WaitableEvent&) = delete;

    /** Waits until triggered: true when it was or became triggered, false after the time-out
        (milliseconds; negative waits without limit, 0 only looks). */
    bool wait (int timeOutMilliseconds = -1) const noexcept;

    /** Triggers the event and wakes all waiters; an already triggered event is left alone. */
    void signal() const noexcept;

    /** Clears the trigger. */
    void reset() const noexcept;

    /** The absolute wall-clock deadline for a time-out of t ms from `nowSeconds`/`nowMicros`
        (the carry from nanoseconds into seconds is the point; shown for tests). */
    static timespec deadlineFrom (long long nowSeconds, long nowMicros, int timeOutMilliseconds) noexcept;

private:
    mutable pthread_cond_t m_condition;
    mutable pthread_mutex_t m_mutex;
    mutable bool m_triggered = false;
    const bool m_useManualReset;
};
} // namespace ostrel
