// Lock-free queue and object pool of the core library against Boost's lock-free queue and a
// std::mutex + std::deque, with 1 and 4 producer/consumer pairs; printed as operations per
// second and as ratios (ours / peer; above 1 is faster).
//
// Run by hand: build/ostrel/ostrel_bench [seconds per measurement, default 0.5]

#include "BenchArguments.h"
#include <ostrel/LfQueue.h>
#include <ostrel/ObjectPool.h>

#include "ThreadedRun.h"

#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct OstrelQueue
{
    ostrel::LfQueue<void*> queue { 17 };
    void push (void* v) { queue.push (v); }
    bool pop (void*& v) { return queue.pop (v); }
};

struct BoostQueue
{
    // 131072 nodes are allocated up front, well above the 60000 items at which the producers
    // pause, so the throughput run does not time node allocation.
    boost::lockfree::queue<void*> queue { 1 << 17 };
    // Boost's push returns false when it cannot get a node, so it is retried until the item is in;
    // a dropped item would leave the in-flight count too high.
    void push (void* v) { while (! queue.push (v)) {} }
    bool pop (void*& v) { return queue.pop (v); }
};

struct MutexQueue
{
    std::mutex lock;
    std::deque<void*> queue;
    void push (void* v)
    {
        std::lock_guard<std::mutex> g (lock);
        queue.push_back (v);
    }
    bool pop (void*& v)
    {
        // The empty test and the removal share one lock, otherwise another consumer could take the
        // last item between them.
        std::lock_guard<std::mutex> g (lock);
        if (queue.empty())
            return false;
        v = queue.front();
        queue.pop_front();
        return true;
    }
};

/** Items moved per second: `pairs` producers push, `pairs` consumers pop. */
template <typename Queue>
double queueThroughput (int pairs, double seconds)
{
    Queue q;
    // Only throttles the producers and publishes no data, so relaxed order is enough. It is signed
    // because a consumer can pop an item and subtract it before its producer has added it, which
    // takes the count briefly below zero.
    std::atomic<long long> inFlight { 0 };
    // Threads numbered below pairs produce and the rest consume: with 4 pairs, 0 to 3 push and 4
    // to 7 pop.
    return operationsPerSecond (2 * pairs, seconds, [&] (int t, const std::atomic<bool>& stop) -> long long {
        long long n = 0;
        if (t < pairs)
        {
            // Counts from 1 so that the first pointer pushed is not null. The values are just
            // numbers in pointer form and must not be dereferenced.
            long i = 1;
            while (! stop.load (std::memory_order_relaxed))
            {
                // Keep the queue from growing without bound when consumers are slower.
                if (inFlight.load (std::memory_order_relaxed) > 60000)
                {
                    std::this_thread::yield();
                    continue;
                }
                // The check and the later increment are separate steps, so several producers can
                // pass together and overshoot the limit by one item each.
                q.push (reinterpret_cast<void*> (i++));
                inFlight.fetch_add (1, std::memory_order_relaxed);
            }
            return 0;   // only items popped count
        }
        void* v;
        // A failed pop just tries again, and the loop ends on the stop flag even if items remain,
        // so leftovers are not counted.
        while (! stop.load (std::memory_order_relaxed))
            if (q.pop (v))
            {
                ++n;
                inFlight.fetch_sub (1, std::memory_order_relaxed);
            }
        return n;
    });
}

struct Item
{
    unsigned char bytes[48];
};

struct OstrelPool
{
    ostrel::ObjectPool<Item> pool { 1 };
    void* acquire() { return pool.acquireItem(); }
    void release (void* p) { pool.recycleItem (static_cast<Item*> (p)); }
};

// Baseline pool: a fixed block of items whose free ones wait as pointers in the queue under test,
// so acquire is a pop and release is a push.
template <typename Queue>
struct FreeListPool
{
    explicit FreeListPool() : storage (4096 * 4)
    {
        // The storage has its final size of 16384 items before their addresses are queued. It must
        // not be resized afterwards, since that would leave the queued pointers dangling.
        for (auto& e : storage)
            queue.push (&e);
    }
    void* acquire()
    {
        void* v = nullptr;
        // Spins while the free list is empty. Four threads holding eight items each take at most
        // 32 of the 16384, so the wait is not for want of items.
        while (! queue.pop (v)) {}
        return v;
    }
    void release (void* p) { queue.push (p); }

    Queue queue;
    std::vector<Item> storage;
};

/** Acquire/release pairs per second; each thread holds eight items at a time. */
template <typename Pool>
double poolThroughput (int threads, double seconds)
{
    Pool pool;
    return operationsPerSecond (threads, seconds, [&] (int, const std::atomic<bool>& stop) {
        void* held[8];
        long long n = 0;
        // The stop flag is read only between rounds, so a thread returns all eight items before it
        // ends and its count is a multiple of eight.
        while (! stop.load (std::memory_order_relaxed))
        {
            for (auto*& h : held)
                h = pool.acquire();
            for (auto* h : held)
                pool.release (h);
            n += 8;
        }
        return n;
    });
}
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv, "usage: ostrel_bench [seconds per measurement, default 0.5]\n"); r >= 0)
        return r;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 0.5;

    std::printf ("%-30s %12s %12s %12s %9s %9s\n", "", "ostrel/s", "boost/s", "mutex/s", "vs boost", "vs mutex");
    for (int pairs : { 1, 4 })
    {
        // The three kinds run one after another, so they do not compete with each other for the
        // processor.
        const double o = queueThroughput<OstrelQueue> (pairs, seconds);
        const double b = queueThroughput<BoostQueue> (pairs, seconds);
        const double m = queueThroughput<MutexQueue> (pairs, seconds);
        std::printf ("queue, %d producer+consumer pair%s %12.3g %12.3g %12.3g %9.2f %9.2f\n", pairs, pairs > 1 ? "s" : " ", o, b, m, o / b, o / m);
    }
    for (int threads : { 1, 4 })
    {
        const double o = poolThroughput<OstrelPool> (threads, seconds);
        const double b = poolThroughput<FreeListPool<BoostQueue>> (threads, seconds);
        const double m = poolThroughput<FreeListPool<MutexQueue>> (threads, seconds);
        std::printf ("pool, %d thread%s                 %12.3g %12.3g %12.3g %9.2f %9.2f\n", threads, threads > 1 ? "s" : " ", o, b, m, o / b, o / m);
    }
    return 0;
}
