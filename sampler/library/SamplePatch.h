#pragma once

#include "SampleName.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class SampleLoadThread;
class SamplePatch;

/** One pitch zone of a unit: its notes, velocity layers and where their round robins sit. */
struct SampleZone
{
    std::int8_t keyNote = 0, lowNote = 0, highNote = 0;   ///< the zone covers lowNote to highNote
    std::vector<std::uint8_t> layerVelocities;            ///< one per velocity layer, ascending
    std::array<std::int8_t, 128> velocityTable {};        ///< velocity -> layer index, -1 for none
    /** Per velocity layer: bits 0-15 first slot (signed 16-bit), 16-23 round-robin count, 24-31 velocity. */
    std::vector<std::int32_t> layerWords;
    bool hasAnySample = false;                             ///< some slot of some layer holds a sample

    static int firstSlotOf (std::int32_t word) noexcept { return (std::int16_t) (word & 0xffff); }
    static int roundRobinsOf (std::int32_t word) noexcept { return (word >> 16) & 0xff; }
    static int velocityOf (std::int32_t word) noexcept { return (word >> 24) & 0xff; }
};

/** The samples of one sample set on one layer (string): zones by ascending key, the note table
    and the sample slots. Built once by the loader, then read-only. */
class AcousticUnit
{
public:
    /** One record gathered for a key note while the unit is built. */
    struct Entry
    {
        qrm::DFDSample* sample;
        int roundRobin;
        int velocity;
        std::int32_t perf;
        const juce::String* name;
    };
    /** The records of one key note, with the range the first of them gave. */
    struct Bucket
    {
        int keyNote = -1, lowNote = -1, highNote = -1;
        std::vector<Entry> entries;
        bool empty() const noexcept { return entries.empty(); }
    };
    using Buckets = std::array<Bucket, 128>;

    virtual ~AcousticUnit() = default;

    /** Turns the note buckets into zones, slots and tables. Two records with the same round-robin
        number in one velocity layer are reported into problems (the first one stays); a layer
        whose slots would pass 32767 is refused with a report. Throws a juce::String when a layer
        mixes sample sets. Loader thread only. */
    void buildZones (const Buckets& buckets, juce::StringArray& problems);

    std::vector<SampleZone> zones;
    std::array<std::int8_t, 128> noteTable {};   ///< note -> zone index, -1 for none
    std::vector<qrm::DFDSample::Ptr> slots;

    /** The zone that covers the note, or null. */
    const SampleZone* zoneFor (int note) const noexcept
    {
        if (note < 0 || note > 127 || noteTable[(size_t) note] < 0)
            return nullptr;
        return &zones[(size_t) noteTable[(size_t) note]];
    }
};

/** All units of one sample set, by layer. */
class PerfGroup
{
public:
    virtual ~PerfGroup() = default;
    std::int32_t perf = HPerf::emptyValue;
    std::vector<std::unique_ptr<AcousticUnit>> layers;   ///< by layer; null where no samples
    bool pitched = true;
};

/** What the loader shares with the loading page. */
struct SampleLoadState
{
    SampleLoadState();

    juce::ReadWriteLock lock;          ///< guards messages and problems; the loader only tries it
    juce::StringArray messages;        ///< the most recent sample names, about 33
    juce::StringArray pending;         ///< loader thread only: messages waiting for the lock
    std::vector<SampleRecord> records; ///< the records of the last load
    juce::StringArray problems;        ///< refused records and collisions of the last load (under lock)
    juce::StringArray pendingProblems; ///< loader thread only
};

/** Finds a substitute set (and layer) that has a sample for a note when a set has none: its
    other layers first (search mode 1), its solo twin, then its fallback chain. Every chain ends;
    the walk is bounded anyway. */
class SampleFallbackSearch
{
public:
    explicit SampleFallbackSearch (const SamplePatch& p) : patch (p) {}
    /** layer counts from 1 on entry and on success. Audio-thread safe. */
    bool find (std::int32_t& set, int& layer, int note) const noexcept;

    const SamplePatch& patch;
    int numLayers = 8;
};

/** The loaded sample library in memory, shared by every instance of the process.
    Only the loader thread writes it; audio threads read it after the loaded flag reads 1.
    Users (one per instance, see SamplePick.h) are registered under a mutex that the loader also
    holds while it builds the groups and every user's index, so an instance created during a
    load is safe. */
class SamplePatch : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SamplePatch>;
    class User;

    SamplePatch();
    ~SamplePatch() override;

    /** Reads the catalogue of the folder, opens every sample, builds the groups and every user's
        index, then publishes counter 100, progress 1.0 and the loaded flag. Throws a juce::String
        message on a damaged library (the caller tells only std::bad_alloc apart). Stops after the
        current sample when stop reads 1. Loader thread only. */
    void loadCatalogue (const juce::String& folder, int preloadBytes, std::atomic<std::int32_t>& stop,
                        std::atomic<std::int32_t>& counter, std::atomic<float>& progress);

    /** The build step: records -> groups; then (unless stopped) every user's index. */
    void build (std::atomic<std::int32_t>& stop, bool sortRecords);

    /** True when loaded and the zone of the note in that set and layer holds a sample. Audio-thread safe. */
    bool hasSample (std::int32_t set, int layer, int note) const noexcept;

    /** True once a load completed (acquire). */
    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire) != 0; }

    /** Registers an instance's user: builds its index and appends it. Not for the audio thread. */
    void addUser (User* user);
    /** Removes an instance's user (its instance goes away). Not for the audio thread. */
    void removeUser (User* user);
    int getNumUsers() const;

    /** Copies of what the loading page shows (read lock). */
    juce::StringArray getLoadingMessages() const;
    juce::StringArray getLoadProblems() const;

    /** Publishes one loading message, or parks it when the lock is busy. Loader thread only. */
    void publishMessage (const juce::String& message);
    /** Records a refused record or a collision (also written to standard error). Loader thread only. */
    void reportProblem (const juce::String& message);

    static constexpr int maxMessages = 33;   ///< a publish that leaves 34 or more drops the oldest

    std::atomic<std::int32_t> loaded { 0 };
    std::unique_ptr<SampleLoadState> loadState;
    std::vector<std::unique_ptr<PerfGroup>> groups;   ///< 1632 entries once loaded
    SampleFallbackSearch fallbackSearch { *this };

private:
    void flushPending();

    mutable std::mutex m_userLock;   // users list, groups rebuild, index builds
    std::vector<juce::ReferenceCountedObjectPtr<User>> m_users;
    juce::Random m_messageRandom;    // the loading messages' four hex digits
    JUCE_DECLARE_NON_COPYABLE (SamplePatch)
};
