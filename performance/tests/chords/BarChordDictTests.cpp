/*
 * Checks how chord text becomes records and how a note key finds them. parseLine turns one line
 * into a ChordRecord or reports the first damage it meets; parseText splits a text into lines,
 * stores the records and enters each number in a cell addressed by the key. Each parseText call
 * replaces what the dictionary held before, so one dictionary can take several texts in a row. The
 * tests fix the limits of a line, the folding of notes, the counting of lines and what happens
 * when keys repeat or records run out.
 */
#include "chords/BarChordDict.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Damage = BarChordDict::Damage;

// Each fingering gives the frets of strings 6 down to 1, with -1 for a string that is not played.
const std::string cMajor = "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;";

// Starts without records, so whatever a test finds later comes from the text it parsed itself.
std::unique_ptr<BarChordDict> emptyDict()
{
    return std::make_unique<BarChordDict> (BarChordDict::EmptyTag {});
}

struct LineCase
{
    const char* what;
    std::string line;
    Damage expected;
};

TEST (BarChordDictLine, AcceptsAndRefusesLinesInTheOrderTheChecksRun)
{
    // Most refused lines differ from a good one in a single place, so the expected damage names
    // one check. The limits show in pairs: fret 23 passes and 24 fails, three and five notes pass
    // while two and six fail, and the bass must lie in 0 to 11. A number too long for an integer
    // counts as too high instead of wrapping into range.
    const std::vector<LineCase> cases {
        { "the reference line", cMajor, Damage::none },
        { "text after ; ignored", cMajor + " anything , = f1:", Damage::none },
        { "fret of 23 accepted", "X=0,4,7 f1:23,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::none },
        { "empty and blank pieces skipped", "X=0,,4, ,7 f1:-1,3,2,0,1,0, f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::none },
        { "five notes", "X=0,2,4,7,11 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::none },
        { "no ;", "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8", Damage::missingMarker },
        { "no f3", "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 g3:8,10,10,9,8,8;", Damage::missingMarker },
        { "markers only before =", "a f1: f2: f3:,;=0,4,7", Damage::missingMarker },
        { "name of _ alone", "_=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::emptyName },
        { "fingering without comma", "X=0,4,7 f1:3 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::fingeringNoComma },
        { "fingering of 5", "X=0,4,7 f1:3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::fingeringCount },
        { "fingering of 7", "X=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8,1;", Damage::fingeringCount },
        { "fret of 24", "X=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,24 f3:8,10,10,9,8,8;", Damage::fretTooHigh },
        { "fret that overflows", "X=0,4,7 f1:-1,3,2,0,1,99999999999999 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::fretTooHigh },
        { "two notes", "X=0,4 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::noteCount },
        { "six notes", "X=0,2,4,5,7,9 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::noteCount },
        { "note of 24", "X=0,4,24 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::noteTooHigh },
        { "bass of 12", "X=12,16,19 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::bassOutOfRange },
        { "negative bass", "X=-1,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::bassOutOfRange },
        { "note below the bass", "X=4,0,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;", Damage::noteBelowBass },
    };

    for (const auto& c : cases)
    {
        // A fresh record for each case keeps a line that was refused halfway from leaving values
        // behind for the next one.
        BarChordDict::ChordRecord record;
        EXPECT_EQ (BarChordDict::parseLine (c.line, record), c.expected) << c.what;
    }
}

TEST (BarChordDictLine, ReadsNameKeyAndFingeringsByStringNumber)
{
    auto dict = emptyDict();
    ASSERT_TRUE (dict->parseText (cMajor).ok());
    ASSERT_EQ (dict->numRecords(), 1);

    const auto& record = dict->record (0);
    EXPECT_EQ (record.name, "Cmaj");
    // The first digit is the pitch class of the bass and the others are intervals above it, padded
    // with zeros to five.
    EXPECT_EQ (record.key, (BarChordDict::Key { 0, 4, 7, 0, 0 }));
    // The file lists strings 6 down to 1; entries 0 and 7 are never given.
    EXPECT_EQ (record.fingerings[0].frets, (std::array<std::int16_t, 8> { -1, 0, 1, 0, 2, 3, -1, -1 }));
    EXPECT_EQ (record.fingerings[2].frets, (std::array<std::int16_t, 8> { -1, 8, 8, 9, 10, 10, 8, -1 }));

    // The key is read as a five-digit number in base 12: 4 * 1728 + 7 * 144 = 7920.
    EXPECT_EQ (BarChordDict::cellIndex (record.key), 7920);
    EXPECT_EQ (dict->cellOf (record.key), 0);
    EXPECT_EQ (dict->find (record.key), &record);
    EXPECT_EQ (dict->find ({ 0, 3, 7, 0, 0 }), nullptr);
    EXPECT_EQ (dict->find ({ 12, 0, 0, 0, 0 }), nullptr);   // a digit beyond 11 addresses nothing
}

TEST (BarChordDictLine, NamesDropEveryUnderscoreAndNotesAnOctaveUpFold)
{
    auto dict = emptyDict();
    ASSERT_TRUE (dict->parseText ("#G_m9/B=11,15,18,20,22 f1:-1,2,4,3,4,4 f2:7,9,8,8,9,7 f3:-1,14,16,15,16,16;\n"
                                  "C_=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\n"
                                  "C_5=0,7,12 f1:-1,3,5,5,-1,-1 f2:8,10,10,-1,-1,-1 f3:-1,-1,10,12,13,-1;\n")
                     .ok());
    EXPECT_EQ (dict->record (0).name, "#Gm9/B");
    EXPECT_EQ (dict->record (0).key, (BarChordDict::Key { 11, 4, 7, 9, 11 }));
    EXPECT_EQ (dict->record (1).name, "C");
    EXPECT_EQ (dict->record (2).key, (BarChordDict::Key { 0, 7, 0, 0, 0 }));
}

TEST (BarChordDictText, SplitsEveryLineEndSkipsBlankLinesAndStopsAtTheFirstDamagedLine)
{
    auto dict = emptyDict();
    // A lone \r ends a line just as \n and \r\n do, and \v and \f count as blank.
    const auto good = dict->parseText ("\r\n \t\r\n" + cMajor + "\r" + "\v\f\n"
                                       + "C_m=0,3,7 f1:-1,3,1,0,1,3 f2:-1,3,5,5,4,3 f3:8,10,10,8,8,8;\n\n");
    EXPECT_TRUE (good.ok());
    EXPECT_FALSE (good.blankOnly);
    EXPECT_EQ (dict->numRecords(), 2);

    // Line numbers start at 1, \r\n counts as one line end and blank lines are counted too, so the
    // broken line is number 3. The record before it stays, and the two from the previous call are
    // gone.
    const auto damaged = dict->parseText (cMajor + "\r\n\r\nbroken line\r\n" + cMajor);
    EXPECT_EQ (damaged.damage, Damage::missingMarker);
    EXPECT_EQ (damaged.damagedLine, 3);
    EXPECT_EQ (dict->numRecords(), 1);

    // A text of blanks is no damage, but it still empties the dictionary and its cells.
    const auto blank = dict->parseText (" \r\n\t\n\r");
    EXPECT_TRUE (blank.ok());
    EXPECT_TRUE (blank.blankOnly);
    EXPECT_EQ (dict->numRecords(), 0);
    EXPECT_EQ (dict->cellOf ({ 0, 4, 7, 0, 0 }), BarChordDict::noChord);
}

TEST (BarChordDictText, LaterLineWithTheSameKeyWinsAndBothRecordsStay)
{
    auto dict = emptyDict();
    // A cell holds one record number, so the second line replaces 0 with 1; the first record can
    // then be reached by its index but no longer by its key.
    ASSERT_TRUE (dict->parseText (cMajor + "\nC_other=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;").ok());
    EXPECT_EQ (dict->numRecords(), 2);
    EXPECT_EQ (dict->find ({ 0, 4, 7, 0, 0 })->name, "Cother");
}

TEST (BarChordDictText, RecordLimitDamagesTheLineBeyondItAndUnreachableRecordsKeepTheirCell)
{
    std::string text;
    for (int i = 0; i < BarChordDict::maxRecords + 1; ++i)
        text += cMajor + "\n";

    auto dict = emptyDict();
    // All lines share one key, so the cell climbs with each record until 32767, the number of the
    // 32768th line. The name would be the same for every record, which is why the cell itself is
    // compared.
    const auto result = dict->parseText (text);
    EXPECT_EQ (result.damage, Damage::tooManyRecords);
    EXPECT_EQ (result.damagedLine, BarChordDict::maxRecords + 1);
    EXPECT_EQ (dict->numRecords(), BarChordDict::maxRecords);
    // Only numbers up to 32767 fit a cell; later records never overwrite it with a wrapped one.
    EXPECT_EQ (dict->cellOf ({ 0, 4, 7, 0, 0 }), 32767);
}
} // namespace
