// MIDI import: standard MIDI files of every format, RIFF-wrapped, SMPTE, the track choice, the
// event filter, ".musicloop" archives, size limits, and a cross-check against python3-mido.

#include "PythonMido.h"
#include "LoopTestSupport.h"

#include "LoopEvents.h"
#include "LoopInput.h"
#include "MidiShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace gvn::looptest;

namespace
{
// Both helpers write to the first MIDI channel, with a full status byte each time. Running status
// has to be spelled out through ev.
const auto noteOn = [] (std::uint32_t delta, int key, int vel) { return ev (delta, { 0x90, key, vel }); };
const auto noteOff = [] (std::uint32_t delta, int key) { return ev (delta, { 0x80, key, 0 }); };
// 07 A1 20 is 500000 microseconds per quarter, which is 120 bpm, followed by a 4/4 time signature.
// There is no channel message here, so a track made of this alone never counts as sounding.
const auto tempoMap = ev (0, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }) + ev (0, { 0xFF, 0x58, 0x04, 4, 2, 24, 8 });

struct ImportResult
{
    bool ok = false;
    juce::String error;
    // No division used in these tests leads to -7, so finding it after a failed import proves that
    // the output was not written.
    std::int16_t ticks = -7;
    std::vector<std::string> events;
};

// Goes through a real file because the importer looks at the file name: the ".musicloop" tests
// depend on fileName. The events are described after a failure as well, so a test can check that
// none were left behind.
ImportResult importBytes (const std::string& bytes, const std::string& fileName = "in.mid")
{
    gvn::test::TempDir dir;
    const auto path = dir.write (fileName, bytes);
    ImportResult r;
    juce::MidiMessageSequence events;
    r.ok = LoopCollectionModel::openMidiFile (juce::File (path), events, r.ticks, r.error);
    r.events = describe (events);
    if (! r.ok)
        r.error = r.error.replace (juce::String (path), "<path>");
    return r;
}

/** A valid one-track file of exactly `size` bytes (padded with a system-exclusive message). */
std::string midiFileOfSize (size_t size)
{
    // Measures everything except the sysex data: 14 header bytes, 8 for the track header, two
    // 4-byte notes events, 6 for the sysex delta, status and length, and 4 for the end of track,
    // 40 in all. The layout must stay the same as in the return statement, or the size comes out
    // wrong. A size of 40 or less leaves no room for the closing F7.
    const auto fixed = midiFile (0, 96, { track (noteOn (0, 60, 100) + noteOff (96, 60) + ev (0, { 0xF0, 0x81, 0x80, 0x80, 0x00 })) }).size();
    const auto payload = size - fixed;   // the sysex data, with a 4-byte length that stays 4 bytes
    std::string sysex = { (char) 0xF0 };
    // The first three length bytes carry the continuation bit even when their group is zero, so
    // the length takes four bytes for every payload up to 0x0FFFFFFF and the size measured above
    // stays right.
    sysex += (char) (0x80 | ((payload >> 21) & 0x7F));
    sysex += (char) (0x80 | ((payload >> 14) & 0x7F));
    sysex += (char) (0x80 | ((payload >> 7) & 0x7F));
    sysex += (char) (payload & 0x7F);
    // F7 is part of the payload, hence one filler byte less. The filler is below 0x80, so none of
    // it can be taken for a status byte.
    sysex += std::string (payload - 1, '\x01') + "\xF7";
    // The single zero byte is the sysex delta time. It is built by count, because a "\0" literal
    // would convert to an empty string.
    return midiFile (0, 96, { track (noteOn (0, 60, 100) + noteOff (96, 60) + std::string (1, '\0') + sysex) });
}

/** A ZIP archive with one deflated entry whose headers declare `declared` bytes. */
std::string zipWithDeclaredSize (const std::string& name, const std::string& content, std::uint32_t declared)
{
    juce::MemoryOutputStream deflated;
    {
        // ZIP entries hold raw deflate data without a zlib header. The compressor has to be
        // destroyed before the output is read, since its destructor flushes the last block; that
        // is what the inner scope is for.
        juce::GZIPCompressorOutputStream z (deflated, 1, juce::GZIPCompressorOutputStream::windowBitsRaw);
        z.write (content.data(), content.size());
    }
    // The checksum is not computed, so this archive only serves readers that do not verify it.
    const auto crc = 0u;
    const auto le32 = [] (std::uint32_t v) { return std::string { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; };
    const auto le16 = [] (std::uint32_t v) { return std::string { (char) v, (char) (v >> 8) }; };
    const std::string data (static_cast<const char*> (deflated.getData()), deflated.getDataSize());
    // Only the uncompressed size is false. The compressed size is the real one, so a reader still
    // finds the data and the directory after it. The central record below repeats both values and
    // gives offset 0, as the local header opens the archive.
    const auto local = le32 (0x04034b50) + le16 (20) + le16 (0) + le16 (8) + le16 (0) + le16 (0) + le32 (crc)
                       + le32 ((std::uint32_t) data.size()) + le32 (declared) + le16 ((std::uint32_t) name.size()) + le16 (0) + name;
    const auto central = le32 (0x02014b50) + le16 (20) + le16 (20) + le16 (0) + le16 (8) + le16 (0) + le16 (0) + le32 (crc)
                         + le32 ((std::uint32_t) data.size()) + le32 (declared) + le16 ((std::uint32_t) name.size()) + le16 (0)
                         + le16 (0) + le16 (0) + le16 (0) + le32 (0) + le32 (0) + name;
    // The directory offset is the length of the local header plus the data, so it holds only for
    // the order in which the parts are joined below.
    const auto end = le32 (0x06054b50) + le16 (0) + le16 (0) + le16 (1) + le16 (1) + le32 ((std::uint32_t) central.size())
                     + le32 ((std::uint32_t) (local.size() + data.size())) + le16 (0);
    return local + data + central + end;
}

// Linux reports this figure in kilobytes. It is the highest value the process has reached and
// never falls, so a difference between two calls shows only growth beyond the earlier peak.
long peakResidentKb()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

// Every case must give the same two notes at 480 ticks. A track counts as sounding only with a
// note-on whose velocity is above 0, so tracks holding just a tempo map, controllers or velocity-0
// note-ons are passed over.
TEST (MidiImport, ChoosesTheFirstSoundingTrackOfEveryFormat)
{
    const auto notes = noteOn (0, 64, 100) + noteOff (480, 64) + noteOn (0, 67, 90) + noteOff (480, 67);
    // Stands in a later track. Its first line would be "0 90 28 64", so taking the wrong track, or
    // merging tracks, shows up in the comparison.
    const auto otherNotes = noteOn (0, 40, 100) + noteOff (960, 40);
    const std::vector<std::string> first = { "0 90 40 64", "480 80 40 00", "480 90 43 5a", "960 80 43 00" };

    // The running status case leaves out the repeated 0x90 and ends its notes with velocity 0.
    // Those endings stay note-ons in the result ("480 90 40 00") and are not rewritten as 0x80
    // messages.
    const struct { const char* name; std::string bytes; std::vector<std::string> events; } cases[] = {
        { "format 0", midiFile (0, 480, { track (tempoMap + notes) }), first },
        { "format 1, tempo map first", midiFile (1, 480, { track (tempoMap), track (notes), track (otherNotes) }), first },
        { "format 1, velocity-0 note-ons first", midiFile (1, 480, { track (noteOn (0, 50, 0) + noteOn (10, 51, 0)), track (notes) }), first },
        { "format 2", midiFile (2, 480, { track (ev (0, { 0xB0, 7, 100 })), track (notes), track (otherNotes) }), first },
        { "running status", midiFile (0, 480, { track (ev (0, { 0x90, 64, 100 }) + ev (480, { 64, 0 }) + ev (0, { 67, 90 }) + ev (480, { 67, 0 })) }),
          { "0 90 40 64", "480 90 40 00", "480 90 43 5a", "960 90 43 00" } },
    };
    for (const auto& c : cases)
    {
        const auto r = importBytes (c.bytes);
        ASSERT_TRUE (r.ok) << c.name << ": " << r.error;
        EXPECT_EQ (r.ticks, 480) << c.name;
        EXPECT_EQ (r.events, c.events) << c.name;
    }
}

TEST (MidiImport, FilterKeepsOnlySoundShapingEvents)
{
    // Dropped events must still move time forward. The 0xF8 message sits at tick 40 and is
    // removed, yet its delta of 10 counts, so the note-off after it is expected at 50 and not at
    // 40.
    const auto events = ev (0, { 0xFF, 0x03, 4, 'R', 'i', 'f', 'f' }) + ev (0, { 0xC0, 5 }) + ev (0, { 0xF0, 3, 0x7E, 0x00, 0xF7 })
                        + ev (0, { 0xB0, 64, 127 }) + ev (0, { 0xB0, 1, 50 }) + noteOn (0, 60, 100) + ev (10, { 0xA0, 60, 30 })
                        + ev (10, { 0xD0, 40 }) + ev (10, { 0xE0, 0, 0x50 }) + ev (0, { 0xFF, 0x51, 3, 7, 0xA1, 0x20 })
                        + ev (10, { 0xF8 }) + noteOff (10, 60) + ev (0, { 0xFF, 0x06, 1, 'x' });
    // The note-off lands on tick 0x0FFFFFFF, the last one a loop may reach. The refusal test adds
    // an event one tick later and expects an error.
    const auto longest = importBytes (midiFile (0, 96, { track (noteOn (0, 60, 100) + ev (0x0FFFFFFF, { 0x80, 60, 0 })) }));
    EXPECT_TRUE (longest.ok) << "events up to the largest delta time are taken";

    const auto r = importBytes (midiFile (0, 96, { track (events) }));
    ASSERT_TRUE (r.ok) << r.error;
    const std::vector<std::string> expected = { "0 b0 40 7f", "0 b0 01 32", "0 90 3c 64", "10 a0 3c 1e", "20 d0 28", "30 e0 00 50", "50 80 3c 00" };
    EXPECT_EQ (r.events, expected);
    EXPECT_EQ (r.ticks, 96);

    // A channel message whose data byte is 0x80 or more (a damaged file) goes too: written out
    // again it would read back as a status byte.
    const auto damaged = importBytes (midiFile (0, 96, { track (noteOn (0, 60, 100) + ev (0, { 0x90, 0x23, 0x80 }) + ev (0, { 0xB0, 0x90, 1 }) + noteOff (10, 60)) }));
    ASSERT_TRUE (damaged.ok) << damaged.error;
    EXPECT_EQ (damaged.events, (std::vector<std::string> { "0 90 3c 64", "10 80 3c 00" }));

    // The test a loop's events pass, message by message: the right kinds at their right lengths, data below 0x80.
    const struct { std::vector<int> bytes; bool kept; } messages[] = {
        { { 0x80, 60, 0 }, true }, { { 0x91, 60, 100 }, true }, { { 0x90, 60, 0 }, true }, { { 0xA0, 60, 30 }, true },
        { { 0xBF, 64, 127 }, true }, { { 0xD0, 40 }, true }, { { 0xE0, 0, 0x50 }, true },
        { { 0xC0, 5 }, false }, { { 0xF0, 0x7E, 0x00, 0xF7 }, false }, { { 0xFF, 0x51, 3, 7, 0xA1, 0x20 }, false }, { { 0xF8 }, false },
        { { 0x90, 0x23, 0x80 }, false }, { { 0xB0, 0x90, 1 }, false }, { { 0xE0, 0, 0xFF }, false },
        { { 0x90, 60 }, false }, { { 0xD0, 40, 1 }, false }, { { 0xB0, 1, 2, 3 }, false },
    };
    for (const auto& m : messages)
    {
        // The message keeps exactly the bytes and the length given here, so the entries that are
        // too short or too long for their status byte reach the check as written.
        std::vector<juce::uint8> raw (m.bytes.begin(), m.bytes.end());
        EXPECT_EQ (LoopEvents::isLoopEvent (juce::MidiMessage (raw.data(), (int) raw.size())), m.kept)
            << juce::String::toHexString (raw.data(), (int) raw.size());
    }

    // A loop built from a sequence holding other events too is the loop alone, its notes paired,
    // and so is a copy of it.
    juce::MidiMessageSequence s = sampleLoop();
    // Neither of these two is a loop event, so build has to leave them out and the result must
    // equal an untouched sampleLoop.
    s.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    s.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    s.updateMatchedPairs();
    juce::MidiMessageSequence built, copied;
    ASSERT_EQ (LoopEvents::build (s, built), LoopEvents::Result::ok);
    LoopEvents::copy (built, copied);
    for (const auto* loop : { &built, &copied })
    {
        EXPECT_EQ (describe (*loop), describe (sampleLoop()));
        // pairsOf reports -2 for a partner outside the sequence, so this also catches a copy whose
        // note-ons still point at the note-offs of the loop it was copied from.
        EXPECT_EQ (pairsOf (*loop), pairsOf (sampleLoop()));
        // Comparing the pairs alone would also succeed if neither side had been paired at all.
        EXPECT_NE (loop->getEventPointer (0)->noteOffObject, nullptr);
    }
}

// Pins how a loop is ordered and paired. Within a tick note-offs go first, a repeated note-on at
// the same tick is dropped, and a key struck again while it sounds gets a note-off added at that
// tick. Each number in pairs is the index of the partner within the loop column.
TEST (MidiImport, NotesArePairedOnceInTheOrderALoopKeeps)
{
    // The channel counts from 0 and is merged into the status byte, so 1 gives 0x91.
    const auto on = [] (std::uint32_t delta, int key, int vel = 100, int channel = 0) { return ev (delta, { 0x90 | channel, key, vel }); };
    const auto off = [] (std::uint32_t delta, int key) { return ev (delta, { 0x80, key, 0 }); };
    // In the third case key 60 sounds from tick 0 and is struck again at 5, after key 62 and a
    // controller. The added note-off moves ahead of both, to index 1, and the second strike at
    // index 4 pairs with index 5. In the fifth case the note-offs sort before the note-on of their
    // own tick, so they cannot end it and no note has a partner.
    const struct { const char* name; std::string events; std::vector<std::string> loop; std::vector<int> pairs; } cases[] = {
        { "a key struck twice at one tick sounds once", on (0, 60) + on (0, 60, 80) + off (10, 60),
          { "0 90 3c 64", "10 80 3c 00" }, { 1, -1 } },
        { "a key struck again later ends its note there", on (0, 60) + on (5, 60, 80) + off (5, 60),
          { "0 90 3c 64", "5 80 3c 00", "5 90 3c 50", "10 80 3c 00" }, { 1, -1, 3, -1 } },
        { "the added note-off goes before every note-on of its tick", on (0, 60) + on (5, 62) + ev (0, { 0xB0, 1, 9 }) + on (0, 60, 80) + off (5, 60) + off (0, 62),
          { "0 90 3c 64", "5 80 3c 00", "5 90 3e 64", "5 b0 01 09", "5 90 3c 50", "10 80 3c 00", "10 80 3e 00" }, { 1, -1, 6, -1, 5, -1, -1 } },
        { "note-offs come first within a tick, other events keep their order", on (0, 60) + on (10, 64) + ev (0, { 0xB0, 64, 127 }) + off (0, 60) + ev (0, { 0xE0, 0, 0x40 }) + off (5, 64),
          { "0 90 3c 64", "10 80 3c 00", "10 90 40 64", "10 b0 40 7f", "10 e0 00 40", "15 80 40 00" }, { 1, -1, 5, -1, -1, -1 } },
        { "a note-on and note-off of a key at one tick leave the key open", on (0, 60) + off (0, 60) + off (0, 60) + on (10, 61),
          { "0 80 3c 00", "0 80 3c 00", "0 90 3c 64", "10 90 3d 64" }, { -1, -1, -1, -1 } },
        { "channels are keys of their own", on (0, 60, 100, 0) + on (0, 60, 90, 1) + off (5, 60) + ev (0, { 0x91, 60, 0 }),
          { "0 90 3c 64", "0 91 3c 5a", "5 80 3c 00", "5 91 3c 00" }, { 2, 3, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        const auto bytes = midiFile (0, 96, { track (c.events) });
        // The stream refers to the bytes without copying them, so they have to outlive it.
        juce::MemoryInputStream source (bytes.data(), bytes.size(), false);
        juce::MidiMessageSequence events;
        std::int16_t ticks = 0;
        juce::String error;
        ASSERT_TRUE (LoopCollectionModel::readMidiContent (source, events, ticks, error)) << c.name << ": " << error;
        EXPECT_EQ (describe (events), c.loop) << c.name;
        EXPECT_EQ (pairsOf (events), c.pairs) << c.name;
    }
}

TEST (MidiImport, ALoopHoldsAtMostTheEventCapCountingTheNoteOffsPairingAdds)
{
    // Gives controllers + 2 events: the note-on, the controllers and the note-off. After the first
    // controller the status byte is left out, so each further one takes three bytes. Masking with
    // 0x7F keeps the value from being read as a status byte.
    const auto capped = [] (int controllers)
    {
        std::string e = ev (0, { 0x90, 60, 100 }) + ev (0, { 0xB0, 1, 0 });
        for (int i = 1; i < controllers; ++i)
            e += ev (1, { 1, i & 0x7F });
        return midiFile (0, 96, { track (e + ev (0, { 0x80, 60, 0 })) });
    };
    // With n note-ons the loop grows to 2n - 1 events, because pairing puts a note-off between
    // each two. Half of an even cap therefore ends one below the cap, and one more note-on ends
    // one above it, although the file itself holds far fewer events.
    const auto retriggered = [] (int noteOns) { return midiFile (0, 96, { track (gvn::midishapes::oneKeyRetriggeredEveryTick (noteOns)) }); };
    const auto tooMany = "MIDI content has too many events for a loop (at most " + juce::String (LoopEvents::maxEvents) + ").";

    // An event count of -1 marks a case that must be refused.
    const struct { const char* name; std::string bytes; int events; } cases[] = {
        { "exactly the cap", capped (LoopEvents::maxEvents - 2), LoopEvents::maxEvents },
        { "one over", capped (LoopEvents::maxEvents - 1), -1 },
        { "note-ons and the note-offs between them at the cap", retriggered (LoopEvents::maxEvents / 2), LoopEvents::maxEvents - 1 },
        { "note-ons and the note-offs between them one over", retriggered (LoopEvents::maxEvents / 2 + 1), -1 },
    };
    for (const auto& c : cases)
    {
        const auto r = importBytes (c.bytes);
        if (c.events < 0)
        {
            EXPECT_FALSE (r.ok) << c.name;
            EXPECT_EQ (r.error, tooMany) << c.name;
            EXPECT_EQ (r.ticks, -7) << c.name << ": outputs untouched";
        }
        else
        {
            ASSERT_TRUE (r.ok) << c.name << ": " << r.error;
            EXPECT_EQ ((int) r.events.size(), c.events) << c.name;
        }
    }
}

TEST (MidiImport, TimeDivisions)
{
    const auto notes = track (noteOn (0, 64, 100) + noteOff (40, 64));
    // An SMPTE division has the negative frame rate in its high byte and the ticks per frame in
    // its low byte. The result is ticks per quarter at 120 bpm, half of one second's ticks: 24 x 4
    // / 2 = 48. For -29 the rate is 29.97, so 29.97 x 80 / 2 = 1198.8 is rounded to 1199. A plain
    // division is passed through unchanged, 0 included.
    const struct { int division; bool ok; int ticks; const char* error; } cases[] = {
        { 480, true, 480, "" },
        { 1, true, 1, "" },
        { 0x7FFF, true, 0x7FFF, "" },
        { 0, true, 0, "" },
        { (-25 << 8) | 40, true, 500, "" },    // 25 fps x 40 ticks per frame = 1000 ticks/s: 500 per quarter at 120 bpm
        { (-24 << 8) | 4, true, 48, "" },
        { (-30 << 8) | 80, true, 1200, "" },
        { (-29 << 8) | 80, true, 1199, "" },   // 29.97 fps
        { (-23 << 8) | 40, false, 0, "MIDI content has an unsupported SMPTE time division." },
        { (-25 << 8) | 0, false, 0, "MIDI content has an unsupported SMPTE time division." },
    };
    for (const auto& c : cases)
    {
        const auto r = importBytes (midiFile (0, c.division, { notes }));
        EXPECT_EQ (r.ok, c.ok) << c.division;
        if (c.ok)
        {
            EXPECT_EQ (r.ticks, c.ticks) << c.division;
            EXPECT_EQ (r.events.size(), 2u);
        }
        else
        {
            EXPECT_EQ (r.error, c.error) << c.division;
            EXPECT_EQ (r.ticks, -7) << "outputs untouched";
        }
    }
}

// The messages are compared in full, so changing their wording in the importer means changing it
// here as well. Each refusal must also leave the ticks untouched and the events empty.
TEST (MidiImport, RefusalsGiveTheirMessages)
{
    const auto be32 = [] (std::uint32_t v) { return std::string { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v }; };
    const auto le32 = [] (std::uint32_t v) { return std::string { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; };
    // Format 1, no tracks, 480 ticks, behind a RIFF prefix that brings it to 22 bytes. The 16-byte
    // case below has no tracks either but gets the general read error. The length of 6 is passed
    // because the literal contains zero bytes.
    const auto zeroTracks = "RIFF" + le32 (14) + "MThd" + be32 (6) + std::string ("\0\1\0\0\1\xE0", 6);
    // The file cut short is 34 bytes long when whole, so 30 bytes drop just the end-of-track event
    // while the track header still declares 12 bytes. In the case that is too long, the controller
    // falls on tick 0x10000000, one past the last tick allowed.
    const struct { const char* name; std::string bytes; const char* error; } cases[] = {
        { "few bytes", "MThd", "Failed to read MIDI content." },
        { "sixteen bytes", midiFile (0, 96, {}) + "xx", "Failed to read MIDI content." },
        { "no header", std::string (100, 'x'), "Failed to read MIDI content." },
        { "track cut short", midiFile (0, 96, { track (noteOn (0, 60, 100) + noteOff (96, 60)) }).substr (0, 30), "Failed to read MIDI content." },
        { "zero tracks", zeroTracks, "MIDI content has zero tracks." },
        { "too long for a loop", midiFile (0, 96, { track (noteOn (0, 60, 100) + ev (0x0FFFFFFF, { 0x80, 60, 0 }) + ev (1, { 0xB0, 1, 1 })) }),
          "MIDI content is too long for a loop." },
        { "only a damaged note sounds", midiFile (0, 96, { track (ev (0, { 0x90, 60, 0x86 }) + noteOff (10, 60)) }), "All MIDI tracks are emtpy." },
        { "no note sounds", midiFile (1, 96, { track (tempoMap), track (ev (0, { 0xB0, 1, 2 }) + noteOn (0, 60, 0)) }), "All MIDI tracks are emtpy." },
    };
    for (const auto& c : cases)
    {
        const auto r = importBytes (c.bytes);
        EXPECT_FALSE (r.ok) << c.name;
        EXPECT_EQ (r.error, c.error) << c.name;
        EXPECT_EQ (r.ticks, -7) << c.name;
        EXPECT_TRUE (r.events.empty()) << c.name;
    }

    juce::MidiMessageSequence e;
    std::int16_t t = 0;
    juce::String error;
    gvn::test::TempDir dir;
    const auto folder = juce::File (dir.path().string());
    EXPECT_FALSE (LoopCollectionModel::openMidiFile (folder.getChildFile ("missing.mid"), e, t, error));
    EXPECT_EQ (error, "Failed to open MIDI file \"" + folder.getChildFile ("missing.mid").getFullPathName() + "\"");
    EXPECT_FALSE (LoopCollectionModel::openMidiFile (folder, e, t, error)) << "a folder";
    // Nothing ever writes to this FIFO, so an importer that opened it with a plain blocking open
    // would hang here instead of failing.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.mid").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (LoopCollectionModel::openMidiFile (folder.getChildFile ("fifo.mid"), e, t, error)) << "a FIFO does not block";
    EXPECT_EQ (error, "Failed to open MIDI file \"" + folder.getChildFile ("fifo.mid").getFullPathName() + "\"");
}

TEST (MidiImport, RiffWrappedFilesAndAnyExtensionAreRead)
{
    const auto smf = midiFile (0, 192, { track (noteOn (0, 60, 100) + noteOff (192, 60)) });
    const auto le32 = [] (std::uint32_t v) { return std::string { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; };
    // The RIFF size covers what follows it: "RMID", "data", the data length and the file itself,
    // which is where the 12 comes from. All sizes in the wrapper are little-endian, unlike those
    // in the MIDI data.
    const auto riff = "RIFF" + le32 ((std::uint32_t) smf.size() + 12) + "RMID" + "data" + le32 ((std::uint32_t) smf.size()) + smf;
    for (const auto* name : { "a.mid", "a.rmi", "x.midi", "x.txt", "noextension" })
    {
        const auto r = importBytes (riff, name);
        ASSERT_TRUE (r.ok) << name << ": " << r.error;
        EXPECT_EQ (r.ticks, 192);
        EXPECT_EQ (r.events.size(), 2u);
        EXPECT_TRUE (importBytes (smf, name).ok) << name;
    }
}

TEST (MidiImport, TakesAtMostTwoMegabytes)
{
    const auto exact = midiFileOfSize (LoopInput::maxMidiBytes);
    // Guards the helper: a wrong size here would make the limit checks below meaningless.
    ASSERT_EQ (exact.size(), LoopInput::maxMidiBytes);
    const auto r = importBytes (exact);
    ASSERT_TRUE (r.ok) << r.error;
    // Only the two note events remain, as the sysex message that fills the file is filtered out.
    EXPECT_EQ (r.events.size(), 2u);

    const auto over = midiFileOfSize (LoopInput::maxMidiBytes + 1);
    ASSERT_EQ (over.size(), LoopInput::maxMidiBytes + 1);
    EXPECT_EQ (importBytes (over).error, "Failed to read MIDI content.");

    // A stream is cut after 2 MB + 1 byte whatever it claims.
    juce::MemoryInputStream in (over.data(), over.size(), false);
    juce::MidiMessageSequence e;
    std::int16_t t = 0;
    juce::String error;
    EXPECT_FALSE (LoopCollectionModel::readMidiContent (in, e, t, error));
    // Reading one byte past the limit is enough to tell a file that is too large from one that
    // just fits.
    EXPECT_EQ (in.getPosition(), (juce::int64) LoopInput::maxMidiBytes + 1);
}

TEST (MidiImport, ArchivesGiveTheirFirstMidiEntry)
{
    const auto a = midiFile (0, 96, { track (noteOn (0, 60, 100) + noteOff (96, 60)) });
    const auto b = midiFile (0, 120, { track (noteOn (0, 62, 100) + noteOff (120, 62)) });
    // Gives the first event line, or an empty string when the import left no events, so a failure
    // does not index an empty vector.
    const auto smfOf = [] (const ImportResult& r) { return r.events.empty() ? std::string() : r.events[0]; };

    auto r = importBytes (zipArchive ({ { "readme.txt", "hello" }, { "groove.mid", a } }), "x.musicloop");
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (smfOf (r), "0 90 3c 64");

    // The two files differ in their division, 120 against 96, which shows which entry was taken.
    // This archive is stored without compression, and its first entry lies in a subfolder and ends
    // in ".midi".
    r = importBytes (zipArchive ({ { "loops/b.midi", b }, { "a.mid", a } }, false), "several.musicloop");
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.ticks, 120) << "the first entry in archive order";

    auto badNames = zipArchive ({ { "QQQ.midQ", b }, { "a.mid", a } });
    // The name occurs in the local header and again in the central directory, and both have to
    // change. The replacement is also 8 bytes long, so the length fields and offsets stay valid,
    // and it does not contain the placeholder, so the loop ends.
    for (auto at = badNames.find ("QQQ.midQ"); at != std::string::npos; at = badNames.find ("QQQ.midQ"))
        badNames.replace (at, 8, "\xff\xff\xff.mid\xff");
    r = importBytes (badNames, "names.musicloop");
    EXPECT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.ticks, 120) << "an entry name with bytes that are not UTF-8 reads with replacement characters";

    // The extension is matched by case, so "a.MID" is not found, and an archive without a MIDI
    // entry gives the same message as a file that is no archive. An entry that is found but cannot
    // be parsed gives the read error instead.
    r = importBytes (zipArchive ({ { "a.MID", a } }), "upper.musicloop");
    EXPECT_EQ (r.error, "Failed to open MIDI file \"<path>\"");
    r = importBytes ("not a zip at all", "junk.musicloop");
    EXPECT_EQ (r.error, "Failed to open MIDI file \"<path>\"");
    r = importBytes (zipArchive ({ { "x.mid", "not midi" } }), "bad.musicloop");
    EXPECT_EQ (r.error, "Failed to read MIDI content.");

    // A ZIP archive under another name is read as a MIDI file, and refused as one.
    r = importBytes (zipArchive ({ { "groove.mid", a } }), "groove.zip");
    EXPECT_EQ (r.error, "Failed to read MIDI content.");

    // The size limit applies to the unpacked entry: the filler compresses well, so the archive on
    // disk is far smaller than the limit.
    const auto big = midiFileOfSize (LoopInput::maxMidiBytes + 1);
    r = importBytes (zipArchive ({ { "big.mid", big } }), "big.musicloop");
    EXPECT_EQ (r.error, "Failed to read MIDI content.");
    r = importBytes (zipArchive ({ { "fits.mid", midiFileOfSize (LoopInput::maxMidiBytes) } }), "fits.musicloop");
    EXPECT_TRUE (r.ok) << r.error;
}

TEST (MidiImport, ZipBombIsRefusedAfterTwoMegabytes)
{
    // 16 MB of zeros deflated to a few kB, declared as 1 GB: the entry is cut after 2 MB + 1.
    const auto bomb = zipWithDeclaredSize ("bomb.mid", std::string (16 * 1024 * 1024, '\0'), 1u << 30);
    // Makes sure the archive itself is far below the 2 MB limit, so the refusal has to come from
    // the unpacked data.
    ASSERT_LT (bomb.size(), 100000u);
    // Taken after the archive is built, so the 16 MB of zeros are already part of the peak and do
    // not count as growth.
    const auto before = peakResidentKb();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto r = importBytes (bomb, "bomb.musicloop");
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    EXPECT_EQ (r.error, "Failed to read MIDI content.");
    // The margin is 64 MB when the peak is in kilobytes. A reader that reserved and filled the
    // declared 1 GB would go far beyond it.
    EXPECT_LT (peakResidentKb() - before, 64 * 1024) << "memory stays bounded";
    // The time is only printed; no limit is set on it, so a slow machine cannot fail the test.
    std::printf ("zip bomb refused in %.3f s\n", seconds);
}

TEST (MidiImport, AgreesWithMidoOnTheSameFiles)
{
    const juce::String python = gvn::test::pythonWithMido();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-mido is not installed (apt-get install python3-mido)";

    // Applies the importer's rules independently: the first track with a note-on above velocity 0,
    // and only the six kinds of channel message a loop keeps. Time is added up before the filter,
    // so skipped messages still count. The output has to match describe exactly, with the tick in
    // decimal, then two-digit lowercase hex bytes separated by single spaces.
    const char* script = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print(f.ticks_per_beat)
for t in f.tracks:
    if not any(m.type == 'note_on' and m.velocity > 0 for m in t):
        continue
    now = 0
    for m in t:
        now += m.time
        if m.type in ('note_on', 'note_off', 'polytouch', 'control_change', 'aftertouch', 'pitchwheel'):
            print(now, ' '.join('%02x' % b for b in m.bytes()))
    break
)";

    // No key is struck again while it sounds, so the importer adds no note-offs that mido would
    // not report. The last event uses the running status of 0x91 and ends key 30 on the second
    // channel.
    const auto notes = noteOn (0, 64, 100) + ev (0, { 0xB0, 64, 127 }) + noteOff (480, 64) + ev (5, { 0xE0, 0x10, 0x45 })
                       + ev (0, { 0xC0, 3 }) + noteOn (7, 67, 90) + ev (3, { 0xA0, 67, 20 }) + ev (3, { 0xD0, 11 }) + noteOff (470, 67)
                       + ev (0, { 0x91, 30, 1 }) + ev (1000, { 30, 0 });
    // The sounding track comes first, third and second in turn. In the format 1 file another
    // sounding track follows it, which both readers have to ignore.
    const std::vector<std::pair<const char*, std::string>> files = {
        { "format0.mid", midiFile (0, 480, { track (tempoMap + notes) }) },
        { "format1.mid", midiFile (1, 96, { track (tempoMap), track (ev (0, { 0xB0, 1, 1 })), track (notes), track (noteOn (0, 1, 1)) }) },
        { "format2.mid", midiFile (2, 240, { track (noteOn (0, 50, 0)), track (notes) }) },
    };
    gvn::test::TempDir dir;
    for (const auto& [name, bytes] : files)
    {
        const auto path = dir.write (name, bytes);
        juce::ChildProcess mido;
        ASSERT_TRUE (mido.start (juce::StringArray { python, "-c", script, juce::String (path) }));
        // Waits until the script has ended. Error output is captured along with standard output by
        // default, so a Python failure shows up in the comparisons below.
        const auto output = mido.readAllProcessOutput();
        auto lines = juce::StringArray::fromLines (output.trim());

        juce::MidiMessageSequence events;
        std::int16_t ticks = 0;
        juce::String error;
        ASSERT_TRUE (LoopCollectionModel::openMidiFile (juce::File (path), events, ticks, error)) << name << ": " << error;
        // The first line is the division. Reading an index past the end of the array gives an
        // empty string, so a script that printed nothing fails here without a crash.
        EXPECT_EQ (juce::String (ticks), lines[0]) << name;
        lines.remove (0);

        std::vector<std::string> theirs, ours = describe (events);
        for (const auto& l : lines)
            theirs.push_back (l.toStdString());
        // Events at one tick may come in another order (the reader puts note-offs first).
        std::sort (theirs.begin(), theirs.end());
        // Both lists are sorted as text, not by time, which is enough to compare them as sets with
        // repeats. The tick is part of each line, so an event at the wrong time still fails.
        std::sort (ours.begin(), ours.end());
        EXPECT_EQ (ours, theirs) << name;
    }
}
