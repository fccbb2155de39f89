#include "WideLoops.h"

#include <atomic>

namespace EffectRack::WideLoops
{
namespace
{
std::atomic<bool> allowed { true };

bool processorHasThem() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}
} // namespace

bool inUse() noexcept { return processorHasThem() && allowed.load (std::memory_order_relaxed); }

void allow (bool on) noexcept { allowed.store (on, std::memory_order_relaxed); }
} // namespace EffectRack::WideLoops
