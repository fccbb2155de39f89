#include "WideLoops.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace EffectRack::WideLoops
{
namespace
{
std::atomic<bool> allowed { true }, allowed512 { true };

bool detect() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();   // this runs among the static initialisers
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

bool detect512() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#else
    return false;
#endif
}

/** The widest set that GORVANTH_LOOPS allows: 0 "sse2", 1 "avx2", 2 anything else (or unset). */
int ceilingFromEnvironment() noexcept
{
    const char* value = std::getenv ("GORVANTH_LOOPS");
    if (value == nullptr)
        return 2;
    if (std::strcmp (value, "sse2") == 0)
        return 0;
    if (std::strcmp (value, "avx2") == 0)
        return 1;
    return 2;
}

// Checked once when the library loads, so the audio thread never meets a first-use guard.
const int ceiling = ceilingFromEnvironment();
const bool processorHasThem = ceiling >= 1 && detect();
const bool processorHas512 = processorHasThem && ceiling >= 2 && detect512();
} // namespace

bool inUse() noexcept { return processorHasThem && allowed.load (std::memory_order_relaxed); }

void allow (bool on) noexcept { allowed.store (on, std::memory_order_relaxed); }

bool avx512InUse() noexcept { return processorHas512 && inUse() && allowed512.load (std::memory_order_relaxed); }

void allowAvx512 (bool on) noexcept { allowed512.store (on, std::memory_order_relaxed); }

const char* name() noexcept { return avx512InUse() ? "AVX-512VL" : inUse() ? "AVX2/FMA" : "SSE2"; }
} // namespace EffectRack::WideLoops
