/*
 * Counts live plug-in objects, plays and effect seconds, and carries the last two between runs.
 * Each collector loads its file's text in its constructor, decodes it into fixed-size records, and
 * encodes the counters back into the file in its destructor; both steps are skipped while storing
 * is not allowed. Play counts are separate atomics, so counting needs no lock, whereas the effect
 * map is guarded by one static mutex. The map's encodeCounters and loadFromText do not take that
 * mutex, so on a shared collector the caller must hold it.
 */
#include "UsageCounters.h"

#include "UsageCounterFiles.h"

#include <cstring>
#include <mutex>

//==============================================================================
void Counter::pluginCreated (AudioPlugin* plugin) noexcept
{
    liveInstances.fetch_add (1);
    AudioPlugin* expected = nullptr;
    // The exchange succeeds only while the pointer is null, so of two objects created in turn the
    // second leaves the first in place.
    firstInstance.compare_exchange_strong (expected, plugin);
}

void Counter::pluginDestroyed (AudioPlugin* plugin) noexcept
{
    liveInstances.fetch_sub (1);
    AudioPlugin* expected = plugin;
    // Destroying an object that is not the first makes the exchange fail, which keeps the pointer
    // as it was.
    firstInstance.compare_exchange_strong (expected, nullptr);
}

//==============================================================================
namespace prefDetails
{
namespace
{
std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}

std::function<void()>& failureHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

PrefInfoCollector::PrefInfoCollector()
{
    if (! UsageCounterFiles::storingAllowed())
        return;
    // A missing file is created here holding the marker, which skips the load. The load's result
    // is not needed: after a malformed text the counters are 0 and the next store replaces the
    // file.
    const auto text = UsageCounterFiles::read (UsageCounterFiles::playCountsFileName, UsageCounterFiles::nothingStored);
    if (text != UsageCounterFiles::nothingStored)
        loadFromText (text);
}

PrefInfoCollector::~PrefInfoCollector()
{
    dumpToFile();
}

void PrefInfoCollector::increment (std::atomic<int32_t>& counter) noexcept
{
    // A failed exchange reloads the current value, so the limit is tested again on each try. At
    // 65530 the counter goes to 65531 and then stays; a plain atomic add could pass the limit when
    // threads race.
    auto value = counter.load();
    while (value <= maxCount - 1 && ! counter.compare_exchange_weak (value, value + 1))
    {
    }
}

void PrefInfoCollector::countPluck (int stringIndex, int fret) noexcept
{
    // String 0 is refused because a stored record with string 0 means an other counter. String 2,
    // fret 3 lands at 2 * 25 + 3 = 53.
    if (stringIndex >= 1 && stringIndex < numStrings && fret >= 0 && fret < numFrets)
        increment (playCounts[(size_t) (stringIndex * numFrets + fret)]);
}

void PrefInfoCollector::countOther (int index) noexcept
{
    if (index >= 0 && index < numOther)
        increment (otherCounts[(size_t) index]);
}

juce::String PrefInfoCollector::serializeCounters() const
{
    juce::MemoryBlock block;

    auto addRecord = [&block] (int s, int f, int32_t count)
    {
        // The count takes two bytes, low byte first, and maxCount fits in them. String 2, fret 3,
        // count 2 becomes 2, 3, 2, 0; zero counts get no record.
        const auto low = (uint16_t) (count & 0xffff);
        if (low == 0)
            return;
        const juce::uint8 record[4] { (juce::uint8) s, (juce::uint8) f, (juce::uint8) (low & 0xff), (juce::uint8) (low >> 8) };
        block.append (record, sizeof (record));
    };

    // Each counter is loaded on its own, so plays counted during this walk may or may not be in
    // the text.
    for (int s = 0; s < numStrings; ++s)
        for (int f = 0; f < numFrets; ++f)
            addRecord (s, f, playCounts[(size_t) (s * numFrets + f)].load());

    for (int i = 0; i < numOther; ++i)
        addRecord (0, i, otherCounts[(size_t) i].load());

    return MemoryBlockText::encode (block);
}

bool PrefInfoCollector::loadFromText (const juce::String& text)
{
    // Resetting first means a rejected text leaves zeros, not the earlier counts.
    resetAll();

    juce::MemoryBlock block;
    if (! MemoryBlockText::decode (text, block) || block.getSize() == 0 || block.getSize() % 4 != 0)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    for (size_t r = 0; r < block.getSize(); r += 4)
    {
        const int s = bytes[r];
        const int f = bytes[r + 1];
        const int32_t count = (int32_t) (bytes[r + 2] | (bytes[r + 3] << 8));

        // These bounds keep the largest index at 7 * 25 + 24 = 199, the last of the 200 play
        // counters. The same limit of 24 applies to the index of other counters.
        if (s > 7 || f > 24)
            continue;

        // A stored count can only come from a counter that stopped at the limit.
        const auto value = std::min (count, maxCount);
        // Values are stored, not added, so of two records for one place the later one wins.
        if (s != 0)
            playCounts[(size_t) (s * numFrets + f)].store (value);
        else
            otherCounts[(size_t) f].store (value);
    }

    return true;
}

void PrefInfoCollector::dumpToFile() const
{
    if (! UsageCounterFiles::storingAllowed())
        return;
    if (UsageCounterFiles::write (UsageCounterFiles::playCountsFileName, serializeCounters()))
        return;

    std::function<void()> handler;
    {
        // Copying the handler out lets it run without the lock, so it may itself call
        // setWriteFailureHandler.
        const std::lock_guard<std::mutex> lock (handlerMutex());
        handler = failureHandler();
    }
    if (handler)
        handler();
}

void PrefInfoCollector::resetAll() noexcept
{
    for (auto& c : playCounts)
        c.store (0);
    for (auto& c : otherCounts)
        c.store (0);
}

void PrefInfoCollector::setWriteFailureHandler (std::function<void()> handler)
{
    const std::lock_guard<std::mutex> lock (handlerMutex());
    failureHandler() = std::move (handler);
}
} // namespace prefDetails

//==============================================================================
namespace EffectRack::fxDetails
{
namespace
{
constexpr size_t recordSize = 12;
}

std::mutex& EffectInfoCollector::mapLock()
{
    static std::mutex m;
    return m;
}

EffectInfoCollector::EffectInfoCollector()
{
    if (! UsageCounterFiles::storingAllowed())
        return;
    const std::lock_guard<std::mutex> lock (mapLock());
    const auto text = UsageCounterFiles::read (UsageCounterFiles::effectSecondsFileName, UsageCounterFiles::nothingStored);
    if (text != UsageCounterFiles::nothingStored)
        loadFromText (text);
}

EffectInfoCollector::~EffectInfoCollector()
{
    if (! UsageCounterFiles::storingAllowed())
        return;
    juce::String text;
    {
        // The lock covers only the encoding; the disk write follows its release, so threads adding
        // seconds do not wait for it.
        const std::lock_guard<std::mutex> lock (mapLock());
        encodeCounters (text, effectSeconds);
    }
    (void) UsageCounterFiles::write (UsageCounterFiles::effectSecondsFileName, text);
}

void EffectInfoCollector::addSeconds (int typeID, long long seconds)
{
    // Lookup, creation and addition form one step under the lock, so two threads adding to the
    // same type both count.
    const std::lock_guard<std::mutex> lock (mapLock());
    if (! effectSeconds.contains (typeID))
        effectSeconds.set (typeID, 0);
    effectSeconds.getReference (typeID) += seconds;
}

void EffectInfoCollector::encodeCounters (juce::String& out, const PooledHashMap<int, long long>& map)
{
    juce::MemoryBlock block;

    for (PooledHashMap<int, long long>::Iterator i (map); i.next();)
    {
        const auto key = (int32_t) i.getKey();
        const auto value = (int64_t) i.getValue();
        juce::uint8 record[recordSize];

        // Shifting unsigned copies writes the low byte first on any machine and keeps the bits of
        // negative values. Key 123476 is 0x1e254 and becomes 54 e2 01 00.
        for (int b = 0; b < 4; ++b)
            record[b] = (juce::uint8) (((uint32_t) key >> (8 * b)) & 0xff);
        for (int b = 0; b < 8; ++b)
            record[4 + b] = (juce::uint8) (((uint64_t) value >> (8 * b)) & 0xff);

        block.append (record, recordSize);
    }

    out = MemoryBlockText::encode (block);
}

juce::String EffectInfoCollector::takeCounters()
{
    juce::String text;
    // Holding the lock over both encoding and clearing means seconds added by another thread land
    // either in this text or in the emptied map, and are never lost between the two.
    const std::lock_guard<std::mutex> lock (mapLock());
    encodeCounters (text, effectSeconds);
    effectSeconds.clear();
    return text;
}

long long EffectInfoCollector::secondsOf (int typeID)
{
    const std::lock_guard<std::mutex> lock (mapLock());
    return effectSeconds.contains (typeID) ? effectSeconds[typeID] : 0;
}

bool EffectInfoCollector::loadFromText (const juce::String& text)
{
    effectSeconds.clear();

    juce::MemoryBlock block;
    if (! MemoryBlockText::decode (text, block) || block.getSize() == 0 || block.getSize() % recordSize != 0)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    for (size_t r = 0; r < block.getSize(); r += recordSize)
    {
        uint32_t key = 0;
        uint64_t value = 0;
        for (int b = 0; b < 4; ++b)
            key |= (uint32_t) bytes[r + (size_t) b] << (8 * b);
        for (int b = 0; b < 8; ++b)
            value |= (uint64_t) bytes[r + 4 + (size_t) b] << (8 * b);

        // The casts through the signed fixed-width types bring back negative values, and a
        // repeated key keeps its last value.
        effectSeconds.set ((int) (int32_t) key, (long long) (int64_t) value);
    }

    return true;
}
} // namespace EffectRack::fxDetails
