#pragma once

namespace ostrel
{
/** The library's thread class. So far it offers the per-thread helpers that the locks use;
    the thread object itself (start, stop, priorities, names) joins it later. */
class Thread
{
public:
    /** Sleeps for ms / 1000 seconds and (ms mod 1000) milliseconds (nanosleep); 0 or less returns at once. */
    static void sleep (int milliseconds) noexcept;

    /** Gives the rest of the time slice to other threads (sched_yield). */
    static void yield() noexcept;
};
} // namespace ostrel
