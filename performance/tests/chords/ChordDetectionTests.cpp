/*
 * Checks the way from held keys to a chord name and a fingering. noteSetOf folds the keys into one
 * octave above the lowest and completes certain three-key patterns, and keyOf turns the result
 * into a dictionary key. detect looks that key up, tries once more with an added fifth if nothing
 * is found, and lets chooseFingering pick the position nearest the preferred fret. The
 * dictionaries are parsed from short texts, so each test decides which chords exist.
 */
#include "chords/ChordDetection.h"

#include "AllocationCounter.h"
#include "ChordTestKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A damaged text is reported here but does not stop the test, which goes on with the records read
// before the damage.
std::unique_ptr<BarChordDict> dictOf (const std::string& text)
{
    auto dict = std::make_unique<BarChordDict> (BarChordDict::EmptyTag {});
    EXPECT_TRUE (dict->parseText (text).ok());
    return dict;
}

/** A chord line with the same fingering three times. */
std::string line (const std::string& name, const std::string& notes)
{
    return name + "=" + notes + " f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\n";
}

std::vector<int> notesOf (const ChordDetection::NoteSet& set)
{
    // Only the first count entries belong to the set, so the rest of the array is left out of the
    // comparison.
    return { set.notes.begin(), set.notes.begin() + set.count };
}

struct NoteSetCase
{
    std::vector<int> keys;
    std::vector<int> notes;
    BarChordDict::Key key;
};

TEST (ChordDetectionNotes, ThreeKeyPatternsAndOctaveFolding)
{
    // A pattern is recognised by the two steps between three keys. Steps 1, 1 take the highest key
    // as the bass and build 0, 3, 7, 10 on it: 60, 61, 62 give 62, 65, 69, 72. The other patterns
    // keep the lowest key and fill in notes: steps 3, 3 add 57 to 48, 51, 54. Folding works on
    // distances from the bass, so 55 over 40 is 15, folds to 3 and becomes 43.
    const std::vector<NoteSetCase> cases {
        { { 60, 61, 62 }, { 62, 65, 69, 72 }, { 2, 3, 7, 10, 0 } },            // steps 1, 1
        { { 48, 54, 58 }, { 48, 51, 54, 58 }, { 0, 3, 6, 10, 0 } },            // steps 6, 4
        { { 48, 51, 53 }, { 48, 51, 53, 55, 58 }, { 0, 3, 5, 7, 10 } },        // steps 3, 2
        { { 48, 51, 54 }, { 48, 51, 54, 57 }, { 0, 3, 6, 9, 0 } },             // steps 3, 3
        { { 48, 55, 59 }, { 48, 55, 59 }, { 0, 7, 11, 0, 0 } },                // three keys, no pattern
        { { 48, 52, 55, 60, 64 }, { 48, 52, 55 }, { 0, 4, 7, 0, 0 } },         // doubled notes fold away
        { { 40, 50, 55, 60, 64, 67 }, { 40, 43, 48, 50 }, { 4, 3, 8, 10, 0 } },// only the lowest five count
        { { 57 }, { 57 }, { 9, 0, 0, 0, 0 } },
        { { 45, 69 }, { 45 }, { 9, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto set = ChordDetection::noteSetOf (TestKeys (c.keys));
        EXPECT_EQ (notesOf (set), c.notes) << "first key " << c.keys[0];
        EXPECT_EQ (ChordDetection::keyOf (set), c.key) << "first key " << c.keys[0];
    }
}

TEST (ChordDetectionLookup, FindsInversionsVoicingsAndDoublingsOfOneRecord)
{
    const auto dict = dictOf (line ("C_maj", "0,4,7") + line ("C_maj/E", "4,7,12"));

    // In the second voicing 55, 64 and 72 lie 19, 28 and 36 above the bass, which fold to 7, 4 and
    // 0. All three voicings thus give the key 0, 4, 7.
    for (const auto& keys : { std::vector<int> { 48, 52, 55 }, { 36, 55, 64, 72 }, { 60, 64, 67, 72, 76 } })
        EXPECT_STREQ (ChordDetection::detect (dict.get(), TestKeys (keys), 0).name, "Cmaj");

    // An inversion finds the record stored for its own bass.
    EXPECT_STREQ (ChordDetection::detect (dict.get(), TestKeys ({ 52, 55, 60 }), 0).name, "Cmaj/E");
}

TEST (ChordDetectionLookup, AddedFifthIsTriedOnceWhenNothingIsFound)
{
    // A line needs at least three notes, so 9,9,9 stands for a single A: both intervals are 0 and
    // the key is the same as for one held key.
    const auto dict = dictOf (line ("C_6_no3", "0,7,9") + line ("C_maj", "0,4,7") + line ("C_5", "0,7,19")
                              + line ("A_single", "9,9,9"));

    // 48 and 57: no record for (0, 9); the fifth 55 goes before 57 and (0, 7, 9) is found.
    EXPECT_STREQ (ChordDetection::detect (dict.get(), TestKeys ({ 48, 57 }), 0).name, "C6no3");

    struct NoChord { std::vector<int> keys; const char* why; };
    // Cmaj is in the dictionary, so 48 and 52 would find it if the fifth 55 could be added on top.
    // It is only inserted below a higher note, and the first case therefore finds nothing.
    for (const auto& c : { NoChord { { 48, 52 }, "nothing lies above the fifth" },
                           NoChord { { 48, 55, 59 }, "the fifth is there" },
                           NoChord { { 48 }, "a single key gets no second try" },
                           NoChord { { 48, 50, 52, 53, 57 }, "five notes get no second try" } })
    {
        const auto found = ChordDetection::detect (dict.get(), TestKeys (c.keys), 0);
        EXPECT_FALSE (found.found()) << c.why;
        EXPECT_STREQ (found.name, "") << c.why;
        EXPECT_EQ (found.fingering, nullptr) << c.why;
    }

    // A single key finds a record without intervals for its pitch class.
    EXPECT_STREQ (ChordDetection::detect (dict.get(), TestKeys ({ 69 }), 0).name, "Asingle");
    EXPECT_STREQ (ChordDetection::detect (dict.get(), TestKeys ({ 45, 57 }), 0).name, "Asingle");

    auto set = ChordDetection::noteSetOf (TestKeys ({ 48, 51, 58 }));
    // The fifth goes to its sorted place, here between 51 and 58, since keyOf depends on ascending
    // notes.
    ASSERT_TRUE (ChordDetection::addFifth (set));
    EXPECT_EQ (notesOf (set), (std::vector<int> { 48, 51, 55, 58 }));
}

TEST (ChordDetectionLookup, NoDictionaryOrNoKeysFindsNothing)
{
    const auto dict = dictOf (line ("C_maj", "0,4,7"));
    EXPECT_FALSE (ChordDetection::detect (nullptr, TestKeys ({ 48, 52, 55 }), 0).found());
    EXPECT_FALSE (ChordDetection::detect (dict.get(), TestKeys (std::vector<int> {}), 0).found());
}

TEST (ChordDetectionFingering, NearestPositionWinsThenNearestBassThenTheEarlierOne)
{
    // Lowest frets 3, 8 and 8. Fingering 2 has its bass on string 6 (40 + 8 = 48), fingering 3
    // on string 5 (45 + 8 = 53).
    const auto dict = dictOf ("C=0,4,7 f1:-1,3,5,5,5,3 f2:8,10,10,9,8,8 f3:-1,8,10,10,10,8;\n"
                              "D=2,6,9 f1:-1,3,5,5,5,3 f2:-1,8,10,10,10,8 f3:-1,8,10,10,10,8;\n");
    const auto& c = *dict->find ({ 0, 4, 7, 0, 0 });

    struct Case { int preferredFret; int lowestKey; int expected; };
    // The distance is measured from the lowest fret of each fingering. For fret 7 these are 4, 1
    // and 1, and the bass decides the tie: key 48 matches the second fingering and key 53 the
    // third. For fret 5 they are 2, 3 and 3, so the first wins without looking at the bass.
    for (const auto& k : { Case { 7, 48, 1 }, Case { 7, 53, 2 }, Case { 0, 48, 0 }, Case { 5, 48, 0 },
                           Case { 6, 48, 1 }, Case { 24, 60, 2 } })
        EXPECT_EQ (ChordDetection::chooseFingering (c, k.preferredFret, k.lowestKey), k.expected)
            << "fret " << k.preferredFret << " key " << k.lowestKey;

    // Equal fret and bass distances keep the earlier of the two.
    EXPECT_EQ (ChordDetection::chooseFingering (*dict->find ({ 2, 4, 7, 0, 0 }), 7, 50), 1);

    const auto found = ChordDetection::detect (dict.get(), TestKeys ({ 48, 52, 55 }), 7);
    EXPECT_EQ (found.fingering, &c.fingerings[1]);
}

TEST (ChordDetectionFingering, FretsBelowMinusOneNeverWinAndNothingPlayableMeansNoChord)
{
    // -1 is a string left out, but a single lower value rules out its whole fingering. In C this
    // removes the first one, which lies nearest to fret 0. In D it removes all three.
    const auto dict = dictOf ("C=0,4,7 f1:-5,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\n"
                              "D=2,6,9 f1:-1,-1,0,-2,3,2 f2:-3,0,0,0,0,0 f3:-1,-1,-9,2,3,2;\n");
    EXPECT_EQ (ChordDetection::chooseFingering (*dict->find ({ 0, 4, 7, 0, 0 }), 0, 48), 1);

    // The record for D exists, yet without a usable fingering detect reports no name either, so a
    // caller never gets one without the other.
    const auto none = ChordDetection::detect (dict.get(), TestKeys ({ 50, 54, 57 }), 0);
    EXPECT_FALSE (none.found());
    EXPECT_STREQ (none.name, "");
}

TEST (ChordDetection, AllocatesNothing)
{
    const auto dict = dictOf (line ("C_6_no3", "0,7,9") + line ("C_maj", "0,4,7"));
    const TestKeys keys ({ 48, 57 });
    const TestKeys other ({ 49, 50, 51, 52, 53, 54, 55 });

    // Counting starts after the dictionary and the keys are built, as these do allocate. One call
    // succeeds only through the added fifth and the other has more keys than are used and finds
    // nothing, so both the second try and the miss are covered.
    gvn::test::AllocationCounter counter;
    const auto found = ChordDetection::detect (dict.get(), keys, 3);
    const auto missing = ChordDetection::detect (dict.get(), other, 3);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (found.found());
    EXPECT_FALSE (missing.found());
}
} // namespace
