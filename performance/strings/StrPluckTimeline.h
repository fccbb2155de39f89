#pragma once

#include "StrPluck.h"

#include <array>
#include <cstdint>

/** The plucks and stop records of one guitar: one list per string ordered by start time. Hands
    each record to its manager exactly once when the engine's clock passes its start, remembers what
    each string played last, cancels what a newer strum overtakes and inserts stop records.

    Audio thread only, no locks; allocates only pooled stop records. */
class StrPluckTimeline
{
public:
    /** Per-string pluck serials that schedule fills (noPluck where the strum placed none). */
    using Serials = std::array<std::int64_t, 8>;
    static constexpr std::int64_t noPluck = -2;

    /** Receives the records that fall due. */
    class Manager
    {
    public:
        virtual ~Manager() = default;

        /** A pluck falls due; `previous` is the pluck before it on its string (or null). */
        virtual void onPluckDue (StrPluckTimeline& timeline, StrPluck* previous, StrPluck& pluck) noexcept = 0;

        /** A stop record falls due: end `pluck` at `time` with `stopKind`. */
        virtual void onStopDue (StrPluckTimeline& timeline, StrPluck& pluck, EngineTime time, int stopKind) noexcept = 0;
    };

    /** A strum handed to schedule: run() places its plucks in time into strumList. */
    class StrPluckStrumming
    {
    public:
        virtual ~StrPluckStrumming();

        /** Places the plucks in time; the base does nothing and returns false. */
        virtual bool run() noexcept { return false; }

        StrPluck::Node1 strumList { false };
    };

    explicit StrPluckTimeline (Manager& owner);
    virtual ~StrPluckTimeline();

    StrPluckTimeline (const StrPluckTimeline&) = delete;
    StrPluckTimeline& operator= (const StrPluckTimeline&) = delete;

    /** Deletes every record and forgets every memory; stores the rate. */
    void reset (double sampleRate) noexcept;

    /** Unlinks every record without deleting it. */
    void clear() noexcept;

    /** Hands over every record starting before t, in time order across the strings (the lower
        string first on equal times); the processed time becomes t. */
    void advance (EngineTime t) noexcept;

    /** Advances two timelines that feed one sound source, interleaving their records by time (the
        first timeline's first on equal times). */
    static void advance (StrPluckTimeline& first, StrPluckTimeline& second, EngineTime t) noexcept;

    /** Which strings a new strum may overtake: all of them (a played package), or only those it
        plays on (an appointed string, which leaves the other strings sounding). */
    enum class Overtake { allStrings, ownStrings };

    /** Places a strum and fills `serials` with the serial of the pluck placed on each string. */
    void schedule (StrPluckStrumming& item, Serials& serials, Overtake scope = Overtake::allStrings) noexcept;

    /** Ends at t, with kind k, the plucks one schedule call placed. */
    void stop (const Serials& serials, EngineTime t, int k) noexcept;

    /** Removes an overtaken pluck (and the later-starting rest of its strum below it). */
    void cancel (StrPluck& p, EngineTime t) noexcept;

    //==============================================================================
    // State (tests and the manager read it).

    const StrPluck::Node0& stringList (int s) const noexcept { return lists[(size_t) s]; }
    int countRecords() const noexcept;
    EngineTime processedTime() const noexcept { return processed; }
    double sampleRate() const noexcept { return rate; }
    StringFret stringMemory (int s) const noexcept { return memory[(size_t) s]; }
    StrPluck* latestOn (int s) noexcept;

private:
    struct Due
    {
        StrPluck* record = nullptr;
        int string = 0;
    };
    Due nextDue (EngineTime t) const noexcept;
    void handOver (Due d) noexcept;

    void deleteRecord (StrPluck* r) noexcept { delete r; }
    void insertByTime (int s, StrPluck& p) noexcept;
    double millisBetween (EngineTime later, EngineTime earlier) const noexcept;

    Manager& manager;
    std::array<StrPluck::Node0, 8> lists;
    EngineTime processed = 0;
    double rate = 48000.0;
    EngineTime lastStrumTime = 0;
    StringFret lastStrumPosition;
    std::array<EngineTime, 8> stringTimes {};
    std::array<StringFret, 8> memory {};
};
