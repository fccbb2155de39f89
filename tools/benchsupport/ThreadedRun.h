#pragma once

// Throughput of work shared by several threads.

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

/** Starts `threads` threads at once, each running `body (index, stop)` until `stop` turns true
    `seconds` later; a body returns how many operations it counts. Returns the operations of all
    threads per second of wall time. */
template <typename Body>
double operationsPerSecond (int threads, double seconds, Body body)
{
    std::atomic<bool> go { false }, stop { false };
    std::atomic<long long> total { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            while (! go.load()) {}
            total += body (t, std::as_const (stop));
        });

    const auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    stop = true;
    for (auto& w : workers)
        w.join();
    return static_cast<double> (total.load()) / std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
