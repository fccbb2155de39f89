#pragma once

// Timing a short call: the fastest of several rounds, so that a round slowed by another process
// does not count.

#include <algorithm>
#include <chrono>

/** Nanoseconds per call of `fn` over `calls` calls: the best of `rounds` rounds. */
template <typename Fn>
double bestNsPerCall (int rounds, int calls, Fn&& fn)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            fn();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min (best, std::chrono::duration<double, std::nano> (t1 - t0).count() / calls);
    }
    return best;
}
