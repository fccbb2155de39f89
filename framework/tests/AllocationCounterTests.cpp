// The test support's allocation counter: it must see every allocator an audio path could reach,
// or "allocates nothing" proves nothing; and its failure mode must make each of them fail.

#include "AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <functional>
#include <new>
#include <vector>

TEST (AllocationCounter, SeesEveryAllocatorAndFailsEachOnRequest)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "no allocation counting in sanitizer builds";

    // Results go through a volatile pointer so the compiler cannot drop an allocation it sees freed.
    static void* volatile sink = nullptr;
    // Returns false for a null pointer, which is how a failed C allocation shows.
    const auto keep = [] (void* p) { sink = p; return sink != nullptr; };
    // Allocated before any counter exists, so the realloc entry is counted for its realloc alone.
    void* kept = std::malloc (16);
    // In the failing run sink is null, which std::free accepts, so the C entries need no separate
    // failure path.
    const std::vector<std::pair<const char*, std::function<bool()>>> allocators {
        { "malloc", [&] { const bool ok = keep (std::malloc (24)); std::free (sink); return ok; } },
        { "calloc", [&] { const bool ok = keep (std::calloc (3, 8)); std::free (sink); return ok; } },
        { "realloc growing", [&] { void* p = std::realloc (kept, 4096); if (p != nullptr) kept = p; return keep (p); } },
        { "aligned_alloc", [&] { const bool ok = keep (std::aligned_alloc (64, 128)); std::free (sink); return ok; } },
        { "posix_memalign", [&] { void* p = nullptr; const bool ok = ::posix_memalign (&p, 32, 40) == 0; keep (p); std::free (sink); return ok; } },
        { "operator new", [&] {
              // A failed new throws instead of returning null, so the exception is turned into the
              // false the loop expects.
              try { keep (new int (1)); delete static_cast<int*> (sink); return true; }
              catch (const std::bad_alloc&) { return false; } } },
        { "aligned operator new", [&] {
              // An alignment of 64 is above the default new alignment on common platforms, so this
              // selects the aligned overload.
              struct alignas (64) Wide { char c[64]; };
              try { keep (new Wide()); delete static_cast<Wide*> (sink); return true; }
              catch (const std::bad_alloc&) { return false; } } },
        { "juce::HeapBlock", [&] { juce::HeapBlock<float> b; b.malloc (100); return keep (b.get()); } },
        { "juce::Array growth", [&] {
              try { juce::Array<int> a; a.add (1); return keep (a.getRawDataPointer()); }
              catch (const std::bad_alloc&) { return false; } } },
    };

    // The realloc entry grows 16 bytes to 4096 in the first run and asks for 4096 again in the
    // second; when that fails the old block survives, so kept still owns it.
    for (const auto& [name, allocate] : allocators)
    {
        SCOPED_TRACE (name);
        bool succeeded = false;
        std::size_t counted = 0;
        {
            gvn::test::AllocationCounter counter;
            succeeded = allocate();
            counted = counter.count();
        }
        EXPECT_TRUE (succeeded);
        EXPECT_GE (counted, 1u);

        {
            // The scope closes before the assertion, so the test framework can allocate again when
            // it reports.
            gvn::test::FailingAllocations failing;
            succeeded = allocate();
        }
        EXPECT_FALSE (succeeded);
    }
    std::free (kept);

    // Other threads are neither counted nor made to fail.
    std::atomic<bool> go { false }, done { false };
    std::atomic<void*> fromOther { nullptr };
    // Started before the counter and the failure mode, because creating a std::thread can allocate
    // on this thread.
    std::thread other ([&] {
        while (! go)
            std::this_thread::yield();
        fromOther = std::malloc (8);
        done = true;
    });
    {
        gvn::test::AllocationCounter counter;
        gvn::test::FailingAllocations failing;
        go = true;
        // Keeps both guards alive until the other thread's malloc has returned; otherwise that
        // call could run outside them and prove nothing.
        while (! done)
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0u);
    }
    other.join();
    EXPECT_NE (fromOther.load(), nullptr);
    std::free (fromOther.load());
}
