/*
 * Checks the two embedded chord files against the chord table, the guitar tuning and the chord
 * detector. The tests that read records turn a resource into a dictionary through load and then
 * walk it by index. That index carries meaning: records are grouped by bass note and follow chord
 * table order within a group, so a record number alone leads back to its table entry. The default
 * file is checked for text layout, keys, playable fingerings and detection, and the power chord
 * file is then compared with it record by record.
 */
#include "chords/ChordDetection.h"
#include "chords/ChordTable.h"

#include "ChordTestKeys.h"
#include "GuitarNeckInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string_view>

namespace
{
std::string_view textOf (ChordResource resource)
{
    return { resource.data, resource.size };
}

std::unique_ptr<BarChordDict> load (ChordResource resource)
{
    // The parse is checked with EXPECT because ASSERT needs a function that returns void. After a
    // damaged line the dictionary is still returned and the calling test carries on.
    auto dict = std::make_unique<BarChordDict> (BarChordDict::EmptyTag {});
    const auto result = dict->parseText (textOf (resource));
    EXPECT_TRUE (result.ok()) << "damaged line " << result.damagedLine;
    return dict;
}

std::string withoutUnderscores (std::string name)
{
    // std::remove only moves the kept characters forward; erase then cuts off the leftover tail.
    // B_sus2 becomes Bsus2, the form the records use.
    name.erase (std::remove (name.begin(), name.end(), '_'), name.end());
    return name;
}

/** The pitch classes of chord table entry `chord` on `bass`, as bits. */
unsigned pitchClassesOf (const chordtable::Chord& chord, int bass)
{
    // Distances are semitones above the bass, so each sum wraps at 12: bass 11 with distances 4,
    // 7, 9 and 11 sets bits 11, 3, 6, 8 and 10.
    unsigned set = 1u << bass;
    for (int i = 0; i < chord.numDistances; ++i)
        set |= 1u << ((bass + chord.distances[(size_t) i]) % 12);
    return set;
}

/** The lowest played fret of strings 1 to 6, open strings included. */
int lowestFret (const BarChordDict::Fingering& f)
{
    // Stays 99 when no string is played, which is above the highest fret the default file may use
    // (19).
    int low = 99;
    for (int s = 1; s <= 6; ++s)
        if (f.frets[(size_t) s] >= 0)
            low = std::min<int> (low, f.frets[(size_t) s]);
    return low;
}

TEST (DefaultChordFile, HoldsTheChordTableOnTwelveBassNotesInCrLfLines)
{
    const auto resource = ChordResources::defaultMapping();
    const auto text = textOf (resource);
    auto dict = load (resource);
    // This must stop the test on failure, because the loops below index records by bass and chord
    // without a further range check.
    ASSERT_EQ (dict->numRecords(), chordtable::numBassNotes * chordtable::numChords);

    // Every line ends in CR LF and no other line end occurs.
    size_t lineEnds = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            ++lineEnds;
        }
        else if (text[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    EXPECT_EQ (lineEnds, (size_t) dict->numRecords());
    EXPECT_EQ (text.substr (text.size() - 2), "\r\n");

    for (int bass = 0; bass < chordtable::numBassNotes; ++bass)
    {
        for (int c = 0; c < chordtable::numChords; ++c)
        {
            const auto& chord = chordtable::chords[(size_t) c];
            const auto& record = dict->record (bass * chordtable::numChords + c);
            EXPECT_EQ (record.name, withoutUnderscores (chordtable::nameOf (chord, bass)));

            // Slot 0 holds the bass and the following slots the distances. Chords with fewer than
            // four distances leave zeros at the end, and those zeros are part of the comparison.
            BarChordDict::Key key { (std::uint8_t) bass, 0, 0, 0, 0 };
            for (int i = 0; i < chord.numDistances; ++i)
                key[(size_t) i + 1] = (std::uint8_t) chord.distances[(size_t) i];
            EXPECT_EQ (record.key, key) << record.name;
            // No two lines share a key: each record is the one its own key finds.
            EXPECT_EQ (dict->find (key), &record) << record.name;
        }
    }

    // Bass 11 starts at record 11 * 97 = 1067, and its last chord is record 1163. The key keeps
    // distances from the bass while the text lists absolute notes: 11,15,18,20,22 becomes 11
    // followed by 4, 7, 9, 11.
    EXPECT_EQ (dict->record (11 * 97).name, "Bsus2");
    EXPECT_EQ (dict->record (11 * 97 + 96).key, (BarChordDict::Key { 11, 4, 7, 9, 11 }));

    // The first row opens the file, so it has no line end before it. The leading line feed on the
    // others ties the match to the start of a line.
    for (std::string_view row : { "C_sus2=0,2,7 f1:-1,3,0,0,1,3 f2:-1,3,5,5,3,3 f3:8,10,10,12,8,10;\r\n",
                                  "\nC_m=0,3,7 f1:-1,3,1,0,1,3 f2:-1,3,5,5,4,3 f3:8,10,10,8,8,8;\r\n",
                                  "\nC_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\r\n",
                                  "\n#G_m9/B=11,15,18,20,22 f1:-1,2,4,3,4,4 f2:7,9,8,8,9,7 f3:-1,14,16,15,16,16;\r\n" })
        EXPECT_NE (text.find (row), std::string_view::npos) << row;
    EXPECT_EQ (text.substr (0, 8), "C_sus2=0");
    EXPECT_EQ (text.substr (text.size() - 77), "#G_m9/B=11,15,18,20,22 f1:-1,2,4,3,4,4 f2:7,9,8,8,9,7 f3:-1,14,16,15,16,16;\r\n");
}

TEST (DefaultChordFile, EveryFingeringPlaysOnlyChordNotesOverItsBassWithinFourFrets)
{
    auto dict = load (ChordResources::defaultMapping());

    for (int r = 0; r < dict->numRecords(); ++r)
    {
        const auto& record = dict->record (r);
        const int bass = record.key[0];
        const auto pitchClasses = pitchClassesOf (chordtable::chords[(size_t) (r % 97)], bass);

        for (int f = 0; f < 3; ++f)
        {
            const auto& frets = record.fingerings[(size_t) f].frets;
            SCOPED_TRACE (record.name + " f" + std::to_string (f + 1));

            // The starting values make the first played string set both low and high. Since s
            // rises, lowestString ends as the highest-numbered played string, whose note must be
            // the bass.
            int lowestString = 0, low = 99, high = -1, strings = 0;
            for (int s = 1; s <= 6; ++s)
            {
                const int fret = frets[(size_t) s];
                ASSERT_GE (fret, -1);
                ASSERT_LE (fret, 19);
                if (fret < 0)
                    continue;
                ++strings;
                lowestString = s;
                low = std::min (low, fret);
                high = std::max (high, fret);
                EXPECT_TRUE (pitchClasses & (1u << ((GuitarNeckInfo::openNote (s, false) + fret) % 12)));
            }
            EXPECT_GE (strings, 3);
            // Open strings count as fret 0 here, so a shape that uses one may not reach past fret
            // 4. The first C_maj shape, -1,3,2,0,1,0, spans 0 to 3.
            EXPECT_LE (high - low, 4);
            EXPECT_EQ ((GuitarNeckInfo::openNote (lowestString, false) + frets[(size_t) lowestString]) % 12, bass);
            // Strings use slots 1 to 6; the slots on either side must stay marked as not played.
            EXPECT_EQ (frets[0], -1);
            EXPECT_EQ (frets[7], -1);
        }

        // Low, middle and high positions, in that order.
        EXPECT_LE (lowestFret (record.fingerings[0]), lowestFret (record.fingerings[1])) << record.name;
        EXPECT_LE (lowestFret (record.fingerings[1]), lowestFret (record.fingerings[2])) << record.name;
    }
}

TEST (DefaultChordFile, EveryChordTheDetectorCanNameHasAFingering)
{
    auto dict = load (ChordResources::defaultMapping());

    for (int r = 0; r < dict->numRecords(); ++r)
    {
        const auto& record = dict->record (r);
        // Rebuilds the held keys from the record, with bass 0 at key 48. The key 11,4,7,9,11 gives
        // 59, 63, 66, 68 and 70. A zero slot is skipped because it means no further note.
        std::vector<int> keys { 48 + record.key[0] };
        for (int i = 1; i < 5; ++i)
            if (record.key[(size_t) i] != 0)
                keys.push_back (48 + record.key[0] + record.key[(size_t) i]);

        // The preferred fret may steer which fingering is picked, but the chord name must come out
        // the same for each of these values.
        for (int preferredFret : { 0, 7, 24 })
        {
            const auto found = ChordDetection::detect (dict.get(), TestKeys (keys), preferredFret);
            ASSERT_TRUE (found.found()) << record.name;
            EXPECT_EQ (std::string (found.name), record.name);
        }
    }
}

TEST (DefaultChordFile, PowerChordFileFingersEveryChordAsRootFifthOctave)
{
    const auto resource = ChordResources::powerChords();
    auto dict = load (resource);
    auto all = load (ChordResources::defaultMapping());
    ASSERT_EQ (dict->numRecords(), all->numRecords());

    for (int r = 0; r < dict->numRecords(); ++r)
    {
        const auto& record = dict->record (r);
        EXPECT_EQ (record.name, all->record (r).name);
        EXPECT_EQ (record.key, all->record (r).key);

        // This one-name binding compiles only while Fingering has a single data member.
        for (const auto& [frets] : record.fingerings)
        {
            std::vector<int> notes;
            // Walking from string 6 down to 1 collects the notes from low to high, which the root,
            // fifth and octave checks below rely on.
            for (int s = 6; s >= 1; --s)
                if (frets[(size_t) s] >= 0)
                    notes.push_back (GuitarNeckInfo::openNote (s, false) + frets[(size_t) s]);
            // Stops the test before notes[1] and notes[2] are read from a vector that is too
            // short.
            ASSERT_EQ (notes.size(), 3u) << record.name;
            EXPECT_EQ (notes[0] % 12, record.key[0]) << record.name;
            EXPECT_EQ (notes[1], notes[0] + 7) << record.name;
            EXPECT_EQ (notes[2], notes[0] + 12) << record.name;
        }
        EXPECT_LE (lowestFret (record.fingerings[0]), lowestFret (record.fingerings[1]));
        EXPECT_LE (lowestFret (record.fingerings[1]), lowestFret (record.fingerings[2]));
    }
}

TEST (DefaultChordFile, ResourcesAreFoundByTheirPathNames)
{
    // These compare addresses, not text: a lookup by name must return the same embedded bytes as
    // the direct call. Unknown and null names must give an empty resource.
    EXPECT_EQ (ChordResources::named ("/all_fingering_all_chords.txt").data, ChordResources::defaultMapping().data);
    EXPECT_EQ (ChordResources::named ("/fingering_power_chords.txt").data, ChordResources::powerChords().data);
    EXPECT_TRUE (ChordResources::named ("/other.txt").isEmpty());
    EXPECT_TRUE (ChordResources::named (nullptr).isEmpty());
}
} // namespace
