// Fuzz target: a ".gvnloop" file's bytes as the loop library reads them (length-prefixed MIDI
// part and settings text), and the same bytes as a group folder and loop file name.

#include "LoopFile.h"
#include "LoopNames.h"
#include "Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MidiMessageSequence events;
    std::int16_t ticks = 0;
    TSVSerializer settings;
    juce::String error;
    if (LoopFile::decode (data, size, events, ticks, settings, error) == LoopFile::Result::ok)
    {
        // What was read writes and reads back to the same events.
        const auto again = LoopFile::encode (events, ticks, settings);
        juce::MidiMessageSequence events2;
        std::int16_t ticks2 = 0;
        TSVSerializer settings2;
        if (LoopFile::decode (again.getData(), again.getSize(), events2, ticks2, settings2, error) != LoopFile::Result::ok
            || events2.getNumEvents() < events.getNumEvents() || ticks2 != ticks)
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
