#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <typeinfo>

namespace pellum::details
{
/** Writes `prefix` directly followed by the run-time type name of `type`, a line end, and flushes
    standard error. */
void logCountedSingleton (const char* prefix, const std::type_info& type) noexcept;
} // namespace pellum::details

/** A counted shared object: one heap T per module that exists while at least one User exists.

    The first User creates T and writes "CountedSingleton create:" followed by typeid(T).name()
    to standard error; the last User deletes it and writes "CountedSingleton delete:" the same
    way. A later first User creates a fresh T. A type whose first creation in the process writes
    nothing (only re-creations after a release are logged) declares
    `static constexpr bool countedSingletonLogsFirstCreation = false;`. Owners derive from User
    (it has a virtual destructor only); T may also derive from SharedSingleton<T> itself.
*/
template <typename T, bool counted = true>
class SharedSingleton
{
    static_assert (counted, "only counted shared singletons exist");

public:
    /** A share of the object: construction acquires it, destruction releases it. Must not be
        created or destroyed on the audio thread (the first and last ones build and delete T). */
    class User
    {
    public:
        User() { acquire(); }
        User (const User&) { acquire(); }
        User& operator= (const User&) noexcept { return *this; }
        virtual ~User() { release(); }

        /** The current object; valid only while the caller itself holds a User. */
        static T* get() noexcept { return SharedSingleton::getInstance(); }
    };

    /** The current object (an atomic load after a full fence, no lock): valid only while the
        caller holds a User. Null before the first creation and after the last release. */
    static T* getInstance() noexcept
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        auto* object = state().instance.load (std::memory_order_seq_cst);
        return object == releasedMarker() ? nullptr : object;
    }

    /** Number of live Users (for diagnostics and tests). */
    static int getUserCount() noexcept
    {
        const juce::ScopedLock sl (state().mutex);
        return state().count;
    }

private:
    struct State
    {
        juce::CriticalSection mutex;
        int count = 0;
        std::atomic<T*> instance { nullptr };
    };

    static State& state()
    {
        static State s;
        return s;
    }

    /** False when T declares `static constexpr bool countedSingletonLogsFirstCreation = false;`:
        its first creation in the process is then silent and only re-creations are logged. */
    static constexpr bool logsFirstCreation() noexcept
    {
        if constexpr (requires { T::countedSingletonLogsFirstCreation; })
            return T::countedSingletonLogsFirstCreation;
        else
            return true;
    }

    static T* releasedMarker() noexcept { return reinterpret_cast<T*> (const_cast<char*> (&s_releasedByte)); }

    static void acquire()
    {
        auto& s = state();
        const juce::ScopedLock sl (s.mutex);

        if (s.count++ != 0)
            return;

        T* created = nullptr;

        try
        {
            created = new T();
        }
        catch (...)
        {
            --s.count;
            throw;
        }

        T* expected = nullptr;
        const bool firstInProcess = s.instance.compare_exchange_strong (expected, created);
        if (! firstInProcess)
        {
            expected = releasedMarker();
            s.instance.compare_exchange_strong (expected, created);
        }

        if (! firstInProcess || logsFirstCreation())
            pellum::details::logCountedSingleton ("CountedSingleton create:", typeid (T));
    }

    static void release() noexcept
    {
        auto& s = state();
        const juce::ScopedLock sl (s.mutex);

        if (--s.count != 0)
            return;

        auto* old = s.instance.exchange (releasedMarker());

        if (old != nullptr && old != releasedMarker())
            delete old;

        pellum::details::logCountedSingleton ("CountedSingleton delete:", typeid (T));
    }

    // Its address marks "released"; it is never read.
    alignas (64) static inline const char s_releasedByte = 0;
};
