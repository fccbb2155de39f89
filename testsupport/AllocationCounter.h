#pragma once

#include <cstddef>

namespace gvn::test
{
/** Counts heap allocations made on the calling thread while armed.

    The test program's malloc, calloc, realloc, the aligned allocators and operator new are
    replaced (in this library) by versions that bump a thread-local counter when the calling
    thread has armed it, so a test can prove that one code path allocates nothing, whichever
    allocator it reaches (JUCE's containers use malloc and realloc, rings calloc):

        gvn::test::AllocationCounter counter;   // arms this thread
        processBlock (...);
        EXPECT_EQ (counter.count(), 0u);

    Other threads are never counted. Not available in sanitizer builds, whose runtimes
    replace operator new themselves: there available() is false and count() stays 0. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations on this thread since construction or the last reset(). */
    std::size_t count() const noexcept;

    /** Bytes asked for by those allocations. */
    std::size_t bytes() const noexcept;

    void reset() noexcept;

    /** Pauses or resumes counting on this thread (for set-up inside a counted scope). */
    void pause() noexcept;
    void resume() noexcept;

    /** False where the counting operator new is not installed. */
    static bool available() noexcept;

private:
    bool m_previouslyArmed;
};

/** While it exists, every allocation on the calling thread fails: malloc, calloc, realloc and
    the aligned allocators give null and operator new throws std::bad_alloc. For tests of what a
    path does when memory runs out. Other threads are not affected. In sanitizer builds nothing
    fails (check AllocationCounter::available()). Keep its scope to the call under test:
    gtest's own bookkeeping allocates too. */
class FailingAllocations
{
public:
    FailingAllocations() noexcept;
    ~FailingAllocations();

    FailingAllocations (const FailingAllocations&) = delete;
    FailingAllocations& operator= (const FailingAllocations&) = delete;

private:
    bool m_previouslyFailing;
};
} // namespace gvn::test
