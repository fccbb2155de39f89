#pragma once

#include "ChordFileNotifier.h"
#include "ChordResources.h"

#include "engine/ChordDetection.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** The chord dictionary: for a bass pitch class and up to four intervals above it, the chord's
    name and three fingerings on the neck.

    One instance per process is shared through SharedSingleton<BarChordDict>; its constructor loads
    the user's chord mapping file "chords_mapping" from the per-user folder (restoring the built-in
    default when the file is missing, empty or damaged). Once built it is only read: lookups are
    safe on the audio thread without a lock. Building and loading are not for the audio thread.

    The file format: one chord a line,
        name "=" notes " f1:" fingering " f2:" fingering " f3:" fingering ";"
    as in "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;". Notes are the bass
    pitch class (0 to 11) and the other notes as semitones above that C; fingerings are six frets
    for strings 6 down to 1, -1 for a string not played. See docs/performance-chords.md. */
class BarChordDict
{
public:
    static constexpr int numDigitValues = 12;
    static constexpr int numCells = 12 * 12 * 12 * 12 * 12;   ///< one per key (bass, four intervals)
    static constexpr int maxRecords = 60000;                  ///< a line beyond this many records is damaged
    static constexpr int numFingerings = 3;
    static constexpr int maxFret = 23;                        ///< the highest fret a file may give
    static constexpr int maxNote = 23;                        ///< the highest note number a file may give
    static constexpr std::int16_t noChord = -1;               ///< an empty cell
    static constexpr std::int16_t notPlayed = -1;             ///< fret of a string a fingering leaves out

    /** A fretting: one fret per string number 0 to 7 (1 = the highest string); entries 0 and 7 are
        never given by the file and stay notPlayed. The note engine plays it as it is. */
    using Fingering = ChordFingering;

    /** A dictionary key: the bass pitch class, then four intervals above it (0 for none). */
    using Key = std::array<std::uint8_t, 5>;

    /** One chord of the file. */
    struct ChordRecord
    {
        std::string name;                                   ///< the file's name with every "_" removed
        Key key {};                                         ///< bass pitch class and intervals in file order
        std::array<Fingering, numFingerings> fingerings {}; ///< "f1", "f2", "f3"
    };

    /** A set of held keys as chord detection reads it: at most 7 distinct MIDI keys, ascending.
        A key package (MultiKeyPackage) is one. */
    using KeyArray = ChordKeyArray;

    /** Why a line was refused, in the order the checks run. */
    enum class Damage
    {
        none,
        missingMarker,        ///< lacks "=", " f1:", " f2:", " f3:", "," or ";" (the markers after "=")
        emptyName,            ///< nothing but "_" before "="
        fingeringNoComma,     ///< a fingering without a comma
        fingeringCount,       ///< a fingering without exactly 6 numbers
        fretTooHigh,          ///< a fret above 23
        noteCount,            ///< fewer than 3 or more than 5 notes
        noteTooHigh,          ///< a note of 24 or more
        bassOutOfRange,       ///< the first note is not a pitch class 0 to 11
        noteBelowBass,        ///< a note below the bass (its interval would address no cell)
        tooManyRecords,       ///< the dictionary already holds maxRecords records
        fileTooLarge          ///< the whole file is above maxFileBytes (reported for line 1)
    };

    /** What reading a whole text found. */
    struct ParseResult
    {
        bool blankOnly = false;        ///< no line other than blank ones
        Damage damage = Damage::none;  ///< why the first damaged line was refused
        int damagedLine = 0;           ///< its line number (1-based), 0 when none

        /** True when every line was good. */
        bool ok() const noexcept { return damage == Damage::none; }
    };

    /** How a load ended. */
    enum class LoadOutcome
    {
        loaded,           ///< the user's file was read as it is
        blankFile,        ///< the file held only blank lines: an empty dictionary, the file unchanged
        restored,         ///< the file was missing or empty; the default was written and read
        replacedDamaged,  ///< the file was damaged, saved as a back-up and replaced by the default
        defaultInMemory   ///< the built-in default was read without a usable file (see the notices)
    };

    /** The report of a load, for the caller and the tests. */
    struct LoadReport
    {
        LoadOutcome outcome = LoadOutcome::loaded;
        ParseResult parse;     ///< what reading the user's text found
        juce::File backup;     ///< where a damaged file was saved, when it was
    };

    /** The shared instance's constructor: loads "chords_mapping" from the per-user folder with the
        built-in default and the current notifier. Not for the audio thread. */
    BarChordDict();

    /** An empty dictionary (every cell empty, no records), for building from text. */
    struct EmptyTag {};
    explicit BarChordDict (EmptyTag);

    BarChordDict (const BarChordDict&) = delete;
    BarChordDict& operator= (const BarChordDict&) = delete;

    // Loading ---------------------------------------------------------------------------------

    /** Loads "chords_mapping" in `folder`: restores `defaultText` into a missing or empty file,
        reads it, and on a damaged line posts a notice, moves the file to the first free
        "chords_mapping_backupN" and writes the default in its place. The dictionary then holds
        the default read from memory. At most one back-up per load; nothing at the file's place is
        ever removed; a folder or a dangling link there is left alone and the default is read
        from memory. Not for the audio thread. */
    LoadReport loadChordsMapping (const juce::File& folder, ChordFileNotifier& notifier, ChordResource defaultText);

    /** Writes `defaultText` to "chords_mapping" in `folder` atomically; posts a write-failure
        notice and returns false when that fails (a folder or dangling link at the file's place is
        never removed). Not for the audio thread. */
    static bool restoreDefaultMapping (const juce::File& folder, ChordFileNotifier& notifier, ChordResource defaultText);

    /** The file name of the user's chord mapping. */
    static constexpr const char* fileName = "chords_mapping";

    /** The back-up name prefix; the number follows in decimal. */
    static constexpr const char* backupPrefix = "chords_mapping_backup";

    /** Texts above this size count as damaged without being read (a real file is far smaller). */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    // Building --------------------------------------------------------------------------------

    /** Empties the dictionary. */
    void clear();

    /** Empties the dictionary and reads `text` line by line, stopping at the first damaged line
        (the records before it stay). */
    ParseResult parseText (std::string_view text);

    /** Reads one line into `record`; Damage::none when it is good. Blank lines are the caller's. */
    static Damage parseLine (std::string_view line, ChordRecord& record);

    // Reading (safe on the audio thread) -----------------------------------------------------

    /** The cell index of a key: d0 x 12^4 + d1 x 12^3 + d2 x 12^2 + d3 x 12 + d4. */
    static constexpr int cellIndex (const Key& key) noexcept
    {
        int index = 0;
        for (auto digit : key)
            index = index * numDigitValues + digit;
        return index;
    }

    /** The record number in the cell of `key` (digits 0 to 11), or noChord. */
    std::int16_t cellOf (const Key& key) const noexcept { return m_cells[(size_t) cellIndex (key)]; }

    /** The record whose number is in the cell of `key`, or null for an empty cell or a number
        that names no record. */
    const ChordRecord* find (const Key& key) const noexcept;

    /** The number of records. */
    int numRecords() const noexcept { return (int) m_records.size(); }

    /** Record `index` (0 to numRecords() - 1). */
    const ChordRecord& record (int index) const noexcept { return m_records[(size_t) index]; }

private:
    std::vector<std::int16_t> m_cells;
    std::vector<ChordRecord> m_records;

    void addRecord (ChordRecord&& record);
    void readDefault (ChordResource defaultText);
};
