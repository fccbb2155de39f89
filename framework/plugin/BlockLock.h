#pragma once

#include <atomic>
#include <cstdint>

/** The plug-in's block spin lock: 21 compare-and-swap tries, then a try per sched_yield until free.
    Not re-entrant. */
class BlockLock
{
public:
    /** Takes the lock, waiting as long as it takes. */
    void acquire() noexcept;

    /** Releases the lock (atomic exchange with 0). */
    void release() noexcept { state.exchange (0, std::memory_order_release); }

    /** One try without waiting. */
    bool tryAcquire() noexcept
    {
        int32_t expected = 0;
        return state.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    /** True while some thread holds the lock (for tests and assertions). */
    bool isHeld() const noexcept { return state.load() != 0; }

    /** Holds the lock for a scope. */
    class Scoped
    {
    public:
        explicit Scoped (BlockLock& l) noexcept : lock (l) { lock.acquire(); }
        ~Scoped() { lock.release(); }
        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        BlockLock& lock;
    };

private:
    std::atomic<int32_t> state { 0 };
};

/** Sets the SSE control and status register to 0x9FC0 (all exceptions masked, round to nearest,
    flush-to-zero and denormals-are-zero) for a scope and restores the old value on every way out. */
class ScopedDenormalGuard
{
public:
    static constexpr uint32_t blockMode = 0x9FC0;

    ScopedDenormalGuard() noexcept;
    ~ScopedDenormalGuard();
    ScopedDenormalGuard (const ScopedDenormalGuard&) = delete;
    ScopedDenormalGuard& operator= (const ScopedDenormalGuard&) = delete;

    /** The current register value (0 where the platform has none). */
    static uint32_t current() noexcept;
    /** Writes the register (nothing where the platform has none). */
    static void set (uint32_t value) noexcept;

private:
    uint32_t saved = 0;
    bool changed = false;
};
