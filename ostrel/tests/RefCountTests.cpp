/*
 * Checks that RefCountHolder keeps the count inside a RefCountObject right and that the last
 * release deletes the object once, on one thread and on several. Deletions show up in a shared
 * counter raised by the destructor of Counted, which each test must reset before it creates
 * objects.
 */
#include <ostrel/RefCountObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> destroyed { 0 };

struct Counted : ostrel::RefCountObject
{
    ~Counted() override { ++destroyed; }
};
} // namespace

TEST (OstrelRefCount, HoldersTakeAndReleaseAndTheLastDeletes)
{
    destroyed = 0;
    auto* object = new Counted();
    EXPECT_EQ (object->getReferenceCount(), 0);
    {
        ostrel::RefCountHolder<Counted> a (object);
        EXPECT_EQ (object->getReferenceCount(), 1);
        {
            ostrel::RefCountHolder<Counted> b (a);
            ostrel::RefCountHolder<Counted> c;
            c = object;
            c = object; // assigning the same object keeps it alive
            EXPECT_EQ (object->getReferenceCount(), 3);
            // No holder owns this stack copy; it dies with the inner scope and accounts for the
            // first of the two destructions.
            Counted copy (*object);
            EXPECT_EQ (copy.getReferenceCount(), 0); // copies start at 0
        }
        EXPECT_EQ (destroyed.load(), 1); // only the stack copy
        EXPECT_EQ (object->getReferenceCount(), 1);
    }
    EXPECT_EQ (destroyed.load(), 2);
}

TEST (OstrelRefCount, RacingHoldersLeaveTheCountAndDeleteOnce)
{
    destroyed = 0;
    auto* object = new Counted();
    {
        // Holds the count at 1 or more, so the racing threads below cannot delete the object
        // between two of their holders.
        ostrel::RefCountHolder<Counted> keeper (object);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back ([object] {
                for (int i = 0; i < 200000; ++i)
                    ostrel::RefCountHolder<Counted> h (object);
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (object->getReferenceCount(), 1);
        EXPECT_EQ (destroyed.load(), 0);

        // Now race the last releases: every holder goes, exactly one release deletes.
        std::vector<ostrel::RefCountHolder<Counted>> holders (64, ostrel::RefCountHolder<Counted> (object));
        // From here the 64 holders in the vector own the object alone.
        keeper = nullptr;
        std::vector<std::thread> releasers;
        for (int t = 0; t < 4; ++t)
            releasers.emplace_back ([&holders, t] {
                // Thread t clears slots t, t + 4, t + 8 and so on, 16 each, so no two threads
                // touch the same holder.
                for (int i = t; i < 64; i += 4)
                    holders[static_cast<size_t> (i)] = nullptr;
            });
        for (auto& t : releasers)
            t.join();
    }
    EXPECT_EQ (destroyed.load(), 1);
}
