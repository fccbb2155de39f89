#include "WideLoops.h"

#include <atomic>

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

// Checked once when the library loads, so the audio thread never meets a first-use guard.
const bool processorHasThem = detect();
const bool processorHas512 = processorHasThem && detect512();
} // namespace

bool inUse() noexcept { return processorHasThem && allowed.load (std::memory_order_relaxed); }

void allow (bool on) noexcept { allowed.store (on, std::memory_order_relaxed); }

bool avx512InUse() noexcept { return processorHas512 && inUse() && allowed512.load (std::memory_order_relaxed); }

void allowAvx512 (bool on) noexcept { allowed512.store (on, std::memory_order_relaxed); }
} // namespace EffectRack::WideLoops
