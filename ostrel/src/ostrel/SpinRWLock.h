#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel
{
/** A read-write spin lock in one 32-bit word: 0 free, n > 0 held by n readers, -1 held by one writer.

    Not recursive, no upgrade from reading to writing, no writer preference. Every entry spins
    with a CPU pause; after each run of 40 failed attempts it yields its time slice. It never
    sleeps: both sides are taken on the audio thread (convolution reads, kernel publishing
    writes), and a sleep there would be an audible drop-out; every hold is short (one block's
    convolution at most). Uncontended, an entry costs one atomic operation. */
class SpinRWLock
{
public:
    /** Failed attempts in a row before an entry yields its time slice. */
    static constexpr int spinsBeforeYield = 40;

    SpinRWLock() noexcept = default;
    SpinRWLock (const SpinRWLock&) = delete;
    SpinRWLock& operator= (const SpinRWLock&) = delete;

    /** Adds one reader; waits while a writer holds the lock. */
    void EnterRead() noexcept;

    /** Removes one reader. */
    void ExitRead() noexcept { m_value.fetch_sub (1); }

    /** Takes the lock for writing; waits until no reader and no writer holds it. */
    void EnterWrite() noexcept;

    /** Takes the lock for writing like EnterWrite; returns 0 once it holds it. */
    int EnterWriteAny() noexcept;

    /** Releases the write hold. */
    void ExitWrite() noexcept { m_value.exchange (0); }

    /** The lock word (for tests and diagnostics). */
    int32_t getValue() const noexcept { return m_value.load(); }

    /** Called after each failed attempt with the running count; pauses, and yields after every 40th. */
    static void backOff (int& failures) noexcept;

private:
    std::atomic<int32_t> m_value { 0 };
};

/** Holds a read entry for its lifetime. */
class ScopedSpinRead
{
public:
    explicit ScopedSpinRead (SpinRWLock& lock) noexcept : m_lock (lock) { m_lock.EnterRead(); }
    ~ScopedSpinRead() { m_lock.ExitRead(); }
    ScopedSpinRead (const ScopedSpinRead&) = delete;
    ScopedSpinRead& operator= (const ScopedSpinRead&) = delete;

private:
    SpinRWLock& m_lock;
};

/** Holds the write entry for its lifetime. */
class ScopedSpinWrite
{
public:
    explicit ScopedSpinWrite (SpinRWLock& lock) noexcept : m_lock (lock) { m_lock.EnterWrite(); }
    ~ScopedSpinWrite() { m_lock.ExitWrite(); }
    ScopedSpinWrite (const ScopedSpinWrite&) = delete;
    ScopedSpinWrite& operator= (const ScopedSpinWrite&) = delete;

private:
    SpinRWLock& m_lock;
};
} // namespace ostrel
