// MIDI import: standard MIDI files and ".musicloop" ZIP archives into one track of loop events.

#include "LoopCollectionModel.h"
#include "LoopEvents.h"
#include "LoopInput.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const readFailed = "Failed to read MIDI content.";

/** The time base of a SMPTE division (high byte minus the frames per second, low byte the
    ticks per frame) as ticks per quarter note at 120 bpm, where a quarter note lasts half a
    second; 0 for a division that names no SMPTE rate or no ticks per frame. */
int ticksPerQuarterForSmpte (short timeFormat) noexcept
{
    const auto framesCode = -(int) (signed char) (juce::uint8) ((juce::uint16) timeFormat >> 8);
    const auto ticksPerFrame = (int) ((juce::uint16) timeFormat & 0xFF);
    double framesPerSecond = 0.0;
    switch (framesCode)
    {
        case 24: framesPerSecond = 24.0; break;
        case 25: framesPerSecond = 25.0; break;
        case 29: framesPerSecond = 30000.0 / 1001.0; break;   // 29.97 drop-frame
        case 30: framesPerSecond = 30.0; break;
        default: return 0;
    }
    if (ticksPerFrame == 0)
        return 0;
    return (int) std::lround (framesPerSecond * ticksPerFrame * 0.5);
}

/** A well-formed note-on with a velocity above 0 (one the filter keeps). */
bool isSounding (const juce::MidiMessage& m) noexcept
{
    const auto* raw = m.getRawData();
    return LoopEvents::isLoopEvent (m) && (raw[0] & 0xF0) == 0x90 && raw[2] != 0;
}
} // namespace

bool LoopCollectionModel::readMidiContent (juce::InputStream& in, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
                                           juce::String& error)
{
    juce::MemoryBlock bytes;
    if (LoopInput::readStream (in, LoopInput::maxMidiBytes, bytes) != LoopInput::Status::ok || bytes.getSize() <= 16)
    {
        error = readFailed;
        return false;
    }

    // JUCE's reader is not asked to pair notes: its pairing is quadratic in the worst case.
    // LoopEvents::build pairs the chosen track in one pass.
    juce::MidiFile file;
    juce::MemoryInputStream source (bytes, false);
    if (! file.readFrom (source, false))
    {
        error = readFailed;
        return false;
    }

    if (file.getNumTracks() == 0)
    {
        error = "MIDI content has zero tracks.";
        return false;
    }

    const auto timeFormat = file.getTimeFormat();
    int base = timeFormat;
    if (timeFormat < 0)
    {
        base = ticksPerQuarterForSmpte (timeFormat);
        if (base <= 0)
        {
            error = "MIDI content has an unsupported SMPTE time division.";
            return false;
        }
    }

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        bool sounding = false;
        for (int i = 0; i < track.getNumEvents() && ! sounding; ++i)
            sounding = isSounding (track.getEventPointer (i)->message);
        if (! sounding)
            continue;

        juce::MidiMessageSequence loop;
        switch (LoopEvents::build (track, loop))
        {
            case LoopEvents::Result::ok:
                break;
            case LoopEvents::Result::tooMany:
                error = "MIDI content has too many events for a loop (at most " + juce::String (LoopEvents::maxEvents) + ").";
                return false;
            case LoopEvents::Result::tooLong:
                // A loop file stores its events with the MIDI file writer, whose delta times hold at
                // most 28 bits: a loop whose events lie further out could not be written and read back.
                error = "MIDI content is too long for a loop.";
                return false;
        }
        events.swapWith (loop);
        ticksPerQuarter = (std::int16_t) base;
        return true;
    }

    error = "All MIDI tracks are emtpy.";
    return false;
}

bool LoopCollectionModel::openMidiFile (const juce::File& file, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
                                        juce::String& error)
{
    const auto openFailed = [&]
    {
        error = "Failed to open MIDI file \"" + file.getFullPathName() + "\"";
        return false;
    };

    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();

    juce::MemoryBlock bytes;
    if (! extension.contains (".musicloop"))
    {
        const auto status = LoopInput::readFile (file, LoopInput::maxMidiBytes, bytes);
        if (status == LoopInput::Status::cannotOpen)
            return openFailed();
        if (status == LoopInput::Status::tooLarge)
        {
            error = readFailed;
            return false;
        }
        juce::MemoryInputStream in (bytes, false);
        return readMidiContent (in, events, ticksPerQuarter, error);
    }

    // The archive is read into memory whole (bounded) and its entry decompressed from there:
    // nothing of it is written to disk.
    if (LoopInput::readFile (file, LoopInput::maxArchiveBytes, bytes) != LoopInput::Status::ok)
        return openFailed();
    return readMidiArchive (bytes, file.getFullPathName(), events, ticksPerQuarter, error);
}

bool LoopCollectionModel::readMidiArchive (const juce::MemoryBlock& archiveBytes, const juce::String& path,
                                           juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter, juce::String& error)
{
    juce::ZipFile archive (new juce::MemoryInputStream (archiveBytes, false), true);
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        // The archive reader makes each entry name text with a replacement character for every
        // byte that is not UTF-8, so a name is only ever matched, never used as a path.
        if (! archive.getEntry (i)->filename.contains (".mid"))
            continue;

        std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (i));
        if (entry == nullptr)
            break;
        return readMidiContent (*entry, events, ticksPerQuarter, error);
    }
    error = "Failed to open MIDI file \"" + path + "\"";
    return false;
}
