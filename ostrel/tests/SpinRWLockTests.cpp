#include <ostrel/SpinRWLock.h>
#include <ostrel/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Spins (yielding) until pred holds; a generous bound keeps a broken lock from hanging the suite.
template <typename Pred>
bool eventually (Pred pred)
{
    const auto deadline = Clock::now() + std::chrono::seconds (20);
    while (! pred())
    {
        if (Clock::now() > deadline)
            return false;
        ostrel::Thread::yield();
    }
    return true;
}
} // namespace

TEST (OstrelSpinRWLock, WriterWaitsForEveryReaderAndReadersWaitForTheWriter)
{
    ostrel::SpinRWLock lock;
    std::vector<int> seen;
    auto note = [&] { seen.push_back (lock.getValue()); };

    lock.EnterRead();
    lock.EnterRead();
    lock.EnterRead();
    note();

    std::atomic<bool> writerHolds { false };
    std::atomic<bool> releaseWriter { false };
    std::thread writer ([&] {
        lock.EnterWrite();
        writerHolds = true;
        while (! releaseWriter)
            ostrel::Thread::yield();
        lock.ExitWrite();
    });

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (writerHolds.load());
        lock.ExitRead();
        note();
    }
    // The writer may sleep 100 ms between runs of attempts: wait for it.
    ASSERT_TRUE (eventually ([&] { return writerHolds.load(); }));
    note();

    std::atomic<bool> readerIn { false };
    std::thread reader ([&] {
        lock.EnterRead();
        readerIn = true;
        lock.ExitRead();
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (readerIn.load());

    releaseWriter = true;
    writer.join();
    ASSERT_TRUE (eventually ([&] { return readerIn.load(); }));
    reader.join();
    note();

    EXPECT_EQ (seen, (std::vector<int> { 3, 2, 1, 0, -1, 0 }));
}

TEST (OstrelSpinRWLock, BackOffYieldsOnceEveryFortyFailures)
{
    int failures = 0;
    for (int i = 0; i < ostrel::SpinRWLock::spinsBeforeYield - 1; ++i)
        ostrel::SpinRWLock::backOff (failures);
    EXPECT_EQ (failures, 39);
    ostrel::SpinRWLock::backOff (failures);
    EXPECT_EQ (failures, 0);
}

TEST (OstrelSpinRWLock, EnterWriteAnyGivesZeroAndTheHold)
{
    ostrel::SpinRWLock lock;
    EXPECT_EQ (lock.EnterWriteAny(), 0);
    EXPECT_EQ (lock.getValue(), -1);
    lock.ExitWrite();
    EXPECT_EQ (lock.getValue(), 0);
}

// Readers and writers race on a two-word record that writers keep equal; readers must never see
// a torn record. Run under ThreadSanitizer this also proves the lock orders the plain accesses.
TEST (OstrelSpinRWLock, RacingReadersAndWritersSeeConsistentData)
{
    ostrel::SpinRWLock lock;
    long long first = 0, second = 0; // guarded by lock, deliberately not atomic
    std::atomic<int> torn { 0 };
    std::atomic<long long> reads { 0 };
    constexpr int writesPerWriter = 2000;

    std::atomic<bool> writersDone { false };
    std::atomic<int> readersStarted { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&] {
            bool counted = false;
            while (! writersDone)
            {
                {
                    ostrel::ScopedSpinRead hold (lock);
                    if (first != second)
                        ++torn;
                    ++reads;
                }
                if (! counted)
                {
                    counted = true;
                    ++readersStarted;
                }
            }
        });

    // Writers start once every reader is in its loop, so the two sides really race.
    ASSERT_TRUE (eventually ([&] { return readersStarted.load() == 3; }));
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back ([&] {
            for (int i = 0; i < writesPerWriter; ++i)
            {
                ostrel::ScopedSpinWrite hold (lock);
                ++first;
                ++second;
            }
        });

    for (auto& t : threads)
        t.join();
    writersDone = true;
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (first, 2 * writesPerWriter);
    EXPECT_EQ (second, 2 * writesPerWriter);
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (lock.getValue(), 0);
}

TEST (OstrelThread, SleepWaitsAndZeroReturnsAtOnce)
{
    auto start = Clock::now();
    ostrel::Thread::sleep (0);
    ostrel::Thread::sleep (-5);
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (1000)); // generous: the machine may be busy

    start = Clock::now();
    ostrel::Thread::sleep (30);
    EXPECT_GE (Clock::now() - start, std::chrono::milliseconds (30));
    ostrel::Thread::yield();
}
