// The key/value store and its tab-separated text: parsing, writing order, round trips, typed
// values, and files (including saves that fail part-way).

#include "TSVSerializer.h"

#include "FileSizeLimit.h"
#include "StderrCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
using gvn::test::StderrCapture;
using gvn::test::TempDir;
using Lines = std::vector<std::string>;

// Decodes the bytes explicitly as UTF-8, because juce::String's plain constructor from char* is
// meant for ASCII only.
juce::File fileAt (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

// Lists the names directly inside `folder`, subfolders included but not their contents. The tests
// compare the result with an exact list, so that a stray temporary file shows up as an extra name.
std::vector<std::string> filesIn (const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so the names are sorted before they
    // are compared with a fixed list.
    std::sort (names.begin(), names.end());
    return names;
}

//==============================================================================
struct ParseCase
{
    // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A std::string rather than a char pointer, because some inputs contain zero bytes and the
    // length has to reach the parser.
    std::string input;
    bool expectedResult;
    // This is checked for failing inputs too: the entries read before the bad line stay in the
    // store.
    std::string expectedText; // the store written back out, i.e. its entries in key order
    Lines expectedErrors;
};

// GoogleTest prints a parameter through this operator, so a failing case is shown by its name and
// not as a dump of its bytes.
std::ostream& operator<< (std::ostream& os, const ParseCase& c) { return os << c.name; }

// Built from a count and a character: the literal "\0" converted to a std::string would stop at
// the zero and give an empty string.
const std::string nul (1, '\0');

// The line number in a message counts the pieces between single CR or LF characters, so a CRLF
// adds an empty piece of its own. In "a\t1\r\nbad\r\n" the pieces are "a\t1", "" and "bad", which
// makes the bad one number 3; with LF alone it is number 2. The fourth CRLF line is therefore
// piece 2 * 4 - 1 = 7. Empty pieces are skipped, while a piece with no TAB, or with a TAB as its
// first character, stops the parse, so "c\t3" after it is not stored.
const ParseCase parseCases[] = {
    { "Empty", "", true, "", {} },
    { "OneLineWithoutLineEnd", "a\t1", true, "a\t1\n", {} },
    { "LF", "a\t1\nb\t2\n", true, "a\t1\nb\t2\n", {} },
    { "CR", "a\t1\rb\t2\r", true, "a\t1\nb\t2\n", {} },
    { "CRLF", "a\t1\r\nb\t2\r\n", true, "a\t1\nb\t2\n", {} },
    { "LFCR", "a\t1\n\rb\t2\n\r", true, "a\t1\nb\t2\n", {} },
    { "EmptyLinesAnywhere", "\n\r\n\na\t1\n\n\nb\t2", true, "a\t1\nb\t2\n", {} },
    { "LeadingTabOnFirstLine", "\tx\n", false, "", { "invalid tab-delimited content at line 1" } },
    { "NoTabOnSecondCRLFLine", "a\t1\r\nbad\r\nc\t3\r\n", false, "a\t1\n", { "invalid tab-delimited content at line 3" } },
    { "NoTabOnSecondLFLine", "a\t1\nbad\nc\t3\n", false, "a\t1\n", { "invalid tab-delimited content at line 2" } },
    { "LeadingTabAfterEmptyLine", "a\t1\n\n\tlead\n", false, "a\t1\n", { "invalid tab-delimited content at line 3" } },
    { "FourthCRLFLineIsPieceSeven", "a\t1\r\nb\t2\r\nc\t3\r\nno tab\r\n", false, "a\t1\nb\t2\nc\t3\n",
      { "invalid tab-delimited content at line 7" } },
    { "DuplicateKeyFirstWins", "k\t1\nk\t2\n", true, "k\t1\n", {} },
    { "FurtherTabsBelongToTheValue", "key\tx\ty", true, "key\tx\ty\n", {} },
    { "KeyAndTabGiveEmptyValue", "key\t\n", true, "key\t\n", {} },
    { "SpacesAreKept", " k \t v \n", true, " k \t v \n", {} },
    { "ZeroByteEndsTheText", "a\t1\n" + nul + "b\t2\n", true, "a\t1\n", {} },
    { "ZeroByteHidesABadLine", "a\t1\n" + nul + "no tab here\n", true, "a\t1\n", {} },
    { "ZeroByteInsideALine", "a\t1" + nul + "23\nb\t2\n", true, "a\t1\n", {} },
    { "ByteOrderMarkBelongsToTheFirstKey", "\xEF\xBB\xBF" "a\t1\n", true, "\xEF\xBB\xBF" "a\t1\n", {} },
    { "InvalidUtf8BytesBecomeReplacementCharacters", "caf\xE9\t\xFF\xFE\n", true, "caf\xEF\xBF\xBD\t\xEF\xBF\xBD\xEF\xBF\xBD\n", {} },
    { "NonAsciiKeysAndValues", "sch\xC3\xB6n\t\xE6\x97\xA5\xE6\x9C\xAC\n", true, "sch\xC3\xB6n\t\xE6\x97\xA5\xE6\x9C\xAC\n", {} },
};

class TSVParse : public ::testing::TestWithParam<ParseCase> {};
} // namespace

TEST_P (TSVParse, GivesEntriesResultAndMessages)
{
    const auto& c = GetParam();
    TSVSerializer store;
    // The capture has to start before the parse, since the messages go to standard error while
    // parseText runs.
    StderrCapture errors;
    EXPECT_EQ (store.parseText (c.input.data(), c.input.size()), c.expectedResult);
    EXPECT_EQ (errors.lines(), c.expectedErrors);
    EXPECT_EQ (store.toText(), c.expectedText);
}

// The lambda names each instance after its case; without it the instances would only be numbered.
INSTANTIATE_TEST_SUITE_P (Cases, TSVParse, ::testing::ValuesIn (parseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TSVSerializer, NullOrZeroLengthDataIsAnEmptyText)
{
    TSVSerializer store;
    // The null pointer comes with a length of 100, so the length alone must not lead to a read.
    EXPECT_TRUE (store.parseText (nullptr, 100));
    EXPECT_TRUE (store.parseText ("a\t1\n", 0));
    EXPECT_EQ (store.size(), 0);

    // An empty store writes no bytes at all, neither a line end nor a terminating zero.
    juce::MemoryBlock block;
    store.writeToMemoryBlock (block);
    EXPECT_EQ (block.getSize(), 0u);
}

// A key that is already present wins over the text, just as the first of two equal keys wins
// inside one text. This differs from setString, which replaces the value.
TEST (TSVSerializer, ReadingIntoAFilledStoreNeverOverwrites)
{
    TSVSerializer store;
    store.setString ("k", "0");
    const std::string text = "k\t2\nnew\tv\n";
    EXPECT_TRUE (store.parseText (text.data(), text.size()));
    EXPECT_EQ (store.getString ("k"), "0");
    EXPECT_EQ (store.getString ("new"), "v");
}

TEST (TSVSerializer, WritesKeysInUnsignedByteOrderAndAppendsToTheBlock)
{
    TSVSerializer store;
    // The keys go in unsorted, so the order in the output comes from the store. "B" (0x42) sorts
    // before "a" (0x61), and "a" before the longer keys that begin with it. The two-byte key
    // starts with 0xC3, which follows "z" (0x7A) only when bytes compare as unsigned; as a signed
    // char it would be negative and come first.
    for (auto* key : { "b", "B", "a_x", "a", "a_def", "a_cc", "\xC3\xA9", "z" })
        store.setString (juce::String::fromUTF8 (key), "v");

    // The block starts with 7 bytes of its own, which must still be in front afterwards:
    // writeToMemoryBlock appends and does not reset the block.
    juce::MemoryBlock block ("prefix:", 7);
    store.writeToMemoryBlock (block);
    EXPECT_EQ (std::string ((const char*) block.getData(), block.getSize()),
               "prefix:B\tv\na\tv\na_cc\tv\na_def\tv\na_x\tv\nb\tv\nz\tv\n\xC3\xA9\tv\n");
}

// getString answers "" both for an empty value and for a missing key, so only contains can tell
// the two apart. The "K" check shows that keys are case-sensitive.
TEST (TSVSerializer, EmptyValueIsPresent)
{
    TSVSerializer store;
    store.setString ("k", "");
    EXPECT_TRUE (store.contains ("k"));
    EXPECT_FALSE (store.contains ("K"));
    EXPECT_EQ (store.getString ("k"), "");
    EXPECT_EQ (store.getString ("missing"), "");
}

TEST (TSVSerializer, IntegersAreWrittenInDecimalAndReadLikeStrtol)
{
    TSVSerializer store;
    store.setInt ("min", INT_MIN);
    store.setInt ("max", INT_MAX);
    store.setInt ("neg", -42);
    store.setInt ("zero", 0);
    EXPECT_EQ (store.toText(), "max\t2147483647\nmin\t-2147483648\nneg\t-42\nzero\t0\n");
    EXPECT_EQ (store.getInt ("min", 7), INT_MIN);
    EXPECT_EQ (store.getInt ("neg", 7), -42);

    // The base follows the prefix: "0x" means hexadecimal and a leading 0 octal, so "08" stops
    // after the 0 because 8 is no octal digit. Text after the number is ignored. A value too large
    // for an int keeps its low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives
    // INT_MIN. The default comes back when no digit was read; "0x" still gives 0 because its 0
    // counts as a number.
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "0x1F", 31 }, { "0X1f", 31 }, { "010", 8 }, { "08", 0 }, { " 42abc", 42 }, { "+5", 5 },
        { "-0x10", -16 }, { "4294967297", 1 }, { "2147483648", INT_MIN },
        { "99999999999999999999", -1 },  // clamped to the 64-bit maximum, whose low 32 bits are all ones
        { "-99999999999999999999", 0 },  // clamped to the 64-bit minimum, whose low 32 bits are zero
        { "abc", 7 }, { "", 7 }, { "-", 7 }, { " ", 7 }, { "0x", 0 },
    };

    for (auto& c : cases)
    {
        store.setString ("v", c.text);
        // The default 7 is not the numeric value of any row, so a result of 7 can only mean that
        // the default was used.
        EXPECT_EQ (store.getInt ("v", 7), c.expected) << "value \"" << c.text << "\"";
    }

    EXPECT_EQ (store.getInt ("missing", 7), 7);
}

TEST (TSVSerializer, JSONObjectsRoundTripAndOtherJSONGivesNull)
{
    TSVSerializer store;
    // The reference-counted pointer keeps the object alive for the whole test; setJSON is handed
    // only the raw pointer.
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("name", juce::String::fromUTF8 ("Cr\xC3\xA8me"));
    object->setProperty ("count", 3);
    object->setProperty ("list", juce::Array<juce::var> { 1, "two" });
    store.setJSON ("obj", object.get());

    // A line break inside the JSON would end the entry when the store is written as tab-separated
    // lines, so the object has to be stored on a single line.
    EXPECT_EQ (store.getString ("obj").indexOfChar ('\n'), -1); // one line
    const auto back = store.getJSON ("obj");
    // An ASSERT and not an EXPECT, because the next lines dereference the pointer.
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getProperty ("name").toString(), juce::String::fromUTF8 ("Cr\xC3\xA8me"));
    EXPECT_EQ ((int) back->getProperty ("count"), 3);
    EXPECT_EQ (back->getProperty ("list").size(), 2);

    // Valid JSON is not enough: an array and a number are refused just like broken or empty text,
    // because the result must be an object.
    for (auto* text : { "[1, 2]", "42", "not json {", "" })
    {
        store.setString ("other", text);
        EXPECT_EQ (store.getJSON ("other"), nullptr) << text;
    }

    EXPECT_EQ (store.getJSON ("missing"), nullptr);
    // Storing a null object writes the text "null" under the key, so the key has a value although
    // getJSON gives null for it, as it does for a missing key.
    store.setJSON ("null", nullptr);
    EXPECT_EQ (store.getString ("null"), "null");
    EXPECT_EQ (store.getJSON ("null"), nullptr);
}

TEST (TSVSerializer, TextFromOutsideBecomesValidUtf8)
{
    // Every byte that does not start a valid UTF-8 sequence becomes U+FFFD, in keys and values;
    // valid text, non-ASCII included, stays byte for byte.
    const std::string bad = "\xEF\xBF\xBD";
    // There is one replacement for each bad byte, not one for each broken sequence: "\xE2\x82" at
    // the end of a line gives two. After a bad lead byte the scan goes on with the very next byte,
    // so in "\xE2\x28\xA1" the "(" in the middle survives between two replacements.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "caf\xC3\xA9", "caf\xC3\xA9" },                          // valid two-byte sequence
        { "\xF0\x9F\x8E\xB8 x", "\xF0\x9F\x8E\xB8 x" },              // valid four-byte sequence
        { "a\x80z", "a" + bad + "z" },                              // stray continuation byte
        { "ab\xE2\x82", "ab" + bad + bad },                         // cut off by the end of the line
        { "ab\xF0\x9F\x8E", "ab" + bad + bad + bad },               // cut off (this read past the text)
        { "\xC0\xAF", bad + bad },                                  // overlong "/"
        { "\xED\xA0\x80", bad + bad + bad },                        // surrogate
        { "\xF4\x90\x80\x80", bad + bad + bad + bad },              // above U+10FFFF
        { "\xFF\xFE", bad + bad },                                  // never valid
        { "\xE2\x28\xA1", bad + "(" + bad },                        // bad second byte
    };
    for (const auto& [raw, expected] : rows)
    {
        // PrintToString escapes the unprintable bytes, so the failing row can be recognised in the
        // log.
        SCOPED_TRACE (testing::PrintToString (raw));
        TSVSerializer store;
        // The same bytes stand before the TAB and before the line end, so a sequence that is cut
        // short is tried against both delimiters. The delimiter must survive: if a truncated
        // sequence swallowed the TAB, the line would have no separator.
        const auto text = "k" + raw + "\t" + raw + "\n";
        ASSERT_TRUE (store.parseText (text.data(), text.size()));
        EXPECT_EQ (store.toText(), "k" + expected + "\t" + expected + "\n");
        // Looks the entry up by its repaired key, which shows that the stored key itself was
        // converted and not just the written text.
        const auto value = store.getString (juce::String::fromUTF8 (("k" + expected).c_str()));
        EXPECT_EQ (value.toStdString(), expected);
        // The extra byte in the length leaves room for the terminating zero.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (value.toRawUTF8(), (int) expected.size() + 1));
    }
}

TEST (TSVSerializer, JSONTheParserCannotHoldGivesNull)
{
    // JUCE's JSON parser adds up the digits before a point or exponent in 64 bits and the
    // exponent's digits in 32 bits, and descends one call per nesting level: such texts are
    // refused before it sees them. Numbers that come out infinite are refused after it.
    const auto nested = [] (int depth, const char* open, const char* close) {
        // The outer object is level 1, so the loops add depth - 1 further levels: nested (64, "[",
        // "]") is one brace and 63 brackets around the 1.
        std::string text = "{\"a\":";
        for (int i = 1; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 1; i < depth; ++i)
            text += close;
        return text + "}";
    };
    // 64 and 65 levels stand on either side of the depth limit, once for arrays and once for
    // objects, because both kinds count.
    const std::string deepest = nested (64, "[", "]"), tooDeep = nested (65, "[", "]");
    const std::string objects = nested (64, "{\"b\":", "}"), tooDeepObjects = nested (65, "{\"b\":", "}");
    const std::string bomb = std::string (100000, '[');   // overflowed the stack
    // Brackets inside a string do not nest, so this text must pass; a check that counted brackets
    // without following the quotes would refuse it.
    const std::string bracketsInAString = "{\"a\":\"" + std::string (100000, '[') + "\"}";
    // The flag says whether getJSON must return an object. Most rows come in pairs on either side
    // of a limit, such as 18 and 19 digits, or 9 and 10 exponent digits, so that moving a limit by
    // one makes a row fail.
    const std::vector<std::pair<std::string, bool>> rows {
        { deepest, true },
        { tooDeep, false },
        { objects, true },
        { tooDeepObjects, false },
        { bomb, false },
        { bracketsInAString, true },
        { "{\"a\":1e308, \"b\":[-1.7e308]}", true },
        { "{\"a\":1e309}", false },                              // parses to infinity
        { "{\"a\":[{\"b\":-1e999}]}", false },

        { "{\"a\":123456789012345678}", true },                  // 18 digits fit
        { "{\"a\":-123456789012345678}", true },
        { "{\"a\":1234567890123456789}", false },                // 19 digits
        { "{\"a\":-99999999999999999999}", false },
        { "{\"a\":[1, 00000000000000000001]}", false },          // leading zeros count too
        { "{\"a\":12345678901234567890.5}", false },             // read as an integer up to the point
        { "{\"a\":0.1234567890123456789012345}", true },         // fraction digits are safe
        { "{\"a\":1.5e-123456789}", true },                      // 9 exponent digits fit
        { "{\"a\":1.5e1234567890}", false },                     // 10 do not
        { "{\"a\":1E-99999999999}", false },
        { "{\"a\":-.1230123405213333333333}", false },          // found by fuzzing: "-." adds up the fraction
        { "{\"a\":-x12345678901234}", false },                  // any character after "-" is taken as a digit
        { "{\"a\":- 5, \"b\":1e-5}", true },
        { "{\"a\":\"12345678901234567890e12345678901\"}", true }, // digits in a string
        { "{\"a'\":'x\\'12345678901234567890'}", true },         // single-quoted strings too
    };
    for (const auto& [text, accepted] : rows)
    {
        TSVSerializer store;
        store.setString ("j", text);
        // Only the first 80 characters are printed, because some texts are 100000 characters long.
        EXPECT_EQ (store.getJSON ("j") != nullptr, accepted) << text.substr (0, 80);
    }
}

// copyFrom replaces the whole content and does not merge, so "stale" has to disappear.
TEST (TSVSerializer, CopyEqualsAndClear)
{
    TSVSerializer a, b;
    a.setString ("x", "1");
    a.setString ("y", "");
    b.setString ("stale", "gone");
    b.copyFrom (a);
    EXPECT_TRUE (b.equals (a));
    EXPECT_FALSE (b.contains ("stale"));

    // Copying a store onto itself must keep its entries; a copy that cleared the target first
    // would lose them.
    b.copyFrom (b);
    EXPECT_TRUE (b.equals (a));

    b.setString ("y", " ");
    EXPECT_FALSE (b.equals (a));
    b.setString ("y", "");
    // The additional key has an empty value, the same answer getString gives for a missing key.
    // Comparing looked-up values alone would miss the difference, so it is checked from both
    // sides.
    b.setString ("z", "");
    EXPECT_FALSE (b.equals (a));
    EXPECT_FALSE (a.equals (b));

    b.clear();
    EXPECT_EQ (b.size(), 0);
    EXPECT_TRUE (b.equals (TSVSerializer()));
}

//==============================================================================
namespace
{
/** Random UTF-8 text of `minLength` to `maxLength` characters from ASCII, Latin, Greek, CJK and
    emoji ranges; TABs only when allowed (values may hold them, keys may not). */
juce::String randomText (std::mt19937& rng, int minLength, int maxLength, bool allowTab)
{
    // Each pair is an inclusive range. None contains a control character, so no line break, TAB or
    // zero byte can slip into a key or value this way, and none touches the surrogates, which have
    // no valid UTF-8 form.
    static const juce::juce_wchar ranges[][2] = {
        { 0x20, 0x7e }, { 0xa0, 0x17f }, { 0x391, 0x3c9 }, { 0x4e00, 0x4fff }, { 0x1f300, 0x1f64f },
    };
    const int length = std::uniform_int_distribution<int> (minLength, maxLength) (rng);
    juce::String text;

    for (int i = 0; i < length; ++i)
    {
        // About one character in ten becomes a TAB. With allowTab false the left side already
        // decides, so no random number is used up.
        if (allowTab && rng() % 10 == 0)
        {
            text += '\t';
            continue;
        }

        const auto& range = ranges[rng() % std::size (ranges)];
        text += (juce::juce_wchar) std::uniform_int_distribution<juce::juce_wchar> (range[0], range[1]) (rng);
    }

    return text;
}

// Keys have at least one character, because a line that starts with a TAB is rejected on reading,
// whereas values may be empty. A random key that repeats overwrites the earlier entry, so the
// store may hold fewer than `count` entries.
TSVSerializer::Ptr randomStore (std::mt19937& rng)
{
    TSVSerializer::Ptr store (new TSVSerializer());
    const int count = std::uniform_int_distribution<int> (0, 40) (rng);

    for (int i = 0; i < count; ++i)
        store->setString (randomText (rng, 1, 12, false), randomText (rng, 0, 30, true));

    return store;
}
} // namespace

TEST (TSVSerializerProperty, RandomStoresRoundTripAndRewriteByteIdentical)
{
    // The fixed seed repeats the same sequence on every run with the same standard library, so a
    // reported iteration number can be reproduced.
    std::mt19937 rng (20261216);

    for (int iteration = 0; iteration < 300; ++iteration)
    {
        const auto store = randomStore (rng);
        juce::MemoryBlock first;
        store->writeToMemoryBlock (first);

        TSVSerializer reread;
        // getSize gives the exact length; the block has no terminating zero to stop at.
        ASSERT_TRUE (reread.parseText (first.getData(), first.getSize()));
        ASSERT_TRUE (reread.equals (*store)) << "iteration " << iteration;

        juce::MemoryBlock second;
        reread.writeToMemoryBlock (second);
        // Equal stores must give equal bytes: writing in key order makes the text independent of
        // the order in which the entries were added.
        ASSERT_EQ (std::string ((const char*) first.getData(), first.getSize()),
                   std::string ((const char*) second.getData(), second.getSize()))
            << "iteration " << iteration;
    }
}

TEST (TSVSerializerProperty, KeyOrderMatchesCLocaleSortAndFilesRoundTrip)
{
    TempDir dir;
    std::mt19937 rng (7);

    for (int iteration = 0; iteration < 10; ++iteration)
    {
        const auto store = randomStore (rng);
        // These four keys are present in every iteration, even when the random store is empty. "A"
        // and "a" separate byte order from an order that ignores case, and "a", "a_cc" and "a_def"
        // test a key that is a prefix of others.
        store->setString ("A", "upper");
        store->setString ("a", "lower");
        store->setString ("a_cc", "1");
        store->setString ("a_def", "2");

        const auto file = fileAt (dir.file ("store.txt"));
        ASSERT_TRUE (store->saveToFile (file));

        // The system's sort, byte order (C locale), on the key field only.
        juce::ChildProcess sort;
        // LC_ALL=C is set through env for this one process, so the result does not depend on the
        // locale of the machine. The TAB is given as field separator and -k1,1 ends the sort key
        // at the first one.
        ASSERT_TRUE (sort.start (juce::StringArray { "env", "LC_ALL=C", "sort", "-t", "\t", "-k1,1", file.getFullPathName() }));
        // Reads until the process has finished, which is why the exit code can be asked for
        // afterwards.
        const auto sorted = sort.readAllProcessOutput();
        EXPECT_EQ (sort.getExitCode(), 0u);
        // The file is already in order, so sorting it must leave it byte for byte the same.
        EXPECT_EQ (sorted.toStdString(), TempDir::read (dir.file ("store.txt"))) << "iteration " << iteration;

        TSVSerializer loaded;
        ASSERT_TRUE (loaded.loadFromFile (file));
        EXPECT_TRUE (loaded.equals (*store));
    }
}

//==============================================================================
TEST (TSVSerializerFiles, LoadReportsAFileThatCannotBeReadAndChangesNothing)
{
    TempDir dir;
    TSVSerializer store;
    store.setString ("keep", "1");

    // Two ways in which a read cannot work: a path where nothing exists, and a folder in place of
    // a file.
    for (const auto& path : { dir.file ("missing.txt"), dir.path().string() })
    {
        // A new capture in each round, so the comparison sees the message for this path only.
        StderrCapture errors;
        EXPECT_FALSE (store.loadFromFile (fileAt (path)));
        EXPECT_EQ (errors.lines(), Lines { "failed to open file " + path + " for read" });
        EXPECT_EQ (store.toText(), "keep\t1\n");
    }
}

TEST (TSVSerializerFiles, LoadAddsToTheStoreAndGivesTheParseResult)
{
    TempDir dir;
    // With CRLF line ends the third line is piece 5: "a\t1", "", "b\t2", "", "broken".
    const auto path = dir.write ("in.txt", "a\t1\r\nb\t2\r\nbroken\r\n");
    TSVSerializer store;
    store.setString ("a", "0");
    StderrCapture errors;
    EXPECT_FALSE (store.loadFromFile (fileAt (path)));
    EXPECT_EQ (errors.lines(), Lines { "invalid tab-delimited content at line 5" });
    // The failed result does not undo anything: "b" was read before the bad line and stays, while
    // "a" keeps the value it had before the load.
    EXPECT_EQ (store.toText(), "a\t0\nb\t2\n");
}

TEST (TSVSerializerFiles, SaveReplacesTheWholeOldContent)
{
    TempDir dir;
    // The old content is far longer than the new 4 bytes, so a save that wrote over the start
    // without cutting the rest would leave a tail of "o".
    const auto path = dir.write ("out.txt", std::string (10000, 'o'));
    TSVSerializer store;
    store.setInt ("x", 1);
    EXPECT_TRUE (store.saveToFile (fileAt (path)));
    EXPECT_EQ (TempDir::read (path), "x\t1\n");
    EXPECT_EQ (filesIn (dir.path()), Lines { "out.txt" });

    TSVSerializer empty;
    // An empty store is saved as well and leaves an empty file; skipping the write would keep the
    // old entries on disk.
    EXPECT_TRUE (empty.saveToFile (fileAt (path)));
    EXPECT_EQ (TempDir::read (path), "");
}

TEST (TSVSerializerFiles, SaveThatCannotOpenReportsForWriteAndTouchesNothing)
{
    TempDir dir;
    const auto folderAtPath = dir.write ("preset/inside.txt", "precious");
    const auto fileAsFolder = dir.write ("plain.txt", "plain");
    TSVSerializer store;
    store.setInt ("x", 1);

    // The three targets fail for different reasons: the parent folders do not exist, the path is
    // itself a folder, and the parent is a plain file. The first also shows that saving does not
    // create missing folders.
    for (const auto& path : { dir.file ("no/such/folder/out.txt"), dir.file ("preset"), fileAsFolder + "/child.txt" })
    {
        StderrCapture errors;
        EXPECT_FALSE (store.saveToFile (fileAt (path)));
        EXPECT_EQ (errors.lines(), Lines { "failed to open file " + path + " for write" });
    }

    EXPECT_EQ (TempDir::read (folderAtPath), "precious");
    EXPECT_EQ (TempDir::read (fileAsFolder), "plain");
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ (filesIn (dir.path()), (Lines { "plain.txt", "preset" }));
    EXPECT_EQ (filesIn (dir.path() / "preset"), Lines { "inside.txt" });
}

TEST (TSVSerializerFiles, SaveWhoseWriteFailsKeepsTheOldFileAndReportsFailure)
{
    TempDir dir;
    const auto path = dir.write ("state.txt", "old\tstate\n");
    TSVSerializer store;
    for (int i = 0; i < 2000; ++i)
        store.setInt ("key" + juce::String (i), i); // about 20 kB of text

    StderrCapture errors;
    bool saved = true;
    {
        // The inner block ends the limit right after the save, so the checks below run without it.
        // The text is several times larger than 4096 bytes, which makes the write stop part-way.
        gvn::test::FileSizeLimit limit (4096); // the disk is "full" after 4 kB
        saved = store.saveToFile (fileAt (path));
    }

    EXPECT_FALSE (saved);
    EXPECT_EQ (TempDir::read (path), "old\tstate\n");
    EXPECT_EQ (filesIn (dir.path()), Lines { "state.txt" }); // no temporary file left behind
    // Guards the access to element 0 in the next check.
    ASSERT_EQ (errors.lines().size(), 1u);
    // rfind with start position 0 can only match at the beginning, so this is a prefix test; the
    // reason after the colon is left open.
    EXPECT_EQ (errors.lines()[0].rfind ("failed to write file " + path + ": ", 0), 0u) << errors.text();
}
