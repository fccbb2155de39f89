/*
 * Spins on one atomic word until a compare-and-swap takes it for reading or writing, with backOff
 * between failed tries counting them in a variable local to each entry.
 */
#include "SpinRWLock.h"

#include "Thread.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace ostrel
{
void SpinRWLock::backOff (int& failures) noexcept
{
    if (++failures >= spinsBeforeYield)
    {
        Thread::yield();
        failures = 0;
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

void SpinRWLock::EnterRead() noexcept
{
    int failures = 0;
    for (;;)
    {
        int32_t v = m_value.load();
        // Another reader changing the word between the load and the swap also fails the swap, so
        // the loop starts over.
        if (v != -1 && m_value.compare_exchange_strong (v, v + 1))
            return;
        backOff (failures);
    }
}

void SpinRWLock::EnterWrite() noexcept
{
    int failures = 0;
    for (;;)
    {
        int32_t expected = 0;
        if (m_value.compare_exchange_strong (expected, -1))
            return;
        backOff (failures);
    }
}

int SpinRWLock::EnterWriteAny() noexcept
{
    EnterWrite();
    return 0;
}
} // namespace ostrel
