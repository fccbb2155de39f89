#include "LoopEvents.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

namespace LoopEvents
{
bool isLoopEvent (const juce::MidiMessage& m) noexcept
{
    // A damaged file can give a channel message a data byte of 0x80 or more; written out again
    // that byte would read back as a status byte, so such a message goes like any other that does
    // not shape the sound.
    const auto size = m.getRawDataSize();
    const auto* raw = m.getRawData();
    if (size < 1)
        return false;
    const auto status = raw[0];
    int length = 0;
    if (status >= 0x80 && status <= 0xBF)
        length = 3;
    else if (status >= 0xD0 && status <= 0xDF)
        length = 2;
    else if (status >= 0xE0 && status <= 0xEF)
        length = 3;
    if (length == 0 || size != length)
        return false;
    for (int i = 1; i < size; ++i)
        if (raw[i] >= 0x80)
            return false;
    return true;
}

namespace
{
/** Keys are channel x 128 + note number. */
constexpr int numKeys = 16 * 128;

bool isRelease (const juce::uint8* raw) noexcept
{
    const auto kind = raw[0] & 0xF0;
    return kind == 0x80 || (kind == 0x90 && raw[2] == 0);
}

bool isStrike (const juce::uint8* raw) noexcept
{
    return (raw[0] & 0xF0) == 0x90 && raw[2] != 0;
}

int keyOf (const juce::uint8* raw) noexcept
{
    return (raw[0] & 0x0F) * 128 + raw[1];
}

/** The tick the MIDI file writer stores a time as (it rounds with roundToInt), never below 0. */
int tickOf (double time) noexcept
{
    if (! (time > 0.0))
        return 0;
    if (time >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return juce::roundToInt (time);
}
} // namespace

Result build (const juce::MidiMessageSequence& track, juce::MidiMessageSequence& out, bool linkPairs)
{
    // The kept events in tick order: the track itself when they are in order already (a sequence
    // keeps itself sorted by time), otherwise a sorted list of them.
    int lastTick = 0;
    bool inOrder = true;
    for (const auto* e : track)
    {
        if (! isLoopEvent (e->message))
            continue;
        const auto tick = tickOf (e->message.getTimeStamp());
        inOrder = inOrder && tick >= lastTick;
        lastTick = std::max (lastTick, tick);
    }
    if (lastTick > maxTick)
        return Result::tooLong;

    std::vector<const juce::MidiMessage*> sorted;
    if (! inOrder)
    {
        for (const auto* e : track)
            if (isLoopEvent (e->message))
                sorted.push_back (&e->message);
        std::stable_sort (sorted.begin(), sorted.end(), [] (const juce::MidiMessage* a, const juce::MidiMessage* b)
                          { return tickOf (a->getTimeStamp()) < tickOf (b->getTimeStamp()); });
    }
    const auto count = inOrder ? (size_t) track.getNumEvents() : sorted.size();
    const auto at = [&] (size_t i) -> const juce::MidiMessage* { return inOrder ? &track.getEventPointer ((int) i)->message : sorted[i]; };

    struct Item
    {
        const juce::MidiMessage* message;   ///< null: a note-off added for `key`
        int tick;
        int key;
        int releasedBy;                      ///< index of the note-off paired with this note-on, or -1
    };
    std::vector<Item> items;
    std::array<int, numKeys> struck;         // index of each key's note-on still waiting for its note-off
    struck.fill (-1);

    for (size_t first = 0; first < count;)
    {
        if (! isLoopEvent (*at (first)))
        {
            ++first;
            continue;
        }
        // One tick: the kept events from `first` on at its tick (others between them are skipped).
        const auto tick = tickOf (at (first)->getTimeStamp());
        auto end = first + 1;
        while (end < count && (! isLoopEvent (*at (end)) || tickOf (at (end)->getTimeStamp()) == tick))
            ++end;
        const auto forEachKept = [&] (auto&& f)
        {
            for (auto i = first; i < end; ++i)
                if (const auto* m = at (i); isLoopEvent (*m))
                    f (m, m->getRawData());
        };

        // The tick's note-offs, each ending the note of its key that waits for one.
        forEachKept ([&] (const juce::MidiMessage* m, const juce::uint8* raw)
        {
            if (! isRelease (raw))
                return;
            const auto key = keyOf (raw);
            if (struck[(size_t) key] >= 0)
                items[(size_t) struck[(size_t) key]].releasedBy = (int) items.size();
            struck[(size_t) key] = -1;
            items.push_back ({ m, tick, key, -1 });
        });
        // A key struck at an earlier tick and struck again now, with no note-off between, ends here.
        forEachKept ([&] (const juce::MidiMessage*, const juce::uint8* raw)
        {
            if (! isStrike (raw) || struck[(size_t) keyOf (raw)] < 0)
                return;
            const auto key = keyOf (raw);
            items[(size_t) struck[(size_t) key]].releasedBy = (int) items.size();
            struck[(size_t) key] = -1;
            items.push_back ({ nullptr, tick, key, -1 });
        });
        // Everything else in its order; a key's second strike at this tick is no note.
        forEachKept ([&] (const juce::MidiMessage* m, const juce::uint8* raw)
        {
            if (isRelease (raw))
                return;
            auto key = -1;
            if (isStrike (raw))
            {
                key = keyOf (raw);
                if (struck[(size_t) key] >= 0)
                    return;
                struck[(size_t) key] = (int) items.size();
            }
            items.push_back ({ m, tick, key, -1 });
        });

        if (items.size() > (size_t) maxEvents)
            return Result::tooMany;
        first = end;
    }

    juce::MidiMessageSequence result;
    std::vector<juce::MidiMessageSequence::MidiEventHolder*> holders (items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        auto message = item.message != nullptr ? *item.message : juce::MidiMessage::noteOff (item.key / 128 + 1, item.key % 128);
        message.setTimeStamp ((double) item.tick);
        holders[i] = result.addEvent (std::move (message));   // ticks never fall, so this appends
    }
    if (linkPairs)
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].releasedBy >= 0)
                holders[i]->noteOffObject = holders[(size_t) items[i].releasedBy];
    out.swapWith (result);
    return Result::ok;
}

void copy (const juce::MidiMessageSequence& from, juce::MidiMessageSequence& to, bool linkPairs)
{
    // One pass, and one look-up table from event to index for the links.
    const auto n = from.getNumEvents();
    juce::MidiMessageSequence result;
    std::vector<juce::MidiMessageSequence::MidiEventHolder*> holders ((size_t) n, nullptr);
    bool anyLink = false;
    for (int i = 0; i < n; ++i)
    {
        const auto* e = from.getEventPointer (i);
        anyLink = anyLink || e->noteOffObject != nullptr;
        holders[(size_t) i] = result.addEvent (e->message);
    }

    if (linkPairs && anyLink)
    {
        std::unordered_map<const juce::MidiMessageSequence::MidiEventHolder*, int> indexOf;
        indexOf.reserve ((size_t) n);
        for (int i = 0; i < n; ++i)
            indexOf.emplace (from.getEventPointer (i), i);
        for (int i = 0; i < n; ++i)
            if (const auto* off = from.getEventPointer (i)->noteOffObject; off != nullptr)
                if (const auto found = indexOf.find (off); found != indexOf.end())
                    holders[(size_t) i]->noteOffObject = holders[(size_t) found->second];
    }
    to.swapWith (result);
}
} // namespace LoopEvents
