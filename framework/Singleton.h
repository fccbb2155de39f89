#pragma once

#include "ShutdownChain.h"

#include <cstdint>
#include <type_traits>

/** A process-wide object (one per module) with a destruction priority.

    T is often const (constant tables). With createdOnFirstUse false the object is created while
    the module loads (static initialisation touches every such singleton) and at the latest at the
    first getInstance(); with true only at the first getInstance(). Every singleton is destroyed
    in the module's shutdown chain at exit, in ascending priority; among equal priorities the one
    created last is destroyed first. Priorities in use: -100000 dynamics tables, 100 maps and
    lookup tables, 30000 the shared empty text, 50000 the default, 2147483646 the object pools.

    A class may derive from its own Singleton; it then needs `friend class Singleton<...>` when
    its constructor is private.
*/
template <typename T, bool createdOnFirstUse = false, std::int32_t priority = 50000>
class Singleton
{
public:
    /** What the shutdown chain holds: exactly one T. */
    struct Holder
    {
        Holder() : object() {}

        /** The held object. */
        std::remove_const_t<T> object;
    };

    /** The one T, created on the first call if not yet created; access afterwards is a guard
        check and a reference. Concurrent first calls create one T and wait for it. */
    static T& getInstance()
    {
        if constexpr (! createdOnFirstUse)
            (void) &s_createdAtLoad;

        return pellum::details::UniptrThatDeleteFromLastCreation<Holder>::get (priority).object;
    }

    /** The destruction priority of this singleton. */
    static constexpr std::int32_t destructionPriority = priority;

private:
    // Initialised during the module's static initialisation, which creates the object then.
    static inline const bool s_createdAtLoad = (getInstance(), true);
};
