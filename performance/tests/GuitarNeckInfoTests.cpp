/*
 * Checks the note and position lookups of a seven-string, 24-fret guitar neck against a second
 * calculation that works from a short list of open notes. oracleNearest searches the whole neck
 * within the hand's reach, and oracleDefault supplies the position when that search finds nothing.
 * The tests sweep both tunings and notes 0 to 127, then compare a few positions written out by
 * hand. The oracles must not call GuitarNeckInfo themselves, or the comparison would prove
 * nothing.
 */
#include "GuitarNeckInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

namespace
{
// Open notes by string in standard tuning, as a guitarist would write them down.
constexpr int openNotes[8] = { 0, 64, 59, 55, 50, 45, 40, 35 };

// Drop tuning lowers string 7 alone by two semitones, from 35 to 33. The index is not checked, so
// callers must pass 1 to 7; entry 0 of the table just lets string numbers serve as indexes.
int oracleOpen (int string, bool drop)
{
    return openNotes[string] - (string == 7 && drop ? 2 : 0);
}

// Where a note sounds when no string offers it near the hand: string by note range, fret in
// the tuning in use; no position where the string cannot play the note.
StringFret oracleDefault (int note, bool drop)
{
    struct Range { int first, last, string; };
    // The ranges neither overlap nor leave a gap from 33 to 88, so at most one row matches. Their
    // upper ends also keep the fret on the neck: the highest result is note 88 on string 1, 88 -
    // 64 = fret 24.
    const Range ranges[] = { { 33, 39, 7 }, { 40, 47, 6 }, { 48, 54, 5 }, { 55, 61, 4 },
                             { 62, 70, 3 }, { 71, 78, 2 }, { 79, 88, 1 } };

    for (const auto& r : ranges)
        if (note >= r.first && note <= r.last)
        {
            // A negative fret can arise only on string 7 in standard tuning: note 34 gives 34 - 35
            // = -1 and so no position, while drop tuning gives 34 - 33 = fret 1.
            const int fret = note - oracleOpen (r.string, drop);
            return fret >= 0 ? StringFret (r.string, fret) : StringFret::none();
        }

    return StringFret::none();
}

// Brute force: every (string, fret) on the neck that sounds the note inside the hand's reach,
// nearest the reference fret, the lower-pitched string on a tie.
StringFret oracleNearest (int note, int reference, bool drop)
{
    StringFret best;
    // Larger than the reach of 5, so the first candidate is accepted and best.string is a real
    // string by the time a tie is tested.
    int bestDistance = 1000;

    for (int s = 1; s <= 7; ++s)
        for (int f = 0; f <= 24; ++f)
        {
            // The reach includes both ends. Reference 30 leaves frets 25 to 35, all off the neck,
            // so nothing is found; reference -5 still admits an open string at distance 5.
            if (oracleOpen (s, drop) + f != note || std::abs (f - reference) > 5)
                continue;

            const int d = std::abs (f - reference);

            // A string sounds a given note at one fret, so ties are between strings. For note 64
            // and reference 7, string 2 fret 5 and string 3 fret 9 are both 2 away, and string 3
            // wins.
            if (d < bestDistance || (d == bestDistance && s > best.string))
            {
                best = StringFret (s, f);
                bestDistance = d;
            }
        }

    return best;
}

// Text for failure messages; an empty position shows as string 255 fret -1.
std::string show (const StringFret& p)
{
    return "string " + std::to_string ((int) p.string) + " fret " + std::to_string (p.fret);
}
} // namespace

TEST (StringFretTest, EmptyPositionIsUnsignedStringAndFretMinusOne)
{
    // With a signed byte, 255 would read back as -1 and the comparison below would fail.
    static_assert (std::is_unsigned_v<decltype (StringFret::string)>);
    static_assert (sizeof (StringFret) == 4);

    const StringFret none;
    EXPECT_TRUE (none.isNone());
    EXPECT_EQ (none.string, 255);
    EXPECT_EQ (none.reserved, 0);
    EXPECT_EQ (none.fret, -1);
    EXPECT_EQ (none, StringFret::none());
    // The string sits in the low byte, reserved in the next and the fret in the upper 16 bits, so
    // 255, 0 and -1 pack to this value.
    EXPECT_EQ (none.toBits(), 0xffff00ffu);

    const StringFret p (7, 24);
    EXPECT_FALSE (p.isNone());
    EXPECT_EQ (p.toBits(), 7u | (24u << 16));
    EXPECT_EQ (StringFret::fromBits (p.toBits()), p);
    EXPECT_EQ (StringFret::fromBits (0xffff00ffu), StringFret::none());
}

TEST (GuitarNeckInfoTest, PlainQueriesMatchTheTuningOnEveryString)
{
    for (bool drop : { false, true })
        for (int s = 1; s <= 7; ++s)
        {
            EXPECT_EQ (GuitarNeckInfo::openNote (s, drop), oracleOpen (s, drop)) << "string " << s;

            for (int note = 0; note < 128; ++note)
            {
                // The fret may lie off the neck, such as -64 for note 0 on string 1, and fretOf
                // must return it unchanged. The limit of 0 to 24 belongs to isNoteOnString.
                const int fret = note - oracleOpen (s, drop);
                EXPECT_EQ (GuitarNeckInfo::fretOf (s, note, drop), fret);
                EXPECT_EQ (GuitarNeckInfo::isNoteOnString (s, note, drop), fret >= 0 && fret <= 24)
                    << "string " << s << " note " << note << " drop " << drop;
            }

            for (int fret = -5; fret <= 30; ++fret)
            {
                // Neither call clamps the fret: string 1 at fret 30 gives 64 + 30 = 94, although
                // the neck ends at 24.
                EXPECT_EQ (GuitarNeckInfo::noteAt (s, fret, drop), oracleOpen (s, drop) + fret);
                EXPECT_EQ (GuitarNeckInfo::noteOf (StringFret (s, fret), drop), oracleOpen (s, drop) + fret);
            }
        }
}

TEST (GuitarNeckInfoTest, PositionsMatchBruteForceForEveryNoteAndReference)
{
    for (bool drop : { false, true })
        for (int note = 0; note < 128; ++note)
            for (int reference = -5; reference <= 35; ++reference)
            {
                const auto nearest = oracleNearest (note, reference, drop);
                // positionsOfNote falls back to the default position when the reach holds nothing,
                // whereas choosePosition only reports whether the reach held something.
                const auto expected = nearest.isNone() ? oracleDefault (note, drop) : nearest;
                const auto actual = GuitarNeckInfo::positionsOfNote (note, reference, drop);

                ASSERT_EQ (actual, expected) << "note " << note << " reference " << reference << " drop " << drop
                                             << ": got " << show (actual) << ", expected " << show (expected);
                // The walking order must not change whether a position is found, so both orders
                // have to give the same answer.
                for (const int order : { 0, 1 })  // strings walked from 7 down, and from 1 up
                    ASSERT_EQ (GuitarNeckInfo::choosePosition (reference, note, drop, order), ! nearest.isNone())
                        << "note " << note << " reference " << reference << " drop " << drop << " order " << order;
                ASSERT_EQ (GuitarNeckInfo::choosePosition (reference, note, drop), ! nearest.isNone());

                // Whatever the answer, it is a real position that sounds the note, or none.
                if (! actual.isNone())
                {
                    ASSERT_GE (actual.string, 1);
                    ASSERT_LE (actual.string, 7);
                    ASSERT_GE (actual.fret, 0);
                    ASSERT_LE (actual.fret, 24);
                    ASSERT_EQ (actual.reserved, 0);
                    ASSERT_EQ (GuitarNeckInfo::noteOf (actual, drop), note);
                }
                else
                {
                    ASSERT_EQ (actual.fret, -1);
                }
            }
}

TEST (GuitarNeckInfoTest, DefaultPositionsNeverCarryANegativeFret)
{
    for (bool drop : { false, true })
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (GuitarNeckInfo::defaultPosition (note, drop), oracleDefault (note, drop))
                << "note " << note << " drop " << drop;

    // Below the standard-tuned string 7: no position, not fret -2 or -1.
    EXPECT_TRUE (GuitarNeckInfo::defaultPosition (33, false).isNone());
    EXPECT_TRUE (GuitarNeckInfo::defaultPosition (34, false).isNone());
    EXPECT_EQ (GuitarNeckInfo::defaultPosition (33, true), StringFret (7, 0));
    EXPECT_EQ (GuitarNeckInfo::defaultPosition (34, true), StringFret (7, 1));
    // Notes just outside 0 to 127 must give no position too.
    EXPECT_TRUE (GuitarNeckInfo::defaultPosition (-1, false).isNone());
    EXPECT_TRUE (GuitarNeckInfo::defaultPosition (128, true).isNone());
}

TEST (GuitarNeckInfoTest, EdgeCases)
{
    struct Case { int note, reference; bool drop; StringFret expected; const char* why; };
    // These answers do not rely on the oracles. For note 45 at reference 5, string 6 fret 5 is at
    // distance 0 and beats string 5 fret 0 and string 7 fret 10, both at the edge of the window.
    const Case cases[] = {
        { 64, 0, false, { 1, 0 }, "string 2 would need fret 5, farther away" },
        { 45, 5, false, { 6, 5 }, "window 0 to 10" },
        { 64, 7, false, { 3, 9 }, "tie with string 2 fret 5: string 3 is examined first" },
        { 88, 0, false, { 1, 24 }, "nothing in the window: default position" },
        { 60, 30, false, { 4, 10 }, "empty window: default position" },
        { 30, 3, false, StringFret::none(), "below the neck" },
        { 33, 0, true, { 7, 0 }, "drop A open string" },
        { 33, 0, false, StringFret::none(), "below the standard-tuned string 7: no position" },
        { 34, 0, false, StringFret::none(), "below the standard-tuned string 7: no position" },
        { 34, 12, true, { 7, 1 }, "default raised by 2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GuitarNeckInfo::positionsOfNote (c.note, c.reference, c.drop), c.expected)
            << "note " << c.note << " reference " << c.reference << " drop " << c.drop << ": " << c.why;

    // The reference comes first here, unlike in positionsOfNote, so this asks for note 88 near
    // fret 0. Its one place is string 1 fret 24, outside the reach, hence false although a default
    // position exists.
    EXPECT_FALSE (GuitarNeckInfo::choosePosition (0, 88, false));
    EXPECT_EQ (GuitarNeckInfo::openNote (7, true), 33);
    EXPECT_EQ (GuitarNeckInfo::openNote (6, true), 40);
    EXPECT_EQ (GuitarNeckInfo::fretOf (7, 33, true), 0);
    EXPECT_EQ (GuitarNeckInfo::noteAt (1, 24, false), 88);
    EXPECT_FALSE (GuitarNeckInfo::isNoteOnString (7, 33, false));
    EXPECT_TRUE (GuitarNeckInfo::isNoteOnString (7, 33, true));
    // Note 88 is fret 24, the last one; 89 would need fret 25.
    EXPECT_TRUE (GuitarNeckInfo::isNoteOnString (1, 88, false));
    EXPECT_FALSE (GuitarNeckInfo::isNoteOnString (1, 89, false));
}

TEST (GuitarNeckInfoTest, StringsOffTheNeckAreHarmless)
{
    // 0 and 8 are the neighbours of the valid strings, and 255 is the string an empty position
    // carries.
    for (int s : { -1, 0, 8, 255 })
    {
        EXPECT_EQ (GuitarNeckInfo::openNote (s, false), 0);
        EXPECT_FALSE (GuitarNeckInfo::isNoteOnString (s, 40, true));
    }
}
