/*
 * Exercises a block-based object pool in three ways: raw allocate and release calls, new and
 * delete on a class that draws from the pool, and eight threads sharing one pool. The
 * single-threaded tests infer the hand-out policy from pointer order and from the block and
 * free-item counts. The stress test instead writes an owner tag into each item and checks it again
 * before giving the item back. Tests on a local pool start from known counts, while those using
 * getInstance() compare against earlier readings or lower bounds.
 */
#include "AllocationCounter.h"
#include "ObjectPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
struct Item
{
    std::uint64_t owner;
    std::uint64_t serial;
    double payload[2];
};

struct Pooled : CreateFromPool<Pooled, true, 64>
{
    // Deleting a BiggerDerived through a Pooled pointer would be undefined behaviour without this.
    virtual ~Pooled() = default;
    std::uint64_t data[3] {};
};

// Adds 128 bytes to Pooled, so it cannot fit in an item sized for the base class.
struct BiggerDerived : Pooled
{
    std::uint64_t more[16] {};
};

using SmallPool = ObjectPool<Item, true, 4>;
} // namespace

TEST (ObjectPool, HandsOutFreshBlocksInAddressOrderAndGrowsByOneBlock)
{
    SmallPool pool;
    EXPECT_EQ (pool.totalItems(), 4u);

    std::vector<unsigned char*> items;
    for (int i = 0; i < 4; ++i)
        items.push_back (static_cast<unsigned char*> (pool.allocate()));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (items[(std::size_t) i], items[0] + i * sizeof (Item));
    EXPECT_EQ (pool.blockCount(), 1u);

    auto* fifth = static_cast<unsigned char*> (pool.allocate());
    EXPECT_EQ (pool.blockCount(), 2u);
    auto* sixth = static_cast<unsigned char*> (pool.allocate());
    EXPECT_EQ (sixth, fifth + sizeof (Item)) << "the fifth item is the new block's first";

    for (auto* p : items)
        pool.release (p);
    pool.release (fifth);
    pool.release (sixth);
}

// Two items are still unused when b and then a go back, so four allocations yield those two, then
// b, then a. Releasing in reverse order matters: last-in-first-out or address order would both
// give a before b.
TEST (ObjectPool, ReleasedItemsComeBackFirstInFirstOutAfterTheFreeOnes)
{
    SmallPool pool;
    void* a = pool.allocate();
    void* b = pool.allocate();
    pool.release (b);
    pool.release (a);
    pool.release (nullptr); // changes nothing

    std::vector<void*> order;
    for (int i = 0; i < 4; ++i)
        order.push_back (pool.allocate());
    EXPECT_EQ (order[2], b);
    EXPECT_EQ (order[3], a);
    EXPECT_EQ (pool.blockCount(), 1u);
    EXPECT_EQ (pool.freeItems(), 0u);
    for (auto* p : order)
        pool.release (p);
    EXPECT_EQ (pool.freeItems(), 4u);
}

TEST (ObjectPool, CreateFromPoolUsesThePoolWithoutTouchingTheHeap)
{
    auto& pool = Pooled::Pool::getInstance();
    // Gets first-use set-up out of the way, so that the counter below sees only the cost of one
    // new and delete.
    delete new Pooled(); // warm the pool
    const auto freeBefore = pool.freeItems();

    gvn::test::AllocationCounter counter;
    auto* object = new Pooled();
    const auto freeDuring = pool.freeItems();
    delete object;
    // Read before the EXPECT lines, so nothing they allocate can be counted.
    const auto allocations = counter.count();

    EXPECT_EQ (freeDuring + 1, freeBefore);
    EXPECT_EQ (pool.freeItems(), freeBefore);
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (allocations, 0u);
    }

    // A larger derived class cannot live in a pooled item: it takes the general heap.
    Pooled* bigger = new BiggerDerived();
    EXPECT_EQ (pool.freeItems(), freeBefore);
    delete bigger;
    EXPECT_EQ (pool.freeItems(), freeBefore);
}

TEST (ObjectPool, StressEightThreadsRandomBurstsNeverHandOutAnItemTwice)
{
    // Tiny blocks and rings force block growth and ring growth while the threads run.
    constexpr int threads = 8, rounds = 300;
    using TinyPool = ObjectPool<Item, true, 8>;
    TinyPool pool (1, 2);
    std::atomic<std::uint64_t> allocations { 0 }, releases { 0 }, tagErrors { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            // Fixed seeds repeat each thread's burst sizes and choices on every run; only the
            // interleaving varies.
            std::mt19937 random ((unsigned) (1234 + t));
            std::vector<Item*> held;
            std::uint64_t serial = 0;

            for (int round = 0; round < rounds; ++round)
            {
                const int burst = (int) (random() % 40);
                for (int i = 0; i < burst; ++i)
                {
                    auto* item = static_cast<Item*> (pool.allocate());
                    // Tags start at 1, so 0 can mark an item as given back.
                    item->owner = (std::uint64_t) t + 1;
                    item->serial = ++serial;
                    held.push_back (item);
                    ++allocations;
                }

                std::shuffle (held.begin(), held.end(), random);
                // Keeps all, a half or a third: with 30 held, 30, 15 or 10 stay. Carrying items
                // across rounds makes the pool grow.
                const auto keep = held.size() / (1 + random() % 3);
                while (held.size() > keep)
                {
                    auto* item = held.back();
                    held.pop_back();
                    if (item->owner != (std::uint64_t) t + 1)
                        ++tagErrors; // somebody else got this item too
                    // Must come before the release: afterwards another thread may own the item,
                    // and this write would wipe its tag.
                    item->owner = 0;
                    pool.release (item);
                    ++releases;
                }
            }

            for (auto* item : held)
            {
                if (item->owner != (std::uint64_t) t + 1)
                    ++tagErrors;
                pool.release (item);
                ++releases;
            }
        });

    for (auto& w : workers)
        w.join();

    EXPECT_EQ (tagErrors.load(), 0u);
    EXPECT_EQ (allocations.load(), releases.load());
    EXPECT_GT (pool.blockCount(), 1u);
    EXPECT_GT (pool.freeQueue().growCount(), 0);

    // Every item is free exactly once: the counts are conserved and nothing is duplicated.
    EXPECT_EQ (pool.freeItems(), pool.totalItems());
    std::set<void*> distinct;
    std::vector<void*> all;
    // With every item free, this drains the pool exactly, without adding a block, so the bound
    // stays put. An item queued twice would make the set smaller than the total.
    for (std::size_t i = 0; i < pool.totalItems(); ++i)
        all.push_back (pool.allocate());
    distinct.insert (all.begin(), all.end());
    EXPECT_EQ (distinct.size(), pool.totalItems());
    EXPECT_EQ (pool.freeItems(), 0u);
    for (auto* p : all)
        pool.release (p);
}

TEST (ObjectPool, TheModulePoolIsASingletonThatOutlivesEverythingElse)
{
    using Holder = Singleton<ObjectPool<Item, true, 16>, false, 2147483646>;
    auto& pool = ObjectPool<Item, true, 16>::getInstance();
    EXPECT_EQ (&pool, &Holder::getInstance());
    EXPECT_EQ (Holder::destructionPriority, 2147483646);
    // A lower bound, because the instance is shared and other users in the process may have grown
    // it.
    EXPECT_GE (pool.totalItems(), 16u);
}

#if defined(__SANITIZE_ADDRESS__)
TEST (ObjectPoolDeathTest, AddressSanitizerReportsUseOfAReleasedItem)
{
    // Makes the death test's child process run the test again from its start rather than continue
    // from a bare fork.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    SmallPool pool;
    auto* item = static_cast<Item*> (pool.allocate());
    item->serial = 1;
    pool.release (item);
    // The volatile access keeps the compiler from dropping a store whose value is never read.
    EXPECT_DEATH ({ static_cast<volatile Item*> (item)->serial = 2; }, "use-after-poison");
}
#endif
