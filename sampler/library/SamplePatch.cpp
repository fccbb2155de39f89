/*
 * Turns the loaded records into tables that find a sample from set, string, note, velocity and
 * round robin. build groups the records by set and string into units and fills one bucket per key;
 * buildZones then makes zones whose tables lead from note to zone, from velocity to layer and from
 * layer to a run of slots. m_userLock covers the rebuild and the registered users, whose indexes
 * are refreshed at its end. The load texts have a separate lock, which the writing side only
 * tries.
 */
#include "SamplePatch.h"

#include "HPerfMapper.h"
#include "SamplePick.h"

#include <algorithm>
#include <cstdio>
#include <map>

SampleLoadState::SampleLoadState()
{
    messages.ensureStorageAllocated (65536);
    pending.ensureStorageAllocated (4096);
}

SamplePatch::SamplePatch() : loadState (std::make_unique<SampleLoadState>()) {}

SamplePatch::~SamplePatch()
{
    // The groups were filled with pointers taken from the records, so they go before loadState,
    // which holds those records.
    groups.clear();
    {
        const std::lock_guard<std::mutex> guard (m_userLock);
        m_users.clear();
    }
    loadState.reset();
}

void AcousticUnit::buildZones (const Buckets& buckets, juce::StringArray& problems)
{
    zones.clear();
    noteTable.fill (-1);
    slots.clear();

    std::vector<const Bucket*> used;
    for (const auto& b : buckets)
        if (! b.empty())
            used.push_back (&b);

    // Resolve missing range ends from the neighbours, in ascending key order.
    std::vector<int> lows (used.size()), highs (used.size());
    // Keys 40, 45 and 50 without bounds give 0 to 42, 43 to 47 and 48 to 127: a low follows the
    // previous high, a high stops midway to the next key.
    for (size_t i = 0; i < used.size(); ++i)
    {
        const auto& b = *used[i];
        lows[i] = b.lowNote >= 0 ? b.lowNote : (i == 0 ? 0 : highs[i - 1] + 1);
        if (b.highNote >= 0)
            highs[i] = b.highNote;
        else if (i + 1 == used.size())
            highs[i] = 127;
        else if (used[i + 1]->lowNote >= 0)
            highs[i] = used[i + 1]->lowNote - 1;
        else
            highs[i] = (b.keyNote + used[i + 1]->keyNote) / 2;
        lows[i] = juce::jlimit (0, 127, lows[i]);
        // A high of -1 arises when the next zone starts at note 0; the range is then empty and no
        // note leads to this zone.
        highs[i] = juce::jlimit (-1, 127, highs[i]);
    }

    for (size_t i = 0; i < used.size(); ++i)
    {
        const auto& b = *used[i];
        SampleZone zone;
        zone.keyNote = (std::int8_t) b.keyNote;
        zone.lowNote = (std::int8_t) lows[i];
        zone.highNote = (std::int8_t) highs[i];
        zone.velocityTable.fill (-1);

        // Velocity layers, ascending; within each the round robins.
        std::map<int, std::vector<const Entry*>> byVelocity;
        for (const auto& e : b.entries)
            byVelocity[e.velocity].push_back (&e);

        for (const auto& [velocity, entries] : byVelocity)
        {
            int highest = 0;
            for (auto* e : entries)
                highest = std::max (highest, e->roundRobin);
            // Slots are numbered by round robin, so gaps stay empty: numbers 1 and 3 take four
            // slots, of which 0 and 2 are null.
            const int n = highest + 1;
            const int first = (int) slots.size();
            // Keeps the slot index within its 16 bits of the layer word. A layer that does not fit
            // is skipped before it enters the zone's lists, so the velocity split below ignores
            // it.
            if (first + n > 32767)
            {
                problems.add ("velocity layer " + juce::String (velocity) + " of " + *entries.front()->name
                              + " refused: the unit would need more than 32767 slots");
                continue;
            }
            slots.resize ((size_t) (first + n));
            zone.layerVelocities.push_back ((std::uint8_t) velocity);
            // Packs first slot (bits 0 to 15), slot count (16 to 23) and velocity (24 to 31): slot
            // 10, count 4 and velocity 100 give 0x6404000A.
            zone.layerWords.push_back ((std::int32_t) ((std::uint32_t) (first & 0xffff) | ((std::uint32_t) n << 16)
                                                       | ((std::uint32_t) (velocity & 0xff) << 24)));
            // Remembers entries rather than samples, so a number whose sample is null still counts
            // as taken and a collision can name its holder.
            std::vector<const Entry*> holder ((size_t) n, nullptr);
            for (auto* e : entries)
            {
                // build empties the buckets when the set changes, so a mixed layer means broken
                // grouping. It ends the build by throwing, where a collision only adds a problem.
                if (e->perf != entries.front()->perf)
                {
                    const juce::String message = "sample performance \"" + juce::String (HPerfMapper::toString (HPerf (e->perf)))
                                                 + "\" conflict with layer performance \""
                                                 + juce::String (HPerfMapper::toString (HPerf (entries.front()->perf))) + "\"";
                    std::fprintf (stderr, "%s\n", message.toRawUTF8());
                    std::fflush (stderr);
                    throw message;
                }
                auto& slot = holder[(size_t) e->roundRobin];
                if (slot != nullptr)
                {
                    problems.add ("sample " + *e->name + " collides with " + *slot->name
                                  + " (same set, string, key, velocity and round robin); the first is kept");
                    continue;
                }
                slot = e;
                slots[(size_t) (first + e->roundRobin)] = e->sample;
                zone.hasAnySample = zone.hasAnySample || e->sample != nullptr;
            }
        }

        // Each layer covers from the midpoint with the one below to the midpoint with the one above.
        const auto& v = zone.layerVelocities;
        // Layers at 60 and 100 meet at (60 + 100 + 1) / 2 = 80: the lower takes 0 to 79, the upper
        // 80 to 127.
        for (size_t k = 0; k < v.size(); ++k)
        {
            const int from = k == 0 ? 0 : (v[k - 1] + v[k] + 1) / 2;
            const int to = k + 1 == v.size() ? 128 : (v[k] + v[k + 1] + 1) / 2;
            for (int vel = from; vel < to && vel < 128; ++vel)
                zone.velocityTable[(size_t) vel] = (std::int8_t) k;
        }

        const auto index = (std::int8_t) zones.size();
        // Where ranges overlap the higher key wins, as it is written last: after 40 to 47, a zone
        // 45 to 50 takes over notes 45 to 47.
        for (int note = lows[i]; note <= highs[i]; ++note)
            noteTable[(size_t) note] = index;
        zones.push_back (std::move (zone));
    }
}

// Pass sortRecords as false only when records of one set and string already stand together: a set
// that returns later gets a new PerfGroup, which replaces the first. The sort is stable, so of two
// colliding records the earlier in the list is kept.
void SamplePatch::build (std::atomic<std::int32_t>& stop, bool sortRecords)
{
    auto& records = loadState->records;
    if (sortRecords)
        std::stable_sort (records.begin(), records.end(), [] (const SampleRecord& a, const SampleRecord& b) {
            if (a.perf != b.perf) return a.perf < b.perf;
            if (a.layer != b.layer) return a.layer < b.layer;
            if (a.keyNote != b.keyNote) return a.keyNote < b.keyNote;
            return a.roundRobin < b.roundRobin;
        });

    // Held to the end, so a user is either registered already and indexed below, or added
    // afterwards and indexed by addUser. The mutex is not recursive: buildIndex must not call a
    // method that takes it.
    const std::lock_guard<std::mutex> guard (m_userLock);
    groups.clear();
    groups.resize ((size_t) HPerf::tableSize);

    auto buckets = std::make_unique<AcousticUnit::Buckets>();
    juce::StringArray problems;
    PerfGroup* group = nullptr;
    AcousticUnit* unit = nullptr;
    int previousPerf = HPerf::emptyValue, previousLayer = -1;
    // Has to run before unit moves on and once after the last record, since a unit gets its zones
    // only here. Clearing unit also makes the same string number in the next set start a new unit.
    auto finishUnit = [&] {
        if (unit != nullptr)
            unit->buildZones (*buckets, problems);
        for (auto& b : *buckets)
            b = {};
        unit = nullptr;
    };

    bool stopped = false;
    for (const auto& r : records)
    {
        if (r.perf < 0 || r.perf >= HPerf::tableSize || r.layer < 0 || r.keyNote < 0)
            continue;   // refused records never reach the list; this only guards the indexes
        if (group == nullptr || r.perf != previousPerf)
        {
            finishUnit();
            auto g = std::make_unique<PerfGroup>();
            g->perf = r.perf;
            g->pitched = r.pitched;
            group = g.get();
            groups[(size_t) r.perf] = std::move (g);
        }
        if (unit == nullptr || r.layer != previousLayer)
        {
            finishUnit();
            if ((int) group->layers.size() < r.layer + 1)
                group->layers.resize ((size_t) r.layer + 1);
            group->layers[(size_t) r.layer] = std::make_unique<AcousticUnit>();
            unit = group->layers[(size_t) r.layer].get();
        }
        previousPerf = r.perf;
        previousLayer = r.layer;

        auto& bucket = (*buckets)[(size_t) r.keyNote];
        // The first record of a key sets its range; the bounds of later ones are not looked at.
        if (bucket.empty())
        {
            bucket.keyNote = r.keyNote;
            bucket.lowNote = r.lowNote;
            bucket.highNote = r.highNote;
        }
        // Entries point into the record, so the record list must stay unchanged until the zones
        // are built.
        bucket.entries.push_back ({ r.sample.get(), r.roundRobin, r.velocity, r.perf, &r.name });
        if (stop.load() == 1)
        {
            stopped = true;
            break;
        }
    }
    if (! stopped)
        finishUnit();
    for (auto& p : problems)
        reportProblem (p);

    // A stopped build leaves its last unit without zones, so the users are not indexed again. The
    // flag is read once more because it may rise during the last finishUnit.
    if (! stopped && stop.load() != 1)
        for (auto& user : m_users)
            user->buildIndex();
}

bool SamplePatch::hasSample (std::int32_t set, int layer, int note) const noexcept
{
    // isLoaded is asked before groups is touched, because build refills groups under a lock that
    // is not taken here.
    if (! isLoaded() || set < 0 || set >= (int) groups.size() || layer < 0 || note < 0 || note > 127)
        return false;
    const auto* group = groups[(size_t) set].get();
    if (group == nullptr || layer >= (int) group->layers.size() || group->layers[(size_t) layer] == nullptr)
        return false;
    const auto* zone = group->layers[(size_t) layer]->zoneFor (note);
    return zone != nullptr && zone->hasAnySample;
}

void SamplePatch::addUser (User* user)
{
    const std::lock_guard<std::mutex> guard (m_userLock);
    user->buildIndex();
    m_users.push_back (user);
}

// If the list held the last reference, the user is deleted with the lock held, so its destructor
// must not call a method that takes m_userLock.
void SamplePatch::removeUser (User* user)
{
    const std::lock_guard<std::mutex> guard (m_userLock);
    m_users.erase (std::remove (m_users.begin(), m_users.end(), juce::ReferenceCountedObjectPtr<User> (user)), m_users.end());
}

int SamplePatch::getNumUsers() const
{
    const std::lock_guard<std::mutex> guard (m_userLock);
    return (int) m_users.size();
}

juce::StringArray SamplePatch::getLoadingMessages() const
{
    const juce::ScopedReadLock read (loadState->lock);
    return loadState->messages;
}

juce::StringArray SamplePatch::getLoadProblems() const
{
    const juce::ScopedReadLock read (loadState->lock);
    return loadState->problems;
}

// Call with the write lock held. The pending lists are also filled without it, so publishing has
// to stay on one thread.
void SamplePatch::flushPending()
{
    auto& s = *loadState;
    for (auto& m : s.pending)
        s.messages.add (m);
    s.pending.clearQuick();
    for (auto& p : s.pendingProblems)
        s.problems.add (p);
    s.pendingProblems.clearQuick();
}

void SamplePatch::publishMessage (const juce::String& message)
{
    auto& s = *loadState;
    // Tries instead of waiting, so a reader copying the texts does not hold up the load. The text
    // then goes to pending, and a later call moves it over before its own, which keeps the order.
    if (s.lock.tryEnterWrite())
    {
        flushPending();
        s.messages.add (message);
        if (s.messages.size() > maxMessages)
            s.messages.remove (0);
        s.lock.exitWrite();
    }
    else
    {
        s.pending.add (message);
    }
}

void SamplePatch::reportProblem (const juce::String& message)
{
    // Goes to stderr before the lock is tried, so the text appears there even when the list has to
    // wait.
    std::fprintf (stderr, "sample library: %s\n", message.toRawUTF8());
    std::fflush (stderr);
    auto& s = *loadState;
    if (s.lock.tryEnterWrite())
    {
        flushPending();
        s.problems.add (message);
        s.lock.exitWrite();
    }
    else
    {
        s.pendingProblems.add (message);
    }
}
