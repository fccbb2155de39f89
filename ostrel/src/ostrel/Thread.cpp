#include "Thread.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace ostrel
{
void Thread::sleep (int milliseconds) noexcept
{
    if (milliseconds <= 0)
        return;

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
