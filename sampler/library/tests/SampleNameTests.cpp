// The sample-name grammar: name -> record, or the exact message.
#include "HPerfMapper.h"
#include "SampleName.h"

#include <gtest/gtest.h>

namespace
{
// Expected values come from the mapper itself, so the table checks that a name reaches the right
// set, not which number the set has.
int perfOf (const char* name) { return HPerfMapper::fromString (name).value; }

// A bad name is reported by a thrown juce::String; an exception of another type escapes from here
// and fails the test.
juce::String errorOf (const juce::String& name)
{
    try
    {
        SampleName::parse (name);
    }
    catch (const juce::String& message)
    {
        return message;
    }
    // Matches no expected message, so a name that is wrongly accepted shows up as a difference.
    return "(no error)";
}
} // namespace

TEST (SampleNameGrammar, NamesGiveTheirRecords)
{
    struct Case
    {
        const char* name;
        const char* set;
        // The layer is the string number less one, and 0 for names without a string. Notes are the
        // open note plus the fret: str3 with 005_003_007 gives 60, 58 and 62 from 55. A lower fret
        // of 0 reaches two notes further down, so str1 with 000_000_003 gives 64, 62 and 67.
        int layer, key, low, high, rr, velocity;
        bool pitched;
        // Here -1 stands for no loop, also when "_loops" has no number after it.
        juce::int64 loopStart, loopLength;
    };
    // String 3 is G3 (open note 55), string 6 is E2 (40), string 7 is B1 (35).
    const Case cases[] = {
        { "str3/opn_solo_first_slow/fret_005_003_007/rr_2_vel_100.wav", "opn_solo_first_slow", 2, 60, 58, 62, 2, 100, true, -1, -1 },
        { "lib\\str6\\mut_solo_first_slow\\fret_000_000_003\\rr_0.wav", "mut_solo_first_slow", 5, 40, 38, 43, 0, 127, true, -1, -1 },
        { "STR7/OPN_SOLO_FIRST_SLOW/FRET_012_010_014/RR_1_VEL_064.WAV", "opn_solo_first_slow", 6, 47, 45, 49, 1, 64, true, -1, -1 },
        { "str1/opn_solo_first_slow/fret_000_000_003/rr_010.wav", "opn_solo_first_slow", 0, 64, 62, 67, 8, 127, true, -1, -1 },
        { "str1/opn_solo_first_slow/fret_000_000_003/rr_0x1f.wav", "opn_solo_first_slow", 0, 64, 62, 67, 31, 127, true, -1, -1 },
        { "str2/opn_solo_first_slow/fret_000_000_003/rr_1_vel_ 64.wav", "opn_solo_first_slow", 1, 59, 57, 62, 1, 64, true, -1, -1 },
        { "str2/opn_solo_first_slow[opt]/fret_000_000_003/rr_1.wav", "opn_solo_first_slow", 1, 59, 57, 62, 1, 127, true, -1, -1 },
        { "spec/resonance/pitch_050_045_055/rr_0_vel_090.wav", "resonance", 0, 50, 45, 55, 0, 90, true, -1, -1 },
        { "any/noise/pitch_015/rr_0.wav", "noise", 0, 15, 15, 15, 0, 127, false, -1, -1 },
        { "noise/pitch_007/rr_3.wav", "noise", 0, 7, 7, 7, 3, 127, false, -1, -1 },
        { "str4/foreversolotail/fret_000_000_024/rr_1_loops100_loopl50.wav", "foreversolotail", 3, 50, 48, 74, 1, 127, true, 100, 50 },
        { "str4/foreversolotail/fret_000_000_024/rr_1_loops.wav", "foreversolotail", 3, 50, 48, 74, 1, 127, true, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto info = SampleName::parse (c.name);
        EXPECT_EQ (info.perf, perfOf (c.set));
        EXPECT_EQ (info.layer, c.layer);
        EXPECT_EQ (info.keyNote, c.key);
        EXPECT_EQ (info.lowNote, c.low);
        EXPECT_EQ (info.highNote, c.high);
        // Read like a C literal: "010" is octal 8 and "0x1f" is 31.
        EXPECT_EQ (info.roundRobin, c.rr);
        // Read as decimal, unlike the round robin: "064" gives 64 and not octal 52. A name without
        // "_vel_" gets 127.
        EXPECT_EQ (info.velocity, c.velocity);
        // Of the sets in the table only noise is unpitched; its single pitch number serves as key,
        // low and high note alike.
        EXPECT_EQ (info.pitched, c.pitched);
        EXPECT_EQ (info.loopStart, c.loopStart);
        EXPECT_EQ (info.loopLength, c.loopLength);
    }
}

TEST (SampleNameGrammar, BrokenNamesGiveTheExactMessage)
{
    // The messages speak of a noise sample path even for fret and velocity faults in other sets.
    // That wording is part of what is checked, so a change to it has to be made here too.
    const std::pair<const char*, const char*> cases[] = {
        { "a/b/c/rr_0.wav", "unparsable sample file name: a/b/c/rr_0.wav" },
        { "opn_solo_first_slow/fret_000_000_003/rr_0.wav", "unparsable sample file name: opn_solo_first_slow/fret_000_000_003/rr_0.wav" },
        { "str3/no_such_set/fret_000_000_003/rr_0.wav", "failed to parse HPerf from string no_such_set" },
        { "str3/opn_solo_first_slow/fret_00x_000_003/rr_0.wav", "failed to parse fret range from noise sample path: fret_00x_000_003" },
        { "str3/opn_solo_first_slow/fret_000_000/rr_0.wav", "failed to parse fret range from noise sample path: fret_000_000" },
        { "str3/opn_solo_first_slow/frets/rr_0.wav", "failed to parse fret range from noise sample path: frets" },
        { "spec/resonance/pitch_05/rr_0.wav", "failed to parse pitch from noise sample path: pitch_05" },
        { "x/noise/tone_005/rr_0.wav", "failed to parse pitch from noise sample path: tone_005" },
        { "strx/opn_solo_first_slow/fret_000_000_003/rr_0.wav", "failed to parse int value from x" },
        { "str3/opn_solo_first_slow/fret_000_000_003/take_0.wav", "failed to parse sample RR index from noise sample path: take_0.wav" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_x.wav", "failed to parse int value from x.wav" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_0_vel_64_.wav", "failed to parse sample velocity from noise sample path: rr_0_vel_64_.wav" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_0_vel_.wav", "failed to parse sample velocity from noise sample path: rr_0_vel_.wav" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_0_loops-5.wav", "wrong loop info" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_0_loopl0.wav", "wrong loop info" },
        { "str3/opn_solo_first_slow/fret_000_000_003/rr_0_loops0_loopl-3.wav", "wrong loop info" },
    };
    for (const auto& [name, message] : cases)
        EXPECT_EQ (errorOf (name), message) << name;
}

TEST (SampleNameGrammar, RangesAreCheckedBeforeAnythingIsIndexed)
{
    // The defaults describe a sample of 1000 frames from position 0. Names must parse first:
    // checkRanges returns its complaint, or an empty string, where parse throws.
    auto why = [] (const char* name, juce::int64 start = 0, juce::int64 length = 1000) {
        return SampleName::checkRanges (SampleName::parse (name), start, length);
    };
    EXPECT_EQ (why ("str3/opn_solo_first_slow/fret_005_003_007/rr_2_vel_100.wav"), "");
    // String 0 parses without complaint and would become layer -1, so it is this check that keeps
    // it from being used as an index.
    EXPECT_EQ (why ("str0/opn_solo_first_slow/fret_000_000_003/rr_0.wav"), "string number 0 is outside 1 to 7");
    EXPECT_EQ (why ("str8/opn_solo_first_slow/fret_000_000_003/rr_0.wav"), "string number 8 is outside 1 to 7");
    // Open note 64 plus fret 70 is 134. One note out of range refuses the record, though 62 and 67
    // lie inside.
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_070_000_003/rr_0.wav"), "notes 134/62/67 are outside 0 to 127");
    EXPECT_EQ (why ("x/noise/pitch_-05/rr_0.wav"), "notes -5/-5/-5 are outside 0 to 127");
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_000_000_003/rr_64.wav"), "round robin 64 is outside 0 to 63");
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_000_000_003/rr_-1.wav"), "round robin -1 is outside 0 to 63");
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_000_000_003/rr_1_vel_200.wav"), "velocity 200 is outside 0 to 127");
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_000_000_003/rr_1.wav", -4), "start -4 and length 1000 give no frames");
    // Frames run from 0 to 999, so a loop start equal to the length is the first one refused.
    EXPECT_EQ (why ("str1/opn_solo_first_slow/fret_000_000_003/rr_1_loops1000.wav"),
               "loop start 1000 lies outside the sample's 1000 frames");
    // A derived range (negative low or high in a "spec" name) is allowed.
    EXPECT_EQ (why ("spec/resonance/pitch_050_-01_-01/rr_0.wav"), "");
}

TEST (SampleNameGrammar, NumberReaders)
{
    EXPECT_EQ (SampleName::parseIntValue ("  12abc"), 12);
    EXPECT_EQ (SampleName::parseIntValue ("010"), 8);
    EXPECT_EQ (SampleName::parseIntValue ("08"), 0) << "octal stops at 8";
    EXPECT_EQ (SampleName::parseIntValue ("0x1F_"), 31);
    EXPECT_EQ (SampleName::parseIntValue ("-3"), -3);
    EXPECT_EQ (SampleName::parseStringIndex ("str3"), 2);
    // Begins with "str", but "ing" holds no number to read.
    EXPECT_THROW (SampleName::parseStringIndex ("string"), juce::String);
    // The catalogue reader is more lenient: it takes "abc" as 0 instead of throwing, and a number
    // too large for 64 bits stops at the maximum instead of wrapping.
    EXPECT_EQ (SampleName::parseCatalogueNumber ("  42xyz"), 42);
    EXPECT_EQ (SampleName::parseCatalogueNumber ("-7"), -7);
    EXPECT_EQ (SampleName::parseCatalogueNumber ("abc"), 0);
    EXPECT_EQ (SampleName::parseCatalogueNumber ("99999999999999999999999"), std::numeric_limits<juce::int64>::max());
}
