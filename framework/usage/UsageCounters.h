#pragma once

#include "PooledHashMap.h"
#include "SharedSingleton.h"
#include "Singleton.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class AudioPlugin;

/*  The process-wide usage counters that the diagnostics report tells about: live plug-in objects
    (Counter), play counts of strings, frets and other play events (PrefInfoCollector) and the
    seconds each effect type processed (EffectInfoCollector). The two collectors live while at
    least one user exists and keep their values between runs in the per-user files "KWMRTPLZ"
    and "VJXNRKQWF" (see UsageCounterFiles.h). GUI-free: the sampler links it without the rack. */

//==============================================================================
/** Live plug-in objects and the earliest one still alive. A process singleton, destroyed at
    exit with priority 100. */
class Counter : public Singleton<Counter, true, 100>
{
public:
    /** The plug-in's constructor: counts the object and names it first when no first exists. */
    void pluginCreated (AudioPlugin* plugin) noexcept;

    /** The plug-in's destructor: uncounts it and clears the first-object pointer when it is this one. */
    void pluginDestroyed (AudioPlugin* plugin) noexcept;

    std::atomic<int32_t> liveInstances { 0 };
    std::atomic<AudioPlugin*> firstInstance { nullptr };
};

//==============================================================================
namespace prefDetails
{
/** Play counters: 8 x 25 string/fret counters (row 0 unused) and 128 other counters, each
    0 to 65531. Increments are lock-free (audio thread); reads and resets are atomic per counter. */
class PrefInfoCollector
{
public:
    static constexpr int numStrings = 8;
    static constexpr int numFrets = 25;
    static constexpr int numOther = 128;
    static constexpr int32_t maxCount = 65531;

    /** Loads "KWMRTPLZ" (under the shared-singleton mutex). */
    PrefInfoCollector();

    /** Stores the counters in "KWMRTPLZ" (the last user's release). */
    ~PrefInfoCollector();

    /** Adds 1 to the counter of string (1 to 7) and fret (0 to 24); other places are ignored. */
    void countPluck (int stringIndex, int fret) noexcept;

    /** Adds 1 to other counter `index` (0 to 127). */
    void countOther (int index) noexcept;

    /** The memory-block text of the non-zero counters (4-byte records string, fret, count). */
    juce::String serializeCounters() const;

    /** Sets the counters from a stored text; false (and every counter 0) when it is not a whole
        number of records. Records outside string 0..7 and fret/index 0..24 are skipped. */
    bool loadFromText (const juce::String& text);

    /** Writes "KWMRTPLZ"; on failure calls the write-failure handler. Message thread. */
    void dumpToFile() const;

    /** Every counter back to 0 (after a report). */
    void resetAll() noexcept;

    /** The handler told of a failed "KWMRTPLZ" write (the product shows its settings write-failure
        box). Set once at start-up; called on the thread that releases the last user. */
    static void setWriteFailureHandler (std::function<void()> handler);

    std::array<std::atomic<int32_t>, numStrings * numFrets> playCounts {};
    std::array<std::atomic<int32_t>, numOther> otherCounts {};

private:
    static void increment (std::atomic<int32_t>& counter) noexcept;
};
} // namespace prefDetails

/** A user of the play-counter collector: the sampler object and the report senders derive from it. */
class GlbPerfCounter : public SharedSingleton<prefDetails::PrefInfoCollector, true>::User
{
};

//==============================================================================
namespace EffectRack
{
namespace fxDetails
{
/** Seconds processed per effect type, summed over instances and sessions. Every reader and
    writer of the map holds the one process-wide mapLock(): additions come from the thread that
    destroys a chain (never the audio thread), the report reads and empties it on the message
    thread, and creation and deletion run under the shared-singleton mutex as well. The files are
    read and written only while the diagnostics switch is on. */
class EffectInfoCollector
{
public:
    /** Loads "VJXNRKQWF" (under the shared-singleton mutex). */
    EffectInfoCollector();

    /** Stores the map in "VJXNRKQWF"; a failed write is silent. */
    ~EffectInfoCollector();

    /** Adds whole seconds to a type's entry (created at 0), under mapLock(). */
    void addSeconds (int typeID, long long seconds);

    /** The map's memory-block text, then every entry removed: one step under mapLock() (the
        diagnostics report). */
    juce::String takeCounters();

    /** A type's seconds (0 when missing), under mapLock(). */
    long long secondsOf (int typeID);

    /** The lock of every effectSeconds map of the process. Never taken on the audio thread. */
    static std::mutex& mapLock();

    /** The memory-block text of 12-byte records {type ID int32, seconds int64}, little-endian, in
        slot order and, within a slot, chain order; "0." for an empty map. */
    static void encodeCounters (juce::String& out, const PooledHashMap<int, long long>& map);

    /** Sets the map from a stored text; false (map empty) unless it decodes to a whole, positive
        number of records. */
    bool loadFromText (const juce::String& text);

    PooledHashMap<int, long long> effectSeconds { 101 };
};
} // namespace fxDetails

/** A user of the effect-seconds collector: a base of every rack effect and of the report senders. */
class EffectInfoCounter : public SharedSingleton<fxDetails::EffectInfoCollector, true>::User
{
};
} // namespace EffectRack
