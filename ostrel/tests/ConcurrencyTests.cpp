// Events, the recursive and read-write locks, threads, the lock-free queue, the object pool,
// the counted singleton and the pooled hash map, with real threads (also run under TSan).
#include <ostrel/CriticalSection.h>
#include <ostrel/HashMap.h>
#include <ostrel/LfQueue.h>
#include <ostrel/ObjectPool.h>
#include <ostrel/ReadWriteLock.h>
#include <ostrel/Thread.h>
#include <ostrel/Time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Polls pred about once a millisecond until it holds, for at most about 20 seconds. Tests use it
// to wait until another thread has reached a known state, which a fixed sleep could not prove;
// false means that the state did not come in time.
template <typename Pred>
bool eventually (Pred pred)
{
    const auto deadline = Clock::now() + std::chrono::seconds (20);
    while (! pred())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Operation count for the stress tests: OSTREL_STRESS_OPS (10000000 for the full run), else a
    count that keeps the test to a second or two, smaller again under sanitizers. */
long stressOperations()
{
    if (const char* text = std::getenv ("OSTREL_STRESS_OPS"))
        return std::max (1000L, std::atol (text));
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return 200000;
#else
    return 2000000;
#endif
}

//==============================================================================
TEST (WaitableEvent, AutomaticResetWakesExactlyOneOfTwoWaiters)
{
    ostrel::WaitableEvent event (false);
    std::atomic<int> woken { 0 }, finished { 0 };

    auto waiter = [&] {
        if (event.wait (1500))
            ++woken;
        ++finished;
    };
    std::thread a (waiter), b (waiter);
    // The pause gives both threads time to enter wait before the one signal arrives. One of them
    // then returns true and the other runs into its 1500 ms time-out, so woken ends at 1 while
    // finished reaches 2.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    event.signal();
    a.join();
    b.join();

    EXPECT_EQ (woken.load(), 1);
    EXPECT_EQ (finished.load(), 2);
    EXPECT_FALSE (event.wait (0)); // the one successful wait cleared it
}

TEST (WaitableEvent, ManualResetStaysTriggeredUntilReset)
{
    ostrel::WaitableEvent event (true);
    EXPECT_FALSE (event.wait (0));
    event.signal();
    event.signal(); // already triggered: no change
    // A time-out of -1 has no limit, so it returns here because the event is still triggered; had
    // an earlier wait cleared it, the test would hang.
    for (int timeOut : { 0, 10, -1 })
        EXPECT_TRUE (event.wait (timeOut)) << timeOut;
    event.reset();
    EXPECT_FALSE (event.wait (20));
}

TEST (WaitableEvent, TimedWaitTimesOutAndDeadlineCarriesIntoSeconds)
{
    ostrel::WaitableEvent event;
    const auto start = Clock::now();
    EXPECT_FALSE (event.wait (50));
    // The lower bound sits 5 ms under the requested time to allow for clock granularity, and there
    // is no upper bound because a busy machine may wake the thread late.
    EXPECT_GE (Clock::now() - start, std::chrono::milliseconds (45));

    // The arguments are seconds, microseconds and a time-out in milliseconds. 999999 us plus 1 ms
    // is 1000999 us: one second is carried and 999 us remain, which is 999000 ns. A timespec needs
    // its nanoseconds below one billion, or a timed wait rejects it.
    const timespec d = ostrel::WaitableEvent::deadlineFrom (10, 999999, 1);
    EXPECT_EQ (d.tv_sec, 11);
    EXPECT_EQ (d.tv_nsec, 999000);
    const timespec e = ostrel::WaitableEvent::deadlineFrom (10, 0, 2500);
    EXPECT_EQ (e.tv_sec, 12);
    EXPECT_EQ (e.tv_nsec, 500000000);
}

TEST (CriticalSection, RecursiveForTheHolderExclusiveForOthers)
{
    ostrel::CriticalSection lock;
    lock.enter();
    EXPECT_TRUE (lock.tryEnter());
    bool otherGotIt = true;
    // The attempt has to come from another thread, as the holder itself would succeed. otherGotIt
    // starts as true so that false proves the attempt ran, and join makes the plain bool readable
    // here.
    std::thread ([&] { otherGotIt = lock.tryEnter(); }).join();
    EXPECT_FALSE (otherGotIt);
    lock.exit();
    lock.exit();
    std::thread ([&] {
        otherGotIt = lock.tryEnter();
        if (otherGotIt)
            lock.exit();
    }).join();
    EXPECT_TRUE (otherGotIt);
}

//==============================================================================
TEST (ReadWriteLock, WaitingWriterKeepsNewReadersOutButNotRecursiveOnes)
{
    ostrel::ReadWriteLock lock;
    lock.enterRead();

    std::atomic<bool> writerIn { false };
    std::thread writer ([&] {
        lock.enterWrite();
        writerIn = true;
        lock.exitWrite();
    });
    // The checks below mean something only once the writer is queued, so the test waits for the
    // count of waiting writers instead of assuming that the thread got there.
    ASSERT_TRUE (eventually ([&] { return lock.getNumWaitingWriters() == 1; }));

    EXPECT_TRUE (lock.tryEnterRead()); // this thread holds a read entry already
    bool otherReader = true;
    std::thread ([&] { otherReader = lock.tryEnterRead(); }).join();
    EXPECT_FALSE (otherReader); // writer preference
    EXPECT_FALSE (writerIn.load());

    lock.exitRead();
    lock.exitRead();
    writer.join();
    EXPECT_TRUE (writerIn.load());
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (ReadWriteLock, OnlyReaderUpgradesAndWriterReentersBothWays)
{
    ostrel::ReadWriteLock lock;
    lock.enterRead();
    EXPECT_TRUE (lock.tryEnterWrite()); // the only reader
    // With the write lock held, this thread may take read and write entries again. It then holds
    // two of each kind, and four exits below bring the lock back to free, which the last thread
    // confirms by taking it.
    lock.enterRead();
    lock.enterWrite();

    bool other = true;
    std::thread ([&] { other = lock.tryEnterRead() || lock.tryEnterWrite(); }).join();
    EXPECT_FALSE (other);

    lock.exitWrite();
    lock.exitWrite();
    lock.exitRead();
    lock.exitRead();
    std::thread ([&] {
        other = lock.tryEnterWrite();
        if (other)
            lock.exitWrite();
    }).join();
    EXPECT_TRUE (other);
}

TEST (ReadWriteLock, UpgradeWaitsForTheSecondReader)
{
    ostrel::ReadWriteLock lock;
    std::atomic<bool> release { false }, secondIn { false };
    std::thread second ([&] {
        lock.enterRead();
        secondIn = true;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        lock.exitRead();
    });
    ASSERT_TRUE (eventually ([&] { return secondIn.load(); }));

    lock.enterRead();
    EXPECT_FALSE (lock.tryEnterWrite());
    release = true;
    lock.enterWrite(); // returns once the second reader has left
    // The reader counted is this thread itself: upgrading keeps its read entry, so exitRead is
    // still due after exitWrite.
    EXPECT_EQ (lock.getNumReaders(), 1);
    lock.exitWrite();
    lock.exitRead();
    second.join();
}

TEST (ReadWriteLock, ExitReadWithoutEntryChangesNothing)
{
    ostrel::ReadWriteLock lock;
    // An exit without an entry must not push the count below zero or leave a state that blocks
    // writers; the tryEnterWrite that follows would show it.
    lock.exitRead();
    EXPECT_EQ (lock.getNumReaders(), 0);
    EXPECT_TRUE (lock.tryEnterWrite());
    lock.exitWrite();
}

TEST (ReadWriteLock, ManyThreadsKeepTheCountConsistent)
{
    ostrel::ReadWriteLock lock;
    // A plain long, so the lock alone keeps the increments from being lost; the volatile copy in
    // the readers forces a real load.
    long shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // In each thread one iteration in four writes, 500 of 2000, so four threads add up
                // to the 2000 checked at the end. The offset t spreads the writes, so threads at
                // the same iteration do not all write.
                if ((i + t) % 4 == 0)
                {
                    ostrel::ScopedWriteLock w (lock);
                    ++shared;
                }
                else
                {
                    ostrel::ScopedReadLock r (lock);
                    volatile long seen = shared;
                    (void) seen;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (shared, 2000);
}

//==============================================================================
class LoopThread : public ostrel::Thread
{
public:
    // With obey true, run ends on the exit request; with false it ignores that request and ends on
    // m_release, which lets a test make stopThread time out.
    explicit LoopThread (bool obey = true) : Thread (ostrel::String ("loop")), m_obey (obey) {}
    // The thread has to end here and not in the base destructor, because run uses members of this
    // class that are destroyed first. m_release is set before stopThread so that a loop ignoring
    // the exit request ends too, and -1 waits without limit.
    ~LoopThread() override
    {
        m_release = true;
        stopThread (-1);
    }

    void run() override
    {
        m_current = getCurrentThread();
        // Counted after m_current is stored, so a test that has seen the new count can read
        // m_current.
        ++m_runs;
        // wait sleeps until notify, and the condition is read again after each wake-up, so setting
        // m_release needs a notify after it to be noticed.
        while (! (m_obey ? threadShouldExit() : m_release.load()))
            wait (-1);
    }

    std::atomic<ostrel::Thread*> m_current { nullptr };
    std::atomic<int> m_runs { 0 };
    std::atomic<bool> m_release { false };
    const bool m_obey;
};

TEST (Thread, StartsRunsAndStopsThroughTheWakeEvent)
{
    LoopThread thread;
    EXPECT_TRUE (thread.stopThread (0)); // not running
    thread.startThread();
    ASSERT_TRUE (eventually ([&] { return thread.m_runs.load() == 1; }));
    EXPECT_EQ (thread.m_current.load(), &thread);
    EXPECT_EQ (ostrel::Thread::getCurrentThread(), nullptr);
    EXPECT_TRUE (thread.isThreadRunning());
    EXPECT_FALSE (thread.waitForThreadToExit (0));

    EXPECT_TRUE (thread.stopThread (5000)); // run() sleeps in wait(-1); stopThread's notify wakes it
    EXPECT_FALSE (thread.isThreadRunning());

    thread.startThread(); // restartable; the exit request is cleared
    ASSERT_TRUE (eventually ([&] { return thread.m_runs.load() == 2; }));
    EXPECT_TRUE (thread.stopThread (-1));
}

TEST (Thread, StopTimeOutNeverCancelsAndTheObjectStaysRunning)
{
    LoopThread thread (false);
    thread.startThread();
    ASSERT_TRUE (eventually ([&] { return thread.m_runs.load() == 1; }));

    EXPECT_FALSE (thread.stopThread (30));
    EXPECT_TRUE (thread.isThreadRunning()); // not cancelled: still inside run()

    thread.m_release = true;
    thread.notify();
    EXPECT_TRUE (thread.waitForThreadToExit (-1));
    EXPECT_FALSE (thread.isThreadRunning());
}

class PolicyThread : public ostrel::Thread
{
public:
    PolicyThread() : Thread (ostrel::String ("policy")) {}
    ~PolicyThread() override { stopThread (-1); }
    void run() override
    {
        int policy = -1;
        sched_param param {};
        pthread_getschedparam (pthread_self(), &policy, &param);
        m_policy = policy;
        m_priority = param.sched_priority;
    }
    std::atomic<int> m_policy { -2 }, m_priority { -1 };
};

TEST (Thread, RealTimePriorityReachesTheThreadWhereAllowed)
{
    // Only a privileged process may use real-time scheduling (CI runs as root).
    if (! ostrel::Thread::setCurrentThreadPriority (10))
        GTEST_SKIP() << "real-time scheduling refused";
    // Puts the test's own thread back to time-sharing. New threads inherit their creator's
    // scheduling by default, and the checks below would otherwise not show what startThread did.
    ostrel::Thread::setCurrentThreadPriority (0);

    PolicyThread thread;
    thread.startThread (12); // clamped to 10
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
    EXPECT_EQ (thread.m_policy.load(), SCHED_RR);
    EXPECT_EQ (thread.m_priority.load(), sched_get_priority_max (SCHED_RR));
    EXPECT_EQ (thread.getPriority(), 12); // stored as given, applied clamped
}

TEST (Thread, PriorityIsStoredClampedAndAppliedAtStart)
{
    LoopThread thread;
    EXPECT_TRUE (thread.setPriority (7)); // not running: only stored
    EXPECT_EQ (thread.getPriority(), 7);
    EXPECT_TRUE (ostrel::Thread::setCurrentThreadPriority (0)); // time-sharing is always allowed
    thread.startThread (0);
    EXPECT_EQ (thread.getPriority(), 0);
    ASSERT_TRUE (eventually ([&] { return thread.m_runs.load() == 1; }));
    EXPECT_TRUE (thread.stopThread (5000));
}

//==============================================================================
TEST (LfQueue, FirstInFirstOutAcrossGrowth)
{
    // The argument is the capacity as a power of two: 2^11 = 2048 slots.
    ostrel::LfQueue<intptr_t> queue (11);
    EXPECT_EQ (queue.capacity(), 2048u);
    intptr_t v = 0;
    EXPECT_FALSE (queue.pop (v));

    for (intptr_t i = 1; i <= 2048; ++i)
        queue.push (i);
    EXPECT_EQ (queue.capacity(), 2048u);
    queue.push (2049); // full: doubles
    EXPECT_EQ (queue.capacity(), 4096u);

    for (intptr_t i = 1; i <= 1000; ++i)
        ASSERT_TRUE (queue.pop (v) && v == i);
    for (intptr_t i = 2050; i <= 6000; ++i) // wraps the ring, grows again
        queue.push (i);
    for (intptr_t i = 1001; i <= 6000; ++i)
        ASSERT_TRUE (queue.pop (v) && v == i) << i;
    EXPECT_FALSE (queue.pop (v));
}

TEST (LfQueue, ManyProducersAndConsumersLoseAndDoubleNothing)
{
    const long total = stressOperations() / 2; // each value is pushed once and popped once
    constexpr int producers = 4, consumers = 4;
    ostrel::LfQueue<intptr_t> queue (4); // tiny ring: growth happens under load
    std::vector<std::atomic<uint8_t>> seen (static_cast<size_t> (total));
    std::atomic<long> popped { 0 }, doubled { 0 };

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p] {
            // Producer p takes every fourth index from p, so p = 1 pushes 2, 6, 10 and so on.
            // Together the producers cover 1 to total without overlap, and the value less one is
            // its place in seen.
            for (long i = p; i < total; i += producers)
                queue.push (static_cast<intptr_t> (i + 1));
        });
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back ([&] {
            intptr_t v;
            // An empty queue may just mean that the producers are behind, so consumers stop on the
            // shared count of successful pops instead.
            while (popped.load() < total)
            {
                if (queue.pop (v))
                {
                    if (seen[static_cast<size_t> (v - 1)].fetch_add (1) != 0)
                        ++doubled;
                    ++popped;
                }
                else
                {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (doubled.load(), 0);
    EXPECT_EQ (popped.load(), total);
    long missing = 0;
    for (auto& s : seen)
        missing += s.load() == 0 ? 1 : 0;
    EXPECT_EQ (missing, 0);
}

TEST (LfQueue, PerProducerOrderHoldsUnderContention)
{
    const long perProducer = stressOperations() / 20;
    ostrel::LfQueue<intptr_t> queue (6);
    std::vector<std::thread> threads;
    for (intptr_t p = 0; p < 3; ++p)
        threads.emplace_back ([&, p] {
            // The producer number sits from bit 40 up and the running number below it, so p = 2, i
            // = 5 is unpacked as 2 and 5 by the shift and the mask further down; i must stay under
            // 2^40.
            for (long i = 0; i < perProducer; ++i)
                queue.push ((p << 40) | i);
        });

    // last starts at -1 so that the first number, 0, counts as in order. Numbers are compared per
    // producer since the interleaving between producers is free.
    long last[3] = { -1, -1, -1 }, received = 0, outOfOrder = 0;
    intptr_t v;
    while (received < 3 * perProducer)
    {
        if (! queue.pop (v))
            continue;
        const auto p = static_cast<size_t> (v >> 40);
        const long i = static_cast<long> (v & ((intptr_t (1) << 40) - 1));
        if (i <= last[p])
            ++outOfOrder;
        last[p] = i;
        ++received;
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (outOfOrder, 0);
}

//==============================================================================
struct Item
{
    char bytes[24];
};

TEST (ObjectPool, GivesABlockThenGrowsByOneBlock)
{
    ostrel::ObjectPool<Item> pool (1);
    std::vector<Item*> items;
    // A block holds 4096 items, so the 4097th request below is the one that opens a second block.
    for (int i = 0; i < 4096; ++i)
        items.push_back (pool.acquireItem());
    EXPECT_EQ (pool.getNumBlocks(), 1);
    for (int i = 1; i < 4096; ++i)
        ASSERT_EQ (items[static_cast<size_t> (i)], items[0] + i); // address order from one block

    items.push_back (pool.acquireItem());
    EXPECT_EQ (pool.getNumBlocks(), 2);

    for (auto* item : items)
        pool.recycleItem (item);
    std::vector<Item*> again;
    for (int i = 0; i < 4097; ++i)
        again.push_back (pool.acquireItem());
    EXPECT_EQ (pool.getNumBlocks(), 2); // recycled items were enough
    std::sort (again.begin(), again.end());
    EXPECT_EQ (std::adjacent_find (again.begin(), again.end()), again.end()); // no item handed out twice
}

struct Counted : public ostrel::RefCountObject
{
    explicit Counted (int) { ++constructions; }
    // Counts constructions and not live objects, so a second instance that a losing thread made
    // and dropped would show up too.
    static inline std::atomic<int> constructions { 0 };
};

TEST (RefCountSingleton, ConcurrentFirstUseCreatesOneInstance)
{
    std::vector<Counted*> found (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back ([&, i] { found[i] = ostrel::RefCountSingleton<Counted>::getInstance().get(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (Counted::constructions.load(), 1);
    for (auto* p : found)
        EXPECT_EQ (p, found[0]);
    EXPECT_GE (found[0]->getReferenceCount(), 1); // the singleton's own hold keeps it alive
}

//==============================================================================
ostrel::String key (int i) { return ostrel::String (std::string ("key") + std::to_string (i)); }

TEST (HashMap, GrowsByDoublingPastOneAndAHalfPerSlot)
{
    ostrel::HashMap<> map;
    EXPECT_EQ (map.getNumSlots(), 101);
    // The slot count times 1.5 is the limit: 101 slots hold 151 entries, and the 152nd, key(151),
    // doubles them. 202 slots then hold 303, so key(303), the 304th, leads to 404.
    for (int i = 0; i < 151; ++i)
        map.set (key (i), key (i * 2));
    EXPECT_EQ (map.getNumSlots(), 101);
    map.set (key (151), ostrel::String ("x"));
    EXPECT_EQ (map.getNumSlots(), 202);
    for (int i = 152; i < 303; ++i)
        map.set (key (i), ostrel::String ("y"));
    EXPECT_EQ (map.getNumSlots(), 202);
    map.set (key (303), ostrel::String ("z"));
    EXPECT_EQ (map.getNumSlots(), 404);

    for (int i = 0; i < 151; ++i)
        ASSERT_TRUE (map.find (key (i)) != nullptr && map.find (key (i))->item.value == key (i * 2)) << i;

    // Setting a present key changes its value in place, so the size stays at 304, while findOrAdd
    // on an unknown key adds an entry with an empty value.
    map.set (key (5), ostrel::String ("changed"));
    EXPECT_EQ (map.size(), 304);
    EXPECT_TRUE (map.find (key (5))->item.value == "changed");
    EXPECT_TRUE (map.findOrAdd (ostrel::String ("new")).isEmpty());
    EXPECT_EQ (map.size(), 305);

    map.clear();
    EXPECT_EQ (map.size(), 0);
    EXPECT_EQ (map.getNumSlots(), 404);
    EXPECT_EQ (map.find (key (5)), nullptr);
}

TEST (HashMap, CopiesAreIndependentAndAssignmentReplacesEntries)
{
    ostrel::HashMap<> a, b;
    a.set (ostrel::String ("one"), ostrel::String ("1"));
    a.set (ostrel::String ("two"), ostrel::String ("2"));
    a.set (ostrel::String ("three"), ostrel::String ("3"));
    b.set (ostrel::String ("stale"), ostrel::String ("s"));

    ostrel::HashMap<> copy (a);
    b = a;
    // Changed after both copies were made: if they shared entries with a, the loop below would see
    // this value instead of 1.
    a.set (ostrel::String ("one"), ostrel::String ("changed"));

    for (auto* m : { &copy, &b })
    {
        EXPECT_EQ (m->size(), 3);
        EXPECT_EQ (m->getNumSlots(), 101);
        EXPECT_TRUE (m->find (ostrel::String ("one"))->item.value == "1");
        EXPECT_EQ (m->find (ostrel::String ("stale")), nullptr);
    }
}

TEST (HashMap, OneSlotChainListsNewestFirst)
{
    // Three keys of one slot among the 101.
    std::vector<std::string> colliding;
    // key(0) is the first to match its own slot, so the search runs until two more keys with the
    // same remainder turn up.
    const uint32_t slot = ostrel::DefaultHashFunctions::generateHash (key (0)) % 101;
    for (int i = 0; colliding.size() < 3; ++i)
        if (ostrel::DefaultHashFunctions::generateHash (key (i)) % 101 == slot)
            colliding.push_back (key (i).toStdString());

    ostrel::HashMap<> map;
    for (const auto& k : colliding)
        map.set (ostrel::String (k), ostrel::String());
    std::vector<std::string> order;
    map.forEach ([&] (const ostrel::String& k, const ostrel::String&) { order.push_back (k.toStdString()); });
    EXPECT_EQ (order, (std::vector<std::string> { colliding[2], colliding[1], colliding[0] }));
    // Each step multiplies by 31 and adds the character: 97, then 97 * 31 + 98 = 3105, then 3105 *
    // 31 + 99 = 96354.
    EXPECT_EQ (ostrel::DefaultHashFunctions::generateHash (ostrel::String ("abc")), 96354u);
}

TEST (HashMap, MapsOnSeveralThreadsShareThePool)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                ostrel::HashMap<> map;
                // The last decimal digit of the key number is t, so threads use distinct keys.
                // Each map is private to one round, which leaves the pool of entries as what the
                // threads contend for.
                for (int i = 0; i < 500; ++i)
                    map.set (key (i * 10 + t), key (i));
                for (int i = 0; i < 500; ++i)
                    if (map.find (key (i * 10 + t)) == nullptr || ! (map.find (key (i * 10 + t))->item.value == key (i)))
                        ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
}
} // namespace
