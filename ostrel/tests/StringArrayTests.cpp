/*
 * Checks ostrel::StringArray by comparing arrays built from short literal texts with lists spelled
 * out in the tests. An array is first turned into a vector of std::string, so one comparison
 * covers contents, order and size and a failure prints readably. The four tests share no arrays
 * and can run in any order. Within a test the same array is often changed step by step, so an
 * expectation depends on the calls above it.
 */
#include <ostrel/StringArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ostrel::String;
using ostrel::StringArray;

namespace
{
std::vector<std::string> items (const StringArray& a)
{
    std::vector<std::string> v;
    for (const auto& s : a)
        v.push_back (s.toStdString());
    return v;
}

using List = std::vector<std::string>;
} // namespace

TEST (StringArray, BuildsFromTextListsWithTheArrayPolicy)
{
    // The null pointer ends the list for the constructor that takes no count. The single byte E9
    // is read as 8-bit text and stored as the two bytes C3 A9.
    const char* texts[] = { "a", "\xE9", nullptr };
    const StringArray fromNullTerminated (texts);
    EXPECT_EQ (items (fromNullTerminated), (List { "a", "\xC3\xA9" }));
    EXPECT_EQ (fromNullTerminated.capacity(), 8);

    const wchar_t* wide[] = { L"x", L"\u00e9" };
    EXPECT_EQ (items (StringArray (wide, 2)), (List { "x", "\xC3\xA9" }));
    EXPECT_EQ (StringArray ({ "a", "b", "c" }).size(), 3);
    EXPECT_EQ (StringArray (static_cast<const String*> (nullptr), 0).capacity(), 0);

    StringArray grown;
    std::vector<int> capacities;
    for (int i = 0; i < 57; ++i)
    {
        grown.add (String (i));
        // These are the additions that find the array full. The sampled capacities fit n + n/2 + 8
        // rounded down to a multiple of 8, where n is the new size: the ninth string gives 9 + 4 +
        // 8 = 21, hence 16.
        if (i == 0 || i == 8 || i == 16 || i == 32 || i == 56)
            capacities.push_back (grown.capacity());
    }
    EXPECT_EQ (capacities, (std::vector<int> { 8, 16, 32, 56, 88 }));

    StringArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.add (String (i));
    while (hundred.size() > 3)
    {
        hundred.remove (0);
        EXPECT_LE (hundred.capacity(), std::max (2 * hundred.size(), 8));
    }
    EXPECT_EQ (hundred.capacity(), 8);
    // The size is 3 here, so -1 and 3 lie just outside the valid indices and must remove nothing.
    hundred.remove (-1);
    hundred.remove (3);
    EXPECT_EQ (items (hundred), (List { "97", "98", "99" }));

    const StringArray copy (hundred);
    EXPECT_EQ (copy.capacity(), 3);
    EXPECT_TRUE (copy == hundred);
    EXPECT_EQ (copy[0].getReferenceCount(), 2); // copies share the strings' holders
    EXPECT_TRUE (copy[7].isEmpty());

    StringArray moved (std::move (hundred));
    EXPECT_EQ (moved.size(), 3);
    EXPECT_EQ (hundred.size(), 0); // NOLINT: moved-from holds nothing
    hundred = moved;
    // Self-assignment must not release the strings before they are read.
    hundred = hundred;
    EXPECT_EQ (items (hundred), (List { "97", "98", "99" }));
    hundred.set (1, "x");
    EXPECT_TRUE (hundred != moved);
}

TEST (StringArray, SplitsTokensAndLines)
{
    struct TokenCase
    {
        const char* text;
        const char* breaks;
        const char* quotes;
        List tokens;
    };
    // Two neighbouring breaks, or a break at either end, yield an empty token, so "," gives two
    // while the empty text gives none. Quote marks stay in the token, only the mark that opened a
    // quotation closes it, and an unclosed one runs to the end.
    const TokenCase cases[] = {
        { "a b", " ", "", { "a", "b" } },
        { "a  b", " ", "", { "a", "", "b" } },
        { "a,", ",", "", { "a", "" } },
        { ",", ",", "", { "", "" } },
        { "say 'hi there' now", " ", "'", { "say", "'hi there'", "now" } },
        { "say 'hi there' now", " ", "", { "say", "'hi", "there'", "now" } },
        { "\"it's a\" b", " ", "\"'", { "\"it's a\"", "b" } },
        { "x 'open", " ", "'", { "x", "'open" } },
        { "", " ", "", {} },
    };
    for (const auto& c : cases)
    {
        StringArray a;
        EXPECT_EQ (a.addTokens (c.text, c.breaks, c.quotes), static_cast<int> (c.tokens.size())) << c.text;
        EXPECT_EQ (items (a), c.tokens) << c.text;
    }
    EXPECT_EQ (items (StringArray::fromTokens ("a \"b c\"\td", true)), (List { "a", "\"b c\"", "d" }));
    EXPECT_EQ (items (StringArray::fromTokens ("a \"b c\"", false)), (List { "a", "\"b", "c\"" }));

    StringArray lines;
    // The pair \r\n counts as one break, so the text has three breaks and four lines, the last one
    // empty.
    EXPECT_EQ (lines.addLines ("x\r\ny\rz\n"), 4);
    EXPECT_EQ (items (lines), (List { "x", "y", "z", "" }));
    EXPECT_EQ (lines.addLines (""), 0);
    EXPECT_EQ (items (StringArray::fromLines ("\n")), (List { "", "" }));
}

TEST (StringArray, JoinsSearchesAndPrunes)
{
    const StringArray xyz ({ "x", "y", "z" });
    EXPECT_EQ (xyz.joinIntoString (", "), "x, y, z");
    EXPECT_EQ (xyz.joinIntoString (", ", 1, 1), "y");
    EXPECT_EQ (xyz.joinIntoString (", ", 1, 1).toRawUTF8(), xyz[1].toRawUTF8()); // the element itself
    EXPECT_TRUE (xyz.joinIntoString (", ", 3).isEmpty());
    // Start -1 with count 2 covers positions -1 and 0, and only the latter exists.
    EXPECT_EQ (xyz.joinIntoString (", ", -1, 2), "x");
    EXPECT_EQ (xyz.joinIntoString (""), "xyz");
    EXPECT_EQ (StringArray ({ "a", "", "b" }).joinIntoString (","), "a,,b");

    StringArray a ({ "A", "b", "a", "B" });
    EXPECT_EQ (a.indexOf ("a"), 2);
    EXPECT_EQ (a.indexOf ("a", true), 0);
    EXPECT_EQ (a.indexOf ("b", true, 2), 3);
    a.addIfNotAlreadyThere ("B");
    EXPECT_EQ (a.size(), 4);
    a.removeDuplicates (true);
    EXPECT_EQ (items (a), (List { "A", "b" }));

    StringArray spaces ({ " ", "", "x", "\t" });
    spaces.removeEmptyStrings (false);
    EXPECT_EQ (items (spaces), (List { " ", "x", "\t" }));
    spaces.removeEmptyStrings (true);
    EXPECT_EQ (items (spaces), (List { "x" }));

    StringArray removing ({ "k", "K", "m", "k" });
    removing.removeString ("k");
    EXPECT_EQ (items (removing), (List { "K", "m" }));
    removing.removeString ("k", true);
    EXPECT_EQ (items (removing), (List { "m" }));

    StringArray target ({ "t" });
    target.addArray (xyz, 2, 10);
    EXPECT_EQ (items (target), (List { "t", "z" }));
    target.addArray (xyz, -1, 1); // reported, taken as 0
    EXPECT_EQ (items (target), (List { "t", "z", "x" }));
    // The source is the array being grown: its length of 3 must be fixed beforehand, or the copy
    // would chase its own end.
    target.addArray (target);
    EXPECT_EQ (items (target), (List { "t", "z", "x", "t", "z", "x" }));

    StringArray padded ({ " a ", "b\t" });
    padded.trim();
    EXPECT_EQ (items (padded), (List { "a", "b" }));
}

TEST (StringArray, SortsAndNumbersDuplicates)
{
    StringArray s ({ "b", "A", "a", "B" });
    s.sort (false);
    EXPECT_EQ (items (s), (List { "A", "B", "a", "b" }));
    s.sort (true);
    // The order of "A" and "a" is left open, since they are equal when case is ignored.
    EXPECT_TRUE (s[0].equalsIgnoreCase ("a") && s[1].equalsIgnoreCase ("a") && s[2].equalsIgnoreCase ("b"));

    StringArray files ({ "file10", "file2", "file1" });
    files.sortNatural();
    EXPECT_EQ (items (files), (List { "file1", "file2", "file10" }));

    StringArray dupes ({ "x", "x", "y", "x" });
    StringArray first (dupes);
    // The second flag decides whether the first of a group is numbered too; when it is not, the
    // next one still gets 2.
    dupes.appendNumbersToDuplicates (false, false);
    EXPECT_EQ (items (dupes), (List { "x", "x (2)", "y", "x (3)" }));
    first.appendNumbersToDuplicates (false, true);
    EXPECT_EQ (items (first), (List { "x (1)", "x (2)", "y", "x (3)" }));

    StringArray mixedCase ({ "Take", "take" });
    mixedCase.appendNumbersToDuplicates (true, false, ostrel::CharPointer_UTF8 ("-"), ostrel::CharPointer_UTF8 (""));
    EXPECT_EQ (items (mixedCase), (List { "Take", "take-2" }));
}
