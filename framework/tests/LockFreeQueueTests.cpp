#include "AllocationCounter.h"
#include "LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace
{
void* asValue (std::uintptr_t n) { return reinterpret_cast<void*> (n); }
std::uintptr_t asNumber (void* p) { return reinterpret_cast<std::uintptr_t> (p); }

/** Values are (producer << 32) | index, index from 1: each must have been taken exactly once. */
template <typename Lists>
void expectEveryValueTakenOnce (const Lists& taken, int producers, int perProducer)
{
    std::vector<std::vector<std::uint8_t>> seen ((std::size_t) producers, std::vector<std::uint8_t> ((std::size_t) perProducer, 0));
    for (const auto& list : taken)
        for (auto n : list)
            ++seen[(std::size_t) (n >> 32)][(std::size_t) (n & 0xffffffffu) - 1];
    for (const auto& perProducerSeen : seen)
        for (auto count : perProducerSeen)
            ASSERT_EQ (count, 1);
}
/** Producers push (producer << 32) | index values (index from 1); consumers pop them, each
    checking that it sees every producer's values in order. Tests may add threads of their own. */
struct QueueTraffic
{
    LockFreeQueue& queue;
    int producers, consumers, perProducer;
    bool yieldWhenEmpty; // false keeps consumers hammering the ring, e.g. during a grow's copy

    std::atomic<int> consumed { 0 };
    std::atomic<bool> orderBroken { false };
    std::vector<std::vector<std::uintptr_t>> taken {};
    std::vector<std::thread> threads {};

    bool done() const { return consumed.load() >= producers * perProducer; }

    void start()
    {
        for (int p = 0; p < producers; ++p)
            threads.emplace_back ([this, p] {
                for (int i = 0; i < perProducer; ++i)
                    queue.push (asValue (((std::uintptr_t) p << 32) | (std::uintptr_t) (i + 1)));
            });

        taken.resize ((std::size_t) consumers);
        for (int c = 0; c < consumers; ++c)
            threads.emplace_back ([this, c] {
                std::vector<int> lastOf ((std::size_t) producers, 0);
                while (! done())
                {
                    void* value = nullptr;
                    if (! queue.pop (value))
                    {
                        if (yieldWhenEmpty)
                            std::this_thread::yield();
                        continue;
                    }
                    ++consumed;
                    const auto n = asNumber (value);
                    const int producer = (int) (n >> 32), index = (int) (n & 0xffffffffu);
                    if (index <= lastOf[(std::size_t) producer])
                        orderBroken = true; // one consumer must see each producer's values in order
                    lastOf[(std::size_t) producer] = index;
                    taken[(std::size_t) c].push_back (n);
                }
            });
    }

    /** Joins every thread, then checks order, once-only delivery and that the ring is empty. */
    void finishAndCheck()
    {
        for (auto& t : threads)
            t.join();
        EXPECT_FALSE (orderBroken.load());
        expectEveryValueTakenOnce (taken, producers, perProducer);
        void* value = nullptr;
        EXPECT_FALSE (queue.pop (value));
    }
};
} // namespace

TEST (LockFreeQueue, HoldsCapacityMinusOneThenGrowsKeepingOrder)
{
    LockFreeQueue queue (11);
    void* value = nullptr;
    EXPECT_FALSE (queue.pop (value));

    for (std::uintptr_t i = 1; i <= 2047; ++i)
        queue.push (asValue (i));
    EXPECT_EQ (queue.capacity(), 2048u);
    EXPECT_EQ (queue.growCount(), 0);

    queue.push (asValue (2048));
    EXPECT_EQ (queue.capacity(), 4096u);
    EXPECT_EQ (queue.growCount(), 1);
    EXPECT_EQ (queue.sizeApprox(), 2048u);

    for (std::uintptr_t i = 1; i <= 2048; ++i)
    {
        ASSERT_TRUE (queue.pop (value));
        ASSERT_EQ (asNumber (value), i);
    }
    EXPECT_FALSE (queue.pop (value));
}

TEST (LockFreeQueue, GrowthAfterTheRingWrappedKeepsOrder)
{
    LockFreeQueue queue (3); // 8 slots, 7 values
    void* value = nullptr;
    std::uintptr_t next = 1, expected = 1;

    for (int round = 0; round < 5; ++round) // move the read index around the ring
    {
        for (int i = 0; i < 5; ++i)
            queue.push (asValue (next++));
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE (queue.pop (value));
            ASSERT_EQ (asNumber (value), expected++);
        }
    }

    for (int i = 0; i < 20; ++i)
        queue.push (asValue (next++));
    EXPECT_EQ (queue.capacity(), 32u);

    while (queue.pop (value))
        ASSERT_EQ (asNumber (value), expected++);
    EXPECT_EQ (expected, next);
}

TEST (LockFreeQueue, ReserveMakesRoomWithoutLosingValues)
{
    LockFreeQueue queue (2);
    queue.push (asValue (1));
    queue.push (asValue (2));
    queue.reserve (100);
    EXPECT_GE (queue.capacity() - 1, 100u);
    void* value = nullptr;
    ASSERT_TRUE (queue.pop (value));
    EXPECT_EQ (asNumber (value), 1u);
    ASSERT_TRUE (queue.pop (value));
    EXPECT_EQ (asNumber (value), 2u);
}

TEST (LockFreeQueue, ConcurrentProducersAndConsumersDeliverEveryValueOnceInProducerOrder)
{
    // 4 producers and 4 consumers on a tiny ring, so it grows while they run.
    LockFreeQueue queue (2);
    QueueTraffic traffic { queue, 4, 4, 20000, true };
    traffic.start();
    traffic.finishAndCheck();
    EXPECT_GT (queue.growCount(), 0);
}

TEST (LockFreeQueue, ConcurrentGrowersGrowOnceAtATime)
{
    LockFreeQueue queue (4);
    for (std::uintptr_t i = 1; i <= 15; ++i)
        queue.push (asValue (i));

    std::atomic<int> grew { 0 }, refused { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 50; ++i)
                (queue.grow() ? grew : refused)++;
        });
    for (auto& t : threads)
        t.join();

    // Only a full ring grows, so exactly one of all those calls doubled it.
    EXPECT_EQ (queue.growCount(), 1);
    EXPECT_EQ (queue.capacity(), 32u);
    EXPECT_EQ (grew.load() + refused.load(), 200);

    void* value = nullptr;
    for (std::uintptr_t i = 1; i <= 15; ++i)
    {
        ASSERT_TRUE (queue.pop (value));
        ASSERT_EQ (asNumber (value), i);
    }
}

TEST (LockFreeQueue, AGrowthThatCannotBeMetThrowsAndLeavesTheRingWorking)
{
    LockFreeQueue queue (2);
    for (std::uintptr_t i = 1; i <= 3; ++i)
        queue.push (asValue (i));  // full: the next push must grow

    // The heap refuses the new array: the push throws and the ring is as it was.
    if (gvn::test::AllocationCounter::available())
    {
        bool threw = false;
        {
            gvn::test::FailingAllocations failing;
            try { queue.push (asValue (4)); }
            catch (const std::bad_alloc&) { threw = true; }
        }
        EXPECT_TRUE (threw);
        EXPECT_EQ (queue.capacity(), 4u);
        EXPECT_EQ (queue.growCount(), 0);
        EXPECT_EQ (queue.sizeApprox(), 3u);
    }

    // More than the largest ring holds is refused before anything is allocated.
    EXPECT_THROW (queue.reserve (std::size_t (1) << 40), std::bad_alloc);

    // The ring still works: the push that failed can be made again, and it grows now.
    queue.push (asValue (4));
    queue.push (asValue (5));
    EXPECT_EQ (queue.growCount(), 1);
    void* value = nullptr;
    for (std::uintptr_t i = 1; i <= 5; ++i)
    {
        ASSERT_TRUE (queue.pop (value));
        EXPECT_EQ (asNumber (value), i);
    }
    EXPECT_FALSE (queue.pop (value));
}

TEST (LockFreeQueue, GrowingWhileOthersPushAndPopLosesNothing)
{
    // A grower doubles the ring again and again while two producers and two consumers keep going,
    // so values are pushed and popped during every grow's copy.
    LockFreeQueue queue (2);
    QueueTraffic traffic { queue, 2, 2, 30000, false };
    traffic.start();
    traffic.threads.emplace_back ([&] {
        for (std::size_t wanted = 8; wanted < (1u << 16) && ! traffic.done(); wanted *= 2)
            queue.reserve (wanted);
    });
    traffic.finishAndCheck();
}
