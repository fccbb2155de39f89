#pragma once

#include "HPerf.h"

#include <PooledHashMap.h>

#include <juce_core/juce_core.h>

/** Converts between sample-set identifiers and their names.

    Holds the value-to-name array (1632 entries, empty where a value has no name) and the
    name-to-value map (the 1040 names plus "unknown" = -1 and "empty" = -2). One per process,
    a Singleton of priority 100 built at load or on first use; read-only once built, so both
    operations may run on any thread at once without a lock. */
class HPerfMapper
{
public:
    /** The identifier of a name, case-insensitively. A name that names no sample set throws a
        juce::String: "failed to parse HPerf from string " followed by the name as passed in.
        Allocates: not for the audio thread. */
    static HPerf fromString (const juce::String& name);

    /** The name of an identifier as null-terminated UTF-8 owned by the mapper; the empty string
        for values without a name, -2 and -1 included. Fails only if building the tables on first
        use runs out of memory (std::bad_alloc). */
    static const char* toString (HPerf value);

    /** Builds both tables; use the static operations instead. */
    HPerfMapper();
    ~HPerfMapper();

    /** Number of entries in the name-to-value map. */
    static int numNames() noexcept;

private:
    static const HPerfMapper& instance();

    using NameMap = PooledHashMap<juce::String, HPerf>;   // entries from the framework pool

    juce::Array<juce::String> m_names;   // by value 0 to 1631
    NameMap m_values;                    // by lower-case name

    JUCE_DECLARE_NON_COPYABLE (HPerfMapper)
};
