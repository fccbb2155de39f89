// Object-pool benchmark: allocate/release throughput of ObjectPool against a free list kept in
// Boost's lock-free queue (1 and 4 threads, reported as ratios), and the worst-case time of one
// allocation while another thread keeps growing the pool.
//
// Run by hand: build-*/framework/framework_bench [seconds per measurement, default 0.5]

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "ObjectPool.h"
#include "ThreadedRun.h"

#include <boost/lockfree/queue.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Event
{
    unsigned char bytes[64];
};

constexpr int blockItems = 4096;
using EventPool = ObjectPool<Event, true, blockItems>;

/** The same job on Boost's queue: a free list of pre-allocated items. */
class BoostFreeList
{
public:
    explicit BoostFreeList (int items) : m_queue ((std::size_t) items + 64), m_storage ((std::size_t) items)
    {
        for (auto& e : m_storage)
            m_queue.bounded_push (&e);
    }

    void* allocate()
    {
        void* item = nullptr;
        while (! m_queue.pop (item)) {}
        return item;
    }

    void release (void* item) { while (! m_queue.bounded_push (item)) {} }

private:
    boost::lockfree::queue<void*> m_queue;
    std::vector<Event> m_storage;
};

/** Allocate/release pairs per second over all threads; each thread holds a few items at a time,
    as an audio block does with its events. */
template <typename FreeList>
double pairsPerSecond (FreeList& list, int threads, double seconds)
{
    return operationsPerSecond (threads, seconds, [&] (int, const std::atomic<bool>& stop) {
        void* held[8];
        long long pairs = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            for (auto*& h : held)
                h = list.allocate();
            for (auto* h : held)
                list.release (h);
            pairs += 8;
        }
        return pairs;
    });
}

struct Latency
{
    double worstMicros = 0, p999Micros = 0, medianMicros = 0;
    long long samples = 0;
    int blocksAdded = 0, ringGrowths = 0;
    double longestExclusiveMicros = 0;
    bool realtime = false;
};

/** Runs the timed thread as an audio thread would run (SCHED_FIFO), so that preemption by other
    processes does not hide the pool's own waits; false when the system refuses. */
bool makeThisThreadRealtime()
{
    sched_param param {};
    param.sched_priority = 10;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

void makeThisThreadNormal()
{
    sched_param param {};
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &param);
}

enum class Other
{
    idle,       // nobody else uses the pool
    addsBlocks, // another thread adds blocks ahead of need (free ring grows with them)
    drains      // another thread takes items and keeps them, so allocations find the pool dry
};

/** One thread allocates and releases one item at a time and times every allocation while another
    thread does `other` to the same pool. */
Latency allocationLatency (Other other, double seconds)
{
    constexpr int maxBlocks = 256; // 64 MB of items; the free ring grows from 2^17 to 2^21 slots
    auto pool = std::make_unique<EventPool>();
    std::atomic<bool> stop { false };
    std::vector<void*> taken;
    taken.reserve ((std::size_t) maxBlocks * blockItems);

    std::thread grower;
    if (other == Other::addsBlocks)
        grower = std::thread ([&] {
            // Real-time as well, so the figures show the pool's own waits rather than the grower
            // being preempted by other processes in its exclusive step (a priority inversion
            // that any exclusive step has).
            const bool growerRealtime = makeThisThreadRealtime();
            (void) growerRealtime;
            while (! stop.load (std::memory_order_relaxed) && pool->blockCount() < (std::size_t) maxBlocks)
            {
                pool->grow();
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    else if (other == Other::drains)
        grower = std::thread ([&] {
            while (! stop.load (std::memory_order_relaxed) && taken.size() < taken.capacity())
                taken.push_back (pool->allocate());
        });

    std::vector<float> micros;
    micros.reserve (1u << 24);
    std::fill (micros.data(), micros.data() + micros.capacity(), 0.0f); // no page faults while timing
    const bool realtime = makeThisThreadRealtime();
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);

    while (Clock::now() < end && micros.size() < micros.capacity())
    {
        const auto before = Clock::now();
        void* item = pool->allocate();
        const auto after = Clock::now();
        pool->release (item);
        micros.push_back ((float) std::chrono::duration<double, std::micro> (after - before).count());
    }

    stop = true;
    if (realtime)
        makeThisThreadNormal();
    if (grower.joinable())
        grower.join();

    Latency result;
    result.realtime = realtime;
    result.samples = (long long) micros.size();
    std::sort (micros.begin(), micros.end());
    result.worstMicros = micros.back();
    result.p999Micros = micros[(std::size_t) ((double) (micros.size() - 1) * 0.999)];
    result.medianMicros = micros[micros.size() / 2];
    result.blocksAdded = (int) pool->blockCount() - 1;
    result.ringGrowths = pool->freeQueue().growCount();
    result.longestExclusiveMicros = (double) pool->freeQueue().longestExclusiveNanos() / 1000.0;

    for (auto* item : taken)
        pool->release (item);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: framework_bench [seconds per measurement, default 0.4] [--verbose]\n"); r >= 0)
        return r;
    // Under 0.9 s: a real-time thread that runs longer is throttled by the kernel.
    const double seconds = argc > 1 ? std::clamp (std::atof (argv[1]), 0.05, 0.8) : 0.4;

    std::printf ("allocate/release pairs per second (each thread holds 8 items at a time)\n");
    std::printf ("%-8s %16s %16s %10s\n", "threads", "ObjectPool", "boost::lockfree", "ratio");

    for (int threads : { 1, 4 })
    {
        EventPool pool;
        BoostFreeList boost (blockItems);
        const double ours = pairsPerSecond (pool, threads, seconds);
        const double theirs = pairsPerSecond (boost, threads, seconds);
        std::printf ("%-8d %16.0f %16.0f %10.2f\n", threads, ours, theirs, ours / theirs);
    }

    std::printf ("\nallocation time on one thread (microseconds)\n");
    std::printf ("%-28s %10s %10s %10s %10s %8s %8s %12s\n", "", "median", "p99.9", "worst", "samples", "blocks", "grows",
                 "exclusive");

    const std::pair<Other, const char*> cases[] = { { Other::idle, "alone" },
                                                    { Other::addsBlocks, "another thread grows it" },
                                                    { Other::drains, "another thread drains it" } };
    for (const auto& [other, name] : cases)
    {
        const auto l = allocationLatency (other, seconds);
        std::printf ("%-28s %10.3f %10.3f %10.1f %10lld %8d %8d %12.1f%s\n", name, l.medianMicros, l.p999Micros,
                     l.worstMicros, l.samples, l.blocksAdded, l.ringGrowths, l.longestExclusiveMicros,
                     l.realtime ? "" : "  (not real-time)");
    }
    std::printf ("(\"drains\": the timed thread itself often finds the pool dry and adds blocks from the heap;\n"
                 " \"exclusive\": the longest time a growth of the free ring kept other threads waiting;\n"
                 " a worst case far above it is the growing thread being preempted by other processes)\n");

    return 0;
}
