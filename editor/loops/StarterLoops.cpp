/*
 * Turns a built-in table of pattern texts into MIDI sequences and writes them out as loop files.
 * Installing first builds the whole list, parsing each pattern on the way, then encodes and stores
 * the loops one by one under folder and file names that carry the ratings and tempo. Failures stay
 * local: an unreadable note or a loop that cannot be written is passed over and the rest goes on.
 */
#include "StarterLoops.h"

#include "LoopDisk.h"
#include "LoopFile.h"
#include "LoopNames.h"

#include <cmath>

namespace StarterLoops
{
namespace
{
// One row of the starter table. `stars` rates the loop alone; the folder's rating comes from
// `groups`, so a Rock loop with 3 stars still goes into the folder "Rock star5".
struct Description
{
    const char* group;
    int stars;   ///< the loop's rating
    const char* name;
    float bpm;
    const char* pattern;
};

// The groups and their ratings.
const struct { const char* name; int stars; } groups[] = { { "Clean", 4 }, { "Ambients", 4 }, { "Rock", 5 }, { "Metal", 4 } };

// The starter set. Guitar notes: the seven-string's open strings are B1 E2 A2 D3 G3 B3 E4.
// Controller 1 is the instrument's factory "muting cc" (palm mute amount).
const Description descriptions[] = {
    // Clean: chord progressions and arpeggios for a clean amp.
    { "Clean", 4, "Strum G D Em C", 96.0f,
      "0:1.9:G2+B2+D3+G3+B3+G4 2:1.9:G2+B2+D3+G3+B3+G4 4:1.9:D3+A3+D4+F#4 6:1.9:D3+A3+D4+F#4 "
      "8:1.9:E2+B2+E3+G3+B3+E4 10:1.9:E2+B2+E3+G3+B3+E4 12:1.9:C3+E3+G3+C4+E4 14:1.9:C3+E3+G3+C4+E4" },
    { "Clean", 4, "Arpeggio Em7 Cmaj7", 90.0f,
      "0:0.5:E2 0.5:0.5:B2 1:0.5:D3 1.5:0.5:G3 2:0.5:B3 2.5:0.5:D4 3:0.5:B3 3.5:0.5:G3 "
      "4:0.5:C3 4.5:0.5:G3 5:0.5:B3 5.5:0.5:E4 6:0.5:G4 6.5:0.5:E4 7:0.5:B3 7.5:0.5:G3" },
    { "Clean", 3, "Funk stabs E9", 104.0f,
      "0:0.25:E3+G#3+D4+F#4:110 0.75:0.25:E3+G#3+D4+F#4:90 1.5:0.25:E3+G#3+D4+F#4:110 "
      "2.5:0.25:E3+G#3+D4+F#4:100 3:0.25:D3+F#3+C4+E4:110 3.5:0.25:E3+G#3+D4+F#4:110" },
    { "Clean", 3, "Triads walk up A", 100.0f,
      "0:0.9:A3+C#4+E4 1:0.9:B3+D4+F#4 2:0.9:C#4+E4+A4 3:0.9:D4+F#4+B4 "
      "4:0.9:E4+A4+C#5 5:0.9:D4+F#4+B4 6:1.9:C#4+E4+A4" },

    // Ambients: slow, open voicings that ring.
    { "Ambients", 4, "Swell Dadd9", 70.0f,
      "0:3.9:D3+A3+E4+F#4:70 4:3.9:B2+F#3+C#4+D4:70" },
    { "Ambients", 3, "Arpeggio Am9", 76.0f,
      "0:1:A2 1:1:E3 2:1:B3 3:1:C4 4:1:G3 5:1:E4 6:1:B3 7:1:E3" },
    { "Ambients", 3, "Pads Cmaj7 Fmaj7", 64.0f,
      "0:3.9:C3+G3+B3+E4:64 4:3.9:F2+C3+E3+A3:64" },

    // Rock: a riff, power chords and a palm-muted chug.
    { "Rock", 4, "Riff in E", 120.0f,
      "0:0.5:E2 0.5:0.5:E2 1:0.5:G2 1.5:0.5:E2 2:0.5:A2 2.5:0.5:E2 3:0.5:Bb2 3.5:0.5:A2 "
      "4:0.5:E2 4.5:0.5:E2 5:0.5:G2 5.5:0.5:E2 6:1:D3 7:1:B2" },
    { "Rock", 4, "Power chords A G D", 126.0f,
      "0:1.9:A2+E3+A3 2:0.9:G2+D3+G3 3:0.9:G2+D3+G3 4:3.9:D3+A3+D4" },
    { "Rock", 3, "Strum E A D", 112.0f,
      "0:0.9:E2+B2+E3+G#3+B3+E4 1:0.45:E2+B2+E3+G#3+B3+E4 1.5:0.45:E2+B2+E3+G#3+B3+E4 2:1.9:A2+E3+A3+C#4+E4 "
      "4:0.9:D3+A3+D4+F#4 5:0.45:D3+A3+D4+F#4 5.5:0.45:D3+A3+D4+F#4 6:1.9:A2+E3+A3+C#4+E4" },
    { "Rock", 3, "Chug palm muted", 132.0f,
      "cc1=110@0 0:0.4:E2+B2 0.5:0.4:E2+B2 1:0.4:E2+B2 1.5:0.4:E2+B2 2:0.4:E2+B2 2.5:0.4:E2+B2 "
      "cc1=0@3 3:0.9:G2+D3" },

    // Metal: the seven-string's low B.
    { "Metal", 4, "Chug low B", 140.0f,
      "cc1=120@0 0:0.2:B1 0.25:0.2:B1 0.5:0.2:B1 1:0.2:B1 1.25:0.2:B1 1.5:0.2:B1 2:0.2:B1 2.25:0.2:B1 "
      "2.5:0.2:B1 cc1=0@3 3:0.9:C2+G2" },
    { "Metal", 3, "Gallop E", 150.0f,
      "cc1=115@0 0:0.45:E2 0.5:0.2:E2 0.75:0.2:E2 1:0.45:E2 1.5:0.2:E2 1.75:0.2:E2 2:0.45:E2 2.5:0.2:E2 2.75:0.2:E2 "
      "cc1=0@3 3:0.9:F2+C3" },
    { "Metal", 4, "Riff in B", 136.0f,
      "cc1=110@0 0:0.45:B1 0.5:0.45:B1 1:0.45:C2 1.5:0.45:B1 2:0.45:D2 2.5:0.45:B1 cc1=0@3 3:0.45:F2+C3 3.5:0.45:E2+B2 "
      "cc1=110@4 4:0.45:B1 4.5:0.45:B1 5:0.45:C2 5.5:0.45:B1 cc1=0@6 6:1.9:G2+D3" },
};

// The MIDI note number of a name such as F#4, or -1 when it is malformed or outside 0..127. F#4 is
// 5 for F, plus 1 for the sharp, plus (4 + 1) * 12, which gives 66. Letters must be upper case,
// which keeps the note B apart from the flat sign b.
int noteNumber (const juce::String& name)
{
    // Octave numbers change at C, so A and B are the highest notes of their octave, not the
    // lowest: B1 is 11 + 24 = 35.
    static const int offsets[] = { 9, 11, 0, 2, 4, 5, 7 };   // A B C D E F G from C
    if (name.isEmpty())
        return -1;
    const auto letter = name[0];
    if (letter < 'A' || letter > 'G')
        return -1;
    int note = offsets[letter - 'A'];
    int i = 1;
    if (name[i] == '#')
        ++note, ++i;
    else if (name[i] == 'b')
        --note, ++i;
    // A bare letter ends here with an empty octave and is refused. The minus sign is allowed
    // because the lowest octave is -1: C-1 is note 0.
    const auto octaveText = name.substring (i);
    if (octaveText.isEmpty() || ! octaveText.containsOnly ("-0123456789"))
        return -1;
    note += (octaveText.getIntValue() + 1) * 12;
    return note >= 0 && note <= 127 ? note : -1;
}

// Beats to whole ticks: 0.45 beats become 216. Rounding removes the small errors of decimal
// fractions held in binary.
double ticksOf (const juce::String& beats)
{
    return std::round (beats.getDoubleValue() * ticksPerQuarter);
}
} // namespace

juce::MidiMessageSequence eventsOfPattern (const juce::String& pattern)
{
    juce::MidiMessageSequence events;
    for (const auto& item : juce::StringArray::fromTokens (pattern, " ", ""))
    {
        if (item.startsWith ("cc"))
        {
            // "cc1=0@3" gives controller 1, value 0, at tick 1440.
            const auto number = item.substring (2).upToFirstOccurrenceOf ("=", false, false).getIntValue();
            const auto value = item.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf ("@", false, false).getIntValue();
            const auto at = ticksOf (item.fromFirstOccurrenceOf ("@", false, false));
            // An event goes in after those already at the same tick, so a controller written
            // before a note in the pattern also reaches the player before it.
            if (number >= 0 && number < 128 && value >= 0 && value < 128)
                events.addEvent (juce::MidiMessage::controllerEvent (1, number, value), at);
            continue;
        }

        const auto parts = juce::StringArray::fromTokens (item, ":", "");
        if (parts.size() < 3)
            continue;
        // "0.5:0.4:E2+B2" starts at tick 240 and ends at 240 + 192 = 432, which leaves 48 ticks of
        // silence before a note on beat 1.
        const auto start = ticksOf (parts[0]);
        const auto end = start + ticksOf (parts[1]);
        // The lower limit is 1 because a note-on with velocity 0 means note-off in MIDI.
        const auto velocity = parts.size() > 3 ? juce::jlimit (1, 127, parts[3].getIntValue()) : 100;
        for (const auto& noteName : juce::StringArray::fromTokens (parts[2], "+", ""))
        {
            const auto note = noteNumber (noteName);
            // Drops just this note of the chord when its name is bad, or when the length rounds to
            // no ticks at all.
            if (note < 0 || end <= start)
                continue;
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), start);
            // When the same note repeats without a gap, this note-off is added before the next
            // item's note-on at that tick and stays ahead of it, so the new note is not cut off.
            events.addEvent (juce::MidiMessage::noteOff (1, note), end);
        }
    }
    // Links note-ons to their note-offs once all events are in their final order.
    events.updateMatchedPairs();
    return events;
}

std::vector<Loop> all()
{
    std::vector<Loop> loops;
    for (const auto& d : descriptions)
    {
        // Used when a row names a group that `groups` does not list.
        int groupStars = 3;
        for (const auto& g : groups)
            if (juce::String (g.name) == d.group)
                groupStars = g.stars;
        loops.push_back ({ d.group, (std::int8_t) groupStars, d.name, (std::int8_t) d.stars, d.bpm, d.pattern, eventsOfPattern (d.pattern) });
    }
    return loops;
}

int install (const juce::File& loopsFolder)
{
    if (! loopsFolder.isDirectory() && ! loopsFolder.createDirectory())
        return 0;

    int written = 0;
    const TSVSerializer noSettings;
    for (const auto& loop : all())
    {
        const auto folder = loopsFolder.getChildFile (LoopNames::groupFolderName (loop.group, loop.groupStars));
        // A folder that cannot be made skips this loop only; the group's next loop tries again.
        if (! folder.isDirectory() && ! folder.createDirectory())
            continue;
        const auto file = folder.getChildFile (LoopNames::loopFileName (loop.name, loop.stars, loop.bpm));
        juce::MemoryBlock bytes;
        // Encoding runs first, so a loop it refuses never creates a file. A file that already
        // exists is not counted either.
        if (LoopFile::encode (loop.events, ticksPerQuarter, noSettings, bytes) == LoopEvents::Result::ok
            && LoopDisk::writeNewFile (file, bytes, false) == LoopDisk::WriteResult::written)
            ++written;
    }
    return written;
}
} // namespace StarterLoops
