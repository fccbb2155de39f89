/*
 * Keeps static holder nodes in one priority-sorted list and destroys them together when the last
 * user is released. linkAndRegisterAtExit pairs each link with one exit callback, which gives that
 * user back. One lock covers both linking and release.
 */
#include "ShutdownChain.h"

#include <ctime>

extern "C"
{
    int __cxa_atexit (void (*function) (void*), void* argument, void* dsoHandle);
    extern void* __dso_handle;
}

namespace pellum::details
{
namespace
{
    // Constant-initialised, so static initialisers in other files can already link into it.
    constinit ShutdownChain moduleChain;

    void callReleaseAtExit (void* argument) { releaseAtExit (argument); }
} // namespace

void ShutdownChain::lock() noexcept
{
    for (;;)
    {
        // A failed exchange overwrites this, so it is reset each round.
        std::int32_t expected = 0;
        if (m_lock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;

        const timespec oneMillisecond { 0, 1000000 };
        nanosleep (&oneMillisecond, nullptr);
    }
}

void ShutdownChain::unlock() noexcept
{
    m_lock.store (0, std::memory_order_release);
}

void ShutdownChain::link (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept
{
    lock();
    node->priority = priority;

    // A new 100 goes before an older 100 but after any lower priority.
    auto** place = &m_head;
    while (*place != nullptr && (*place)->priority < priority)
        place = &(*place)->next;

    node->next = *place;
    *place = node;
    ++m_users;
    unlock();
}

bool ShutdownChain::release() noexcept
{
    lock();
    const bool last = --m_users == 0;

    if (last)
    {
        // Destructors run under the lock, which is not recursive, so none may link or release
        // here.
        for (auto* node = m_head; node != nullptr;)
        {
            auto* next = node->next;
            node->~LinkedPtrOnlyUsedByDeleteFromLast();
            node = next;
        }
        m_head = nullptr;
    }

    unlock();
    return last;
}

ShutdownChain& ShutdownChain::module() noexcept
{
    return moduleChain;
}

void linkHolder (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept
{
    moduleChain.link (node, priority);
}

void releaseAtExit (void*) noexcept
{
    moduleChain.release();
}

void linkAndRegisterAtExit (LinkedPtrOnlyUsedByDeleteFromLast* node, std::int32_t priority) noexcept
{
    // Linked first, so the callback finds its user already counted.
    linkHolder (node, priority);
    // The module's own handle, so the callback runs when this module is unloaded as well.
    __cxa_atexit (callReleaseAtExit, node, &__dso_handle);
}
} // namespace pellum::details
