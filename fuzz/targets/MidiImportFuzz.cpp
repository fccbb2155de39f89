// Fuzz target: MIDI import of outside bytes, as a standard MIDI file and as a ".musicloop" ZIP
// archive (entries decompressed in memory, at most 2 MB each).

#include "LoopCollectionModel.h"
#include "LoopEvents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto check = [] (bool ok, const juce::MidiMessageSequence& events, const juce::String& error)
    {
        if (! ok && error.isEmpty())
            std::abort();
        // Only sound-shaping events survive the import, never more than a loop holds.
        if (ok && events.getNumEvents() > LoopEvents::maxEvents)
            std::abort();
        for (int i = 0; ok && i < events.getNumEvents(); ++i)
        {
            const auto& m = events.getEventPointer (i)->message;
            const auto status = m.getRawData()[0];
            if (! ((status >= 0x80 && status <= 0xBF) || (status >= 0xD0 && status <= 0xEF)))
                std::abort();
        }
        // The import is already what a loop keeps: built again it stays the same.
        if (ok)
        {
            juce::MidiMessageSequence again;
            if (LoopEvents::build (events, again) != LoopEvents::Result::ok || again.getNumEvents() != events.getNumEvents())
                std::abort();
            for (int i = 0; i < events.getNumEvents(); ++i)
            {
                const auto& a = events.getEventPointer (i)->message;
                const auto& b = again.getEventPointer (i)->message;
                if (a.getTimeStamp() != b.getTimeStamp() || a.getRawDataSize() != b.getRawDataSize()
                    || std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) != 0)
                    std::abort();
            }
        }
    };

    {
        juce::MemoryInputStream in (data, size, false);
        juce::MidiMessageSequence events;
        std::int16_t ticks = 0;
        juce::String error;
        const auto ok = LoopCollectionModel::readMidiContent (in, events, ticks, error);
        check (ok, events, error);
    }
    {
        const juce::MemoryBlock archive (data, size);
        juce::MidiMessageSequence events;
        std::int16_t ticks = 0;
        juce::String error;
        const auto ok = LoopCollectionModel::readMidiArchive (archive, "fuzz.musicloop", events, ticks, error);
        check (ok, events, error);
    }
    return 0;
}
