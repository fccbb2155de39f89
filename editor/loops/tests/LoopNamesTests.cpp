// The naming scheme of group folders and loop files, both ways, hostile names included.

#include "LoopCollectionModel.h"
#include "LoopNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Checks the text rules that join a name, a star rating and a tempo into a folder or file name,
// and the parsers that take it apart again. The pieces are separated by spaces and read from the
// end, so the name in front may itself contain spaces or look like a piece. A parser returns an
// empty optional when a piece is missing or its tempo is refused. Tables set inputs beside
// expected results for each direction, then a round trip joins both. The last test covers the
// tempo a new loop takes from the host. Only strings and numbers are passed; no folders are set
// up.
TEST (LoopNames, BuildsGroupAndLoopNamesWithTempoInGeneralForm)
{
    EXPECT_EQ (LoopCollectionModel::groupFolderName ("Rock", 3), "Rock star3");
    EXPECT_EQ (LoopCollectionModel::groupFolderName ("a", -1), "a star-1");
    EXPECT_EQ (LoopCollectionModel::loopFileName ("Intro riff", 3, 120.0f), "Intro riff star3 bpm120.gvnloop");
    EXPECT_EQ (LoopCollectionModel::loopFileName ("a", 3, 120.0f), "a star3 bpm120.gvnloop");

    // Six significant digits, with trailing zeros dropped: 123.4567 becomes 123.457 and 99.99999
    // rounds up to 100. The exponent form starts at 1e+06 and below 0.0001.
    const struct { float bpm; const char* text; } tempos[] = {
        { 120.0f, "120" }, { 92.5f, "92.5" }, { 123.4567f, "123.457" }, { 1000000.0f, "1e+06" },
        { 0.00001f, "1e-05" }, { 0.0001f, "0.0001" }, { 99.99999f, "100" }, { 60.125f, "60.125" }, { 1.0f, "1" },
    };
    for (const auto& t : tempos)
        EXPECT_EQ (LoopNames::formatTempo (t.bpm), t.text) << t.bpm;
}

TEST (LoopNames, ReadsGroupFolderNames)
{
    // The last piece must be "star" in lower case followed by a number. Text after the number is
    // ignored, as in "3x", but a missing number is refused. The rating keeps the low 8 bits as a
    // signed value: 300 - 256 = 44.
    const struct { const char* folder; bool group; const char* name; int stars; } cases[] = {
        { "Rock star3", true, "Rock", 3 },
        { "Rock", false, "", 0 },
        { "Rock stars", false, "", 0 },
        { "My  Rock star3", true, "My  Rock", 3 },
        { " star2", true, "", 2 },
        { "Rock star007", true, "Rock", 7 },
        { "Rock star010", true, "Rock", 8 },       // octal, as strtol reads it
        { "Rock star0x10", true, "Rock", 16 },     // hexadecimal
        { "Rock star3x", true, "Rock", 3 },
        { "Rock star300", true, "Rock", 44 },      // cut to 8 bits
        { "Rock star-1", true, "Rock", -1 },
        { "Rock star99999999999999999999999", true, "Rock", -1 },   // strtol saturates, then 8 bits
        { "Rock Star3", false, "", 0 },            // case matters
        { "Rock star", false, "", 0 },
        { "Rock star3 ", false, "", 0 },           // the last piece is empty
    };
    for (const auto& c : cases)
    {
        const auto parsed = LoopNames::parseGroupFolder (c.folder);
        ASSERT_EQ (parsed.has_value(), c.group) << c.folder;
        // Rows that are no group have already passed with an empty optional, which must not be
        // dereferenced.
        if (parsed)
        {
            EXPECT_EQ (parsed->name, c.name) << c.folder;
            EXPECT_EQ (parsed->stars, c.stars) << c.folder;
        }
    }
}

TEST (LoopNames, ReadsLoopFileNamesAndRefusesTempoOutsideOneToAThousand)
{
    // Both pieces are required, star before bpm, and the tempo limits 1 and 1000 are themselves
    // allowed. Tempos may be in exponent or hexadecimal form: 1e2 is 100 and 0x78 is 120. A rating
    // out of range is cut to 8 bits, while a tempo out of range refuses the whole file. "star3
    // bpm120" has no space before "star" and so no name piece; with a leading space the name is
    // empty but present.
    const struct { const char* file; bool loop; const char* name; int stars; float bpm; } cases[] = {
        { "riff star2 bpm120.gvnloop", true, "riff", 2, 120.0f },
        { "riff bpm120.gvnloop", false, "", 0, 0 },
        { "riff star2.gvnloop", false, "", 0, 0 },
        { "a b star1 bpm92.5.gvnloop", true, "a b", 1, 92.5f },
        { "x star3 bpm1e2.gvnloop", true, "x", 3, 100.0f },
        { "x star3 bpm0x78.gvnloop", true, "x", 3, 120.0f },
        { "x star3 bpm1000.gvnloop", true, "x", 3, 1000.0f },
        { "x star3 bpm1.gvnloop", true, "x", 3, 1.0f },
        { "x star3 bpminf.gvnloop", false, "", 0, 0 },
        { "x star3 bpm-inf.gvnloop", false, "", 0, 0 },
        { "x star3 bpmnan.gvnloop", false, "", 0, 0 },
        { "x star3 bpm1e9.gvnloop", false, "", 0, 0 },
        { "x star3 bpm1e99.gvnloop", false, "", 0, 0 },
        { "x star3 bpm0.gvnloop", false, "", 0, 0 },
        { "x star3 bpm0.5.gvnloop", false, "", 0, 0 },
        { "x star3 bpm-120.gvnloop", false, "", 0, 0 },
        { "x star3 bpm1000.01.gvnloop", false, "", 0, 0 },
        { "x star3 bpm.gvnloop", false, "", 0, 0 },
        { "x star300 bpm120.gvnloop", true, "x", 44, 120.0f },
        { "x star99999999999999999999 bpm120.gvnloop", true, "x", -1, 120.0f },
        { "../x star3 bpm120.gvnloop", true, "../x", 3, 120.0f },   // read only; never joined to a path (see the model tests)
        { "star3 bpm120.gvnloop", false, "", 0, 0 },
        { " star3 bpm120.gvnloop", true, "", 3, 120.0f },
    };
    for (const auto& c : cases)
    {
        const auto parsed = LoopNames::parseLoopFile (c.file);
        ASSERT_EQ (parsed.has_value(), c.loop) << c.file;
        if (parsed)
        {
            EXPECT_EQ (parsed->name, c.name) << c.file;
            EXPECT_EQ (parsed->stars, c.stars) << c.file;
            EXPECT_EQ (parsed->bpm, c.bpm) << c.file;
        }
    }
}

TEST (LoopNames, NamesRoundTripThroughTheirFileNames)
{
    // Names that could confuse the split: double, leading and trailing spaces, text that looks
    // like a star or bpm piece, characters beyond ASCII, and no text at all. "a star1" with 3
    // stars becomes "a star1 star3", and only the last piece may be taken as the rating.
    const char* names[] = { "riff", "Intro riff", "a  b", " lead", "trail ", "a star1", "x bpm5", "Crème brûlée 日本", "" };
    // -128 and 127 are the ends of the 8-bit range, so the cut to 8 bits must leave these ratings
    // unchanged.
    const std::int8_t ratings[] = { -128, -1, 0, 3, 5, 127 };
    const float tempos[] = { 1.0f, 60.0f, 92.5f, 123.4567f, 999.9f, 1000.0f };
    for (auto* n : names)
        for (auto stars : ratings)
        {
            // The plain juce::String constructor expects ASCII, so the accented and Japanese name
            // has to be decoded as UTF-8 explicitly.
            const auto name = juce::String::fromUTF8 (n);
            const auto group = LoopNames::parseGroupFolder (LoopNames::groupFolderName (name, stars));
            ASSERT_TRUE (group.has_value()) << n;
            EXPECT_EQ (group->name, name);
            EXPECT_EQ (group->stars, stars);

            for (auto bpm : tempos)
            {
                const auto file = LoopNames::loopFileName (name, stars, bpm);
                const auto loop = LoopNames::parseLoopFile (file);
                ASSERT_TRUE (loop.has_value()) << file;
                EXPECT_EQ (loop->name, name) << file;
                EXPECT_EQ (loop->stars, stars) << file;
                // The texts are compared, not the floats, because printing rounds: 123.4567 is
                // stored as 123.457 and reads back as that slightly different number.
                EXPECT_EQ (LoopNames::formatTempo (loop->bpm), LoopNames::formatTempo (bpm)) << file;
                // What the name gives back prints and reads back unchanged.
                EXPECT_EQ (LoopNames::parseLoopFile (LoopNames::loopFileName (name, stars, loop->bpm))->bpm, loop->bpm) << file;
            }
        }
}

TEST (LoopNames, HostTempoForANewLoopFallsBackTo120)
{
    EXPECT_EQ (LoopNames::tempoForNewLoop (97.0), 97.0f);
    // 0.5 and 1000.5 lie just outside the accepted range of 1 to 1000. 1e300 is finite as a double
    // but too large for the float that is returned, and NaN compares false with any limit, so a
    // check written as "below 1 or above 1000" would let it through.
    for (double bad : { 0.0, -120.0, 0.5, 1000.5, 1e9, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1e300 })
        EXPECT_EQ (LoopNames::tempoForNewLoop (bad), 120.0f) << bad;
}
