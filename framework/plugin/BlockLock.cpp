/*
 * Takes the block lock by spinning briefly and then yielding, and switches the SSE control
 * register for a scope, doing nothing where the build has no such register.
 */
#include "BlockLock.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define GORVANTH_HAS_MXCSR 1
#else
 #define GORVANTH_HAS_MXCSR 0
#endif

void BlockLock::acquire() noexcept
{
    for (int i = 0; i < 21; ++i)
        if (tryAcquire())
            return;

    while (! tryAcquire())
        sched_yield();
}

uint32_t ScopedDenormalGuard::current() noexcept
{
#if GORVANTH_HAS_MXCSR
    return (uint32_t) _mm_getcsr();
#else
    return 0;
#endif
}

void ScopedDenormalGuard::set (uint32_t value) noexcept
{
#if GORVANTH_HAS_MXCSR
    _mm_setcsr (value);
#else
    (void) value;
#endif
}

ScopedDenormalGuard::ScopedDenormalGuard() noexcept
{
#if GORVANTH_HAS_MXCSR
    saved = current();
    if (saved != blockMode)
    {
        set (blockMode);
        changed = true;
    }
#endif
}

ScopedDenormalGuard::~ScopedDenormalGuard()
{
    // Writes back only after a switch, so a nested guard that found blockMode already set leaves
    // it to the outer one.
    if (changed)
        set (saved);
}
