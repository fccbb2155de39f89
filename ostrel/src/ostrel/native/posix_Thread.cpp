// The POSIX side of the thread class: creation, scheduling, names, sleeping.
#include "../Logger.h"
#include "../Thread.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace ostrel
{
bool Thread::launchThread()
{
    // The handle is nulled before creation, so after a failed pthread_create it reads null rather
    // than a value from an earlier launch.
    m_threadHandle.store (nullptr);

    pthread_t handle {};
    if (pthread_create (&handle, nullptr, ostrelThreadEntryProc, this) != 0)
        return false;

    // A detached thread frees its own resources when it ends, so it must never be passed to
    // pthread_join.
    pthread_detach (handle);
    void* const h = reinterpret_cast<void*> (handle);
    m_threadId.store (h);
    m_threadHandle.store (h);
    return true;
}

void* Thread::getCurrentThreadId() noexcept
{
    return reinterpret_cast<void*> (pthread_self());
}

bool Thread::setThreadPriority (void* handle, int priority) noexcept
{
    priority = std::clamp (priority, 0, 10);
    const pthread_t thread = handle != nullptr ? reinterpret_cast<pthread_t> (handle) : pthread_self();

    int policy = 0;
    sched_param param {};
    if (pthread_getschedparam (thread, &policy, &param) != 0)
        return false;

    // Priority 0 selects normal time sharing; 1 to 10 are spread over the round-robin range. Where
    // that range is 1 to 99, as on Linux, 5 gives 1 + 98 * 5 / 10 = 50 and 10 gives 99.
    policy = priority == 0 ? SCHED_OTHER : SCHED_RR;
    const int minPriority = sched_get_priority_min (policy);
    const int maxPriority = sched_get_priority_max (policy);
    param.sched_priority = minPriority + (maxPriority - minPriority) * priority / 10;

    return pthread_setschedparam (thread, policy, &param) == 0;
}

void Thread::setCurrentThreadAffinityMask (unsigned int) noexcept
{
    logAssertion ("ostrel/src/ostrel/native/posix_Thread", 161);
}

void Thread::setCurrentThreadName (const String& name) noexcept
{
    // The kernel takes at most 15 bytes; cut at a character boundary.
    const char* text = name.toRawUTF8();
    // n counts the bytes scanned, while cut moves only when the following byte is not a UTF-8
    // continuation byte. With 14 ASCII letters and then a two-byte character, n reaches 15 but cut
    // stays at 14, dropping the whole character.
    size_t n = 0, cut = 0;
    while (text[n] != 0 && n < 15)
    {
        ++n;
        if ((static_cast<unsigned char> (text[n]) & 0xC0) != 0x80)
            cut = n;
    }
    char buffer[16] = {};
    for (size_t i = 0; i < cut; ++i)
        buffer[i] = text[i];
    pthread_setname_np (pthread_self(), buffer);
}

void Thread::sleep (int milliseconds) noexcept
{
    if (milliseconds <= 0)
        return;

    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec remaining { milliseconds / 1000, static_cast<long> (milliseconds % 1000) * 1000000L };
    // A signal may cut the sleep short; sleep on for what is left.
    while (nanosleep (&remaining, &remaining) == -1 && errno == EINTR)
    {
    }
}

void Thread::yield() noexcept
{
    sched_yield();
}
} // namespace ostrel
