/*
 * Converts a loop between memory and its file bytes: a four-byte length, the MIDI part and the
 * settings text. encode passes the events through LoopEvents::build first, and decode leaves the
 * MIDI part to LoopCollectionModel::readMidiContent.
 */
#include "LoopFile.h"

#include "LoopCollectionModel.h"

#include <cstring>

namespace LoopFile
{
LoopEvents::Result encode (const juce::MidiMessageSequence& events, int ticksPerQuarter, const TSVSerializer& settings,
                           juce::MemoryBlock& file)
{
    // Unlinked, so the writer's own copy of the track costs no pairing look-ups.
    juce::MidiMessageSequence track;
    if (const auto built = LoopEvents::build (events, track, false); built != LoopEvents::Result::ok)
        return built;

    juce::MidiFile midi;
    // Only the low 16 bits survive: 66016 is stored as 480.
    midi.setTicksPerQuarterNote ((int) (std::int16_t) (ticksPerQuarter & 0xFFFF));
    midi.addTrack (track);

    juce::MemoryOutputStream part (256);
    midi.writeTo (part, 1);

    file.reset();
    // The length goes out low byte first: 300 bytes give 2C 01 00 00 in hex.
    const auto length = (juce::uint32) part.getDataSize();
    const juce::uint8 header[4] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16),
                                    (juce::uint8) (length >> 24) };
    file.append (header, 4);
    file.append (part.getData(), part.getDataSize());
    settings.writeToMemoryBlock (file);
    return LoopEvents::Result::ok;
}

Result decode (const void* data, size_t size, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
               TSVSerializer& settings, juce::String& midiError)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    std::int32_t length = 0;
    if (size >= 4)
        length = (std::int32_t) ((juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
                                 | ((juce::uint32) bytes[3] << 24));

    // With fewer than four bytes the length stays 0 and start is the whole size, so an empty part
    // goes to the MIDI reader.
    const size_t start = size >= 4 ? 4 : size;
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // Comparing with size - start cannot overflow: 10 bytes with a length of 7 leave only 6 and
    // are refused.
    if (length < 0 || (size_t) length > size - start)
        return Result::partUnreadable;

    // The stream reads the caller's bytes without copying them and ends at the length, so the MIDI
    // reader cannot run on into the settings.
    juce::MemoryInputStream part (bytes + start, (size_t) length, false);
    if (! LoopCollectionModel::readMidiContent (part, events, ticksPerQuarter, midiError))
        return Result::midiUnreadable;

    const auto rest = start + (size_t) length;
    settings.parseText (bytes + rest, size - rest);
    return Result::ok;
}
} // namespace LoopFile
