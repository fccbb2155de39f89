#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel
{
/** A plain spin lock in one 32-bit word (0 free, 1 held); not recursive, no owner.

    An entry tries 21 times in a row, then yields its time slice between attempts; it never
    sleeps. For short critical sections only. */
class SpinLock
{
public:
    SpinLock() noexcept = default;
    SpinLock (const SpinLock&) = delete;
    SpinLock& operator= (const SpinLock&) = delete;

    /** Takes the lock; returns when held. */
    void enter() const noexcept;

    /** Takes the lock when it is free; never waits. */
    bool tryEnter() const noexcept
    {
        int32_t expected = 0;
        return m_value.compare_exchange_strong (expected, 1);
    }

    /** Releases the lock (a release store). */
    void exit() const noexcept { m_value.store (0, std::memory_order_release); }

private:
    mutable std::atomic<int32_t> m_value { 0 };
};

/** Holds a lock (anything with enter and exit) for its lifetime. */
template <typename LockType>
class GenericScopedLock
{
public:
    explicit GenericScopedLock (const LockType& lock) noexcept : m_lock (lock) { m_lock.enter(); }
    ~GenericScopedLock() { m_lock.exit(); }
    GenericScopedLock (const GenericScopedLock&) = delete;
    GenericScopedLock& operator= (const GenericScopedLock&) = delete;

private:
    const LockType& m_lock;
};
} // namespace ostrel
