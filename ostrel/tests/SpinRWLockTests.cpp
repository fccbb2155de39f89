#include <ostrel/SpinRWLock.h>
#include <ostrel/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <csignal>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// The yields of the threads that watch themselves, counted by the test program's own
// sched_yield (below), which the locks reach like the C library's.
thread_local bool tWatchesItsYields = false;
std::atomic<long> watchedYields { 0 };

/** Counts the calling thread's yields while it lives. */
struct YieldWatch
{
    YieldWatch() { tWatchesItsYields = true; watchedYields = 0; }
    ~YieldWatch() { tWatchesItsYields = false; }
    long count() const { return watchedYields.load(); }
};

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

#if ! defined(GORVANTH_SANITIZER_BUILD)
extern "C" int sched_yield() noexcept
{
    if (tWatchesItsYields)
        ++watchedYields;
    return (int) ::syscall (SYS_sched_yield);
}
 #define GORVANTH_COUNTS_YIELDS 1
#else
 #define GORVANTH_COUNTS_YIELDS 0
#endif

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

    // The waiting writer may take the lock between the last ExitRead and its note: 0 or -1 there.
    ASSERT_EQ (seen.size(), 6u);
    EXPECT_TRUE (seen[3] == 0 || seen[3] == -1) << seen[3];
    seen[3] = 0;
    EXPECT_EQ (seen, (std::vector<int> { 3, 2, 1, 0, -1, 0 }));
}

TEST (OstrelSpinRWLock, BackOffYieldsOnceEveryFortyFailures)
{
    if (! GORVANTH_COUNTS_YIELDS)
        GTEST_SKIP() << "yields are not counted in sanitizer builds";

    // The time slice is given up (a real sched_yield) at the 40th failure of every run, and
    // not before: the 39 failures before it only pause the CPU.
    {
        YieldWatch watch;
        int failures = 0;
        std::vector<long> yieldsAfter;
        for (int i = 1; i <= 3 * ostrel::SpinRWLock::spinsBeforeYield; ++i)
        {
            ostrel::SpinRWLock::backOff (failures);
            yieldsAfter.push_back (watch.count());
        }
        EXPECT_EQ (yieldsAfter[38], 0);
        EXPECT_EQ (yieldsAfter[39], 1);
        EXPECT_EQ (yieldsAfter[78], 1);
        EXPECT_EQ (yieldsAfter[79], 2);
        EXPECT_EQ (yieldsAfter[119], 3);
    }

    // A writer kept out by a reader yields while it waits, again and again, and gets in once
    // the reader leaves.
    ostrel::SpinRWLock lock;
    lock.EnterRead();
    std::atomic<bool> writerIn { false };
    std::thread writer ([&] {
        YieldWatch watch;
        lock.EnterWrite();
        writerIn = true;
        lock.ExitWrite();
    });
    ASSERT_TRUE (eventually ([&] { return watchedYields.load() >= 3; }));
    EXPECT_FALSE (writerIn.load());
    lock.ExitRead();
    writer.join();
    EXPECT_TRUE (writerIn.load());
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

namespace
{
void ignoreSignal (int) {}

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}
} // namespace

TEST (OstrelThread, SleepSplitsMillisecondsIntoSecondsAndNanoseconds)
{
    // From 1000 ms on the time is split into whole seconds and the rest in nanoseconds; a wrong
    // split sleeps too short (no seconds, microseconds taken for nanoseconds) or fails at once
    // (nanoseconds of a second or more). Only the lower bound is exact; the upper one leaves a
    // busy machine plenty of room.
    for (const int ms : { 1, 999, 1000, 1250 })
    {
        const auto start = Clock::now();
        ostrel::Thread::sleep (ms);
        const auto slept = millisecondsSince (start);
        EXPECT_GE (slept, ms) << ms << " ms";
        EXPECT_LT (slept, ms + 10000) << ms << " ms";
    }

    const auto start = Clock::now();
    ostrel::Thread::sleep (0);
    ostrel::Thread::sleep (-5);
    EXPECT_LT (millisecondsSince (start), 1000);
}

TEST (OstrelThread, ASignalDoesNotCutTheSleepShort)
{
    struct sigaction action {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: the signal interrupts nanosleep
    struct sigaction previous {};
    ASSERT_EQ (::sigaction (SIGUSR1, &action, &previous), 0);

    std::atomic<bool> sleeping { false };
    long long slept = 0;
    std::thread sleeper ([&] {
        sleeping = true;
        const auto start = Clock::now();
        ostrel::Thread::sleep (300);
        slept = millisecondsSince (start);
    });
    while (! sleeping)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ::pthread_kill (sleeper.native_handle(), SIGUSR1);
    sleeper.join();
    ::sigaction (SIGUSR1, &previous, nullptr);

    EXPECT_GE (slept, 300);
}
