/*
 * Reads time through one atomic function pointer that starts at the steady clock, so a source set
 * on one thread is picked up by later reads without a lock.
 */
#include "GuiClock.h"

#include <atomic>
#include <chrono>

namespace
{
int64_t steadyMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

std::atomic<GuiClock::Source> currentSource { &steadyMs };
} // namespace

int64_t GuiClock::nowMs() noexcept
{
    return currentSource.load (std::memory_order_relaxed)();
}

void GuiClock::setSource (Source source) noexcept
{
    currentSource.store (source != nullptr ? source : &steadyMs, std::memory_order_relaxed);
}
