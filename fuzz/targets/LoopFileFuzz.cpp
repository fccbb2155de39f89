// Fuzz target: a ".gvnloop" file's bytes as the loop library reads them (length-prefixed MIDI
// part and settings text), and the same bytes as a group folder and loop file name.

#include "LoopFile.h"
#include "LoopNames.h"
#include "Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace
{
/** Whether two loops hold the same events at the same ticks with the same note pairing. */
bool sameLoop (const juce::MidiMessageSequence& a, const juce::MidiMessageSequence& b)
{
    if (a.getNumEvents() != b.getNumEvents())
        return false;
    std::unordered_map<const void*, int> indexA, indexB;
    for (int i = 0; i < a.getNumEvents(); ++i)
    {
        indexA[a.getEventPointer (i)] = i;
        indexB[b.getEventPointer (i)] = i;
    }
    for (int i = 0; i < a.getNumEvents(); ++i)
    {
        const auto *ea = a.getEventPointer (i), *eb = b.getEventPointer (i);
        const auto& ma = ea->message;
        const auto& mb = eb->message;
        if (ma.getTimeStamp() != mb.getTimeStamp() || ma.getRawDataSize() != mb.getRawDataSize()
            || std::memcmp (ma.getRawData(), mb.getRawData(), (size_t) ma.getRawDataSize()) != 0)
            return false;
        const auto offA = ea->noteOffObject != nullptr ? indexA.at (ea->noteOffObject) : -1;
        const auto offB = eb->noteOffObject != nullptr ? indexB.at (eb->noteOffObject) : -1;
        if (offA != offB)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MidiMessageSequence events;
    std::int16_t ticks = 0;
    TSVSerializer settings;
    juce::String error;
    if (LoopFile::decode (data, size, events, ticks, settings, error) == LoopFile::Result::ok)
    {
        // What was read writes and reads back exactly: the same events, ticks and note pairs,
        // and written again the same bytes.
        juce::MemoryBlock again;
        if (LoopFile::encode (events, ticks, settings, again) != LoopEvents::Result::ok)
            std::abort();
        juce::MidiMessageSequence events2;
        std::int16_t ticks2 = 0;
        TSVSerializer settings2;
        if (LoopFile::decode (again.getData(), again.getSize(), events2, ticks2, settings2, error) != LoopFile::Result::ok
            || events2.getNumEvents() != events.getNumEvents() || ticks2 != ticks || ! sameLoop (events, events2))
            std::abort();
        juce::MemoryBlock third;
        if (LoopFile::encode (events2, ticks2, settings2, third) != LoopEvents::Result::ok || third != again)
            std::abort();
    }

    // Names reach the library only as valid UTF-8 (the folder listing leaves other names out).
    const auto decoded = Utf8Text::toString (data, std::min<size_t> (size, 4096));
    if (! decoded)
        return 0;
    const auto& name = *decoded;
    if (const auto loop = LoopNames::parseLoopFile (name))
    {
        if (! LoopNames::isAcceptedTempo (loop->bpm))
            std::abort();
        const auto back = LoopNames::parseLoopFile (LoopNames::loopFileName (loop->name, loop->stars, loop->bpm));
        if (! back || back->name != loop->name || back->stars != loop->stars)
            std::abort();
    }
    if (const auto group = LoopNames::parseGroupFolder (name))
    {
        const auto back = LoopNames::parseGroupFolder (LoopNames::groupFolderName (group->name, group->stars));
        if (! back || back->name != group->name || back->stars != group->stars)
            std::abort();
    }
    return 0;
}
