/*
 * Makes threads exclude and wait for one another by spinning, by a pthread mutex, or by an event
 * that pairs a flag with a condition variable. The event's flag is read and changed only with its
 * mutex held, so a signal sent before the wait is remembered and not lost. A waiter sleeps until
 * the flag is set or its deadline passes.
 */
#include "CriticalSection.h"
#include "SpinLock.h"
#include "Thread.h"

#include <cerrno>
#include <sys/time.h>

namespace ostrel
{
void SpinLock::enter() const noexcept
{
    // The first 21 tries suit a lock held very briefly; after that each failed try yields, so the
    // holder can get the processor.
    for (int i = 0; i < 21; ++i)
        if (tryEnter())
            return;

    while (! tryEnter())
        Thread::yield();
}

//==============================================================================
CriticalSection::CriticalSection() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    // The owning thread may enter again, but must exit as often as it entered before another
    // thread can get in.
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&m_mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy (&m_mutex); }
void CriticalSection::enter() const noexcept { pthread_mutex_lock (&m_mutex); }
bool CriticalSection::tryEnter() const noexcept { return pthread_mutex_trylock (&m_mutex) == 0; }
void CriticalSection::exit() const noexcept { pthread_mutex_unlock (&m_mutex); }

//==============================================================================
WaitableEvent::WaitableEvent (bool useManualReset) noexcept : m_useManualReset (useManualReset)
{
    pthread_cond_init (&m_condition, nullptr);

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&m_mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

WaitableEvent::~WaitableEvent()
{
    pthread_cond_destroy (&m_condition);
    pthread_mutex_destroy (&m_mutex);
}

timespec WaitableEvent::deadlineFrom (long long nowSeconds, long nowMicros, int t) noexcept
{
    timespec deadline;
    deadline.tv_sec = static_cast<time_t> (nowSeconds + t / 1000);
    // For t = 1500 and nowMicros = 700000 this gives 1200000000, so one second is carried and
    // 200000000 remains. Both parts are under a second, so one carry is enough.
    long long nanos = (static_cast<long long> (nowMicros) + (t % 1000) * 1000LL) * 1000LL;
    if (nanos >= 1000000000LL)
    {
        nanos -= 1000000000LL;
        ++deadline.tv_sec;
    }
    deadline.tv_nsec = static_cast<long> (nanos);
    return deadline;
}

bool WaitableEvent::wait (int timeOutMilliseconds) const noexcept
{
    pthread_mutex_lock (&m_mutex);

    if (! m_triggered)
    {
        if (timeOutMilliseconds < 0)
        {
            // A wake-up may be spurious, or another waiter may already have taken the signal, so
            // the flag decides.
            while (! m_triggered)
                pthread_cond_wait (&m_condition, &m_mutex);
        }
        else
        {
            timeval now;
            gettimeofday (&now, nullptr);
            // Computed once as an absolute time, so repeated wake-ups do not lengthen the wait.
            const timespec deadline = deadlineFrom (now.tv_sec, now.tv_usec, timeOutMilliseconds);

            while (! m_triggered)
            {
                if (pthread_cond_timedwait (&m_condition, &m_mutex, &deadline) == ETIMEDOUT && ! m_triggered)
                {
                    pthread_mutex_unlock (&m_mutex);
                    return false;
                }
            }
        }
    }

    // Cleared before the mutex is released: the broadcast wakes all waiters, but with automatic
    // reset one consumes the signal and the others wait on.
    if (! m_useManualReset)
        m_triggered = false;

    pthread_mutex_unlock (&m_mutex);
    return true;
}

void WaitableEvent::signal() const noexcept
{
    pthread_mutex_lock (&m_mutex);
    if (! m_triggered)
    {
        m_triggered = true;
        pthread_cond_broadcast (&m_condition);
    }
    pthread_mutex_unlock (&m_mutex);
}

void WaitableEvent::reset() const noexcept
{
    pthread_mutex_lock (&m_mutex);
    m_triggered = false;
    pthread_mutex_unlock (&m_mutex);
}
} // namespace ostrel
