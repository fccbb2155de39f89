#pragma once

#include "PooledHashMap.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The identifier string pool: one shared copy of each text, so equal names share their data.

    Guarded by a recursive mutex with priority inheritance. When it holds more than 300 strings
    and more than 30000 ms have passed since the last collection, a lookup first drops every text
    that only the pool still references. Entries come from the pooled hash map (101 slots at the
    start). One per module: Singleton<IdentifierStringPool, false, 100> (getGlobalPool()).
*/
class IdentifierStringPool
{
public:
    /** Milliseconds of the approximate millisecond counter (replaceable for tests). */
    using Clock = std::function<juce::uint32()>;

    explicit IdentifierStringPool (Clock clock = {});

    /** The pooled copy of `text` (added when absent); the empty text without locking. */
    juce::String getPooledString (const juce::String& text);

    /** Number of pooled texts. */
    int size() const;

    /** Drops every text that only the pool references now; returns how many. */
    int collectGarbage();

    /** The pool of this module. */
    static IdentifierStringPool& getGlobalPool();

    /** Entries above which a lookup considers a collection. */
    static constexpr int collectionThreshold = 300;

    /** Minimum time between collections, in milliseconds. */
    static constexpr juce::uint32 collectionInterval = 30000;

private:
    struct Nothing
    {
        bool operator== (const Nothing&) const noexcept { return true; }
    };

    Clock m_clock;
    juce::CriticalSection m_lock;
    PooledHashMap<juce::String, Nothing> m_strings;
    juce::uint32 m_lastCollection = 0;
};
