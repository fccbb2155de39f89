/*
 * A bounded ring that takes requests from several producers and hands them to one consumer. A
 * cell's sequence equals the position when free for push, position + 1 once filled, and position +
 * capacity after pop, ready for the next lap. Producers compete for tail, but pop merely stores
 * head, so pop and drain must never run concurrently.
 */
#include "AppointedRequestQueue.h"

#include <juce_core/juce_core.h>

AppointedRequestQueue::AppointedRequestQueue() noexcept
{
    for (std::size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool AppointedRequestQueue::push (const Request& r) noexcept
{
    auto pos = tail.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[pos & (capacity - 1)];
        const auto seq = cell.sequence.load (std::memory_order_acquire);
        const auto diff = (std::int64_t) seq - (std::int64_t) pos;
        if (diff == 0)
        {
            // On failure pos receives the current tail, and the loop tries again.
            if (tail.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
            {
                cell.request = r;
                // The release store publishes the request written just before it.
                cell.sequence.store (pos + 1, std::memory_order_release);
                return true;
            }
        }
        else if (diff < 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            if (! fullReported.exchange (true, std::memory_order_relaxed))
                juce::Logger::writeToLog ("Appointed-string requests: the queue of 4096 is full; request dropped");
            return false;
        }
        else
        {
            // Another producer has already taken this position.
            pos = tail.load (std::memory_order_relaxed);
        }
    }
}

bool AppointedRequestQueue::pop (Request& r) noexcept
{
    const auto pos = head.load (std::memory_order_relaxed);
    auto& cell = cells[pos & (capacity - 1)];
    const auto seq = cell.sequence.load (std::memory_order_acquire);
    if ((std::int64_t) seq - (std::int64_t) (pos + 1) < 0)
        return false;
    r = cell.request;
    cell.sequence.store (pos + capacity, std::memory_order_release);
    head.store (pos + 1, std::memory_order_relaxed);
    return true;
}

void AppointedRequestQueue::drain() noexcept
{
    Request r;
    while (pop (r))
    {
    }
}
