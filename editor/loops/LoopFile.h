#pragma once

#include "LoopEvents.h"
#include "TSVSerializer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The ".gvnloop" file: N, the byte length of the MIDI part (signed 32-bit little-endian), the
    MIDI part (a standard MIDI file of format 1 with one track), then the plug-in settings as
    TSVSerializer text (may be empty). No version field, no checksum. */
namespace LoopFile
{
/** The whole file for a loop into `file`: its events as LoopEvents::build makes them (so the file
    reads back to exactly those), its time base (the low 16 bits are stored) and its settings.
    Anything but ok (too many events, or too long) leaves `file` alone. */
LoopEvents::Result encode (const juce::MidiMessageSequence& events, int ticksPerQuarter, const TSVSerializer& settings,
                           juce::MemoryBlock& file);

/** How a decode ended. */
enum class Result
{
    ok,
    partUnreadable,  ///< the length field is negative or larger than what follows it
    midiUnreadable   ///< the MIDI part is no readable MIDI file (`midiError` says why)
};

/** Reads a whole file's bytes. On ok the three outputs are replaced; otherwise the events and
    time base are left alone and `settings` may hold nothing new. The settings part is parsed
    like TSVSerializer::parseText: a damaged line ends it and the entries before it count. */
Result decode (const void* data, size_t size, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
               TSVSerializer& settings, juce::String& midiError);
} // namespace LoopFile
