/*
 * Pins down how ostrel::String stores, converts, compares, searches and edits text. Two storage
 * questions run through the tests: whether strings share a holder, seen from equal text addresses
 * or the reference count, and how much room a holder has. The encoding depends on the route: a
 * plain char literal given to the constructor is read as 8-bit text, while one handed to a
 * comparison or search is read as UTF-8, so the same bytes can mean different texts. Where
 * hand-picked cases are too few, fixed-seed random input is checked against printf or a slow
 * reference written in the test.
 */
#include <ostrel/String.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

TEST (OstrelString, EmptyTextsShareTheConstantHolder)
{
    const ostrel::String a, b (static_cast<const char*> (nullptr)), c ("");
    for (const auto* s : { &a, &b, &c })
    {
        EXPECT_TRUE (s->isEmpty());
        // Three strings use the holder at once, yet the count reads the same fixed value, so it is
        // not raised by sharing.
        EXPECT_EQ (s->getReferenceCount(), 1073741824);
        EXPECT_EQ (s->toRawUTF8(), a.toRawUTF8());
    }
}

TEST (OstrelString, EightBitTextBecomesUtf8)
{
    const ostrel::String s ("a\xE9");
    EXPECT_EQ (s.getByteOffsetOfEnd(), 3u);
    EXPECT_EQ (s.length(), 2);
    EXPECT_EQ (s, "a\xC3\xA9");
}

TEST (OstrelString, NumbersInDecimal)
{
    EXPECT_EQ (ostrel::String (0), "0");
    EXPECT_EQ (ostrel::String (-17), "-17");
    // INT_MIN has no positive counterpart in int, so the digits cannot be had by negating the
    // value in its own type. LLONG_MIN below poses the same problem.
    EXPECT_EQ (ostrel::String (INT_MIN), "-2147483648");
    EXPECT_EQ (ostrel::String (4294967295u), "4294967295");
    EXPECT_EQ (ostrel::String (LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ (ostrel::String (18446744073709551615ull), "18446744073709551615");
}

TEST (OstrelString, CopiesShareUntilOneChanges)
{
    ostrel::String a ("abc");
    ostrel::String b (a);
    EXPECT_EQ (a.getReferenceCount(), 2);
    EXPECT_EQ (a.toRawUTF8(), b.toRawUTF8());

    // The append has to give b a holder of its own before writing; a then holds the old one alone,
    // and its count falls back to 1.
    b += "def";
    EXPECT_EQ (a, "abc");
    EXPECT_EQ (b, "abcdef");
    EXPECT_EQ (a.getReferenceCount(), 1);

    a = a; // self-assignment
    EXPECT_EQ (a, "abc");
    // Source and target are the same storage, which the append may have to replace, so the old
    // text must stay readable until it has been copied.
    a += a;
    EXPECT_EQ (a, "abcabc");

    ostrel::String moved (std::move (b));
    EXPECT_EQ (moved, "abcdef");
    EXPECT_TRUE (b.isEmpty()); // NOLINT: moved-from is the empty text
}

TEST (OstrelString, JoiningBuildsMessages)
{
    const ostrel::String joined = ostrel::String ("process size ") + ostrel::String (20000u) + " is larger than half max FFT size "
                                  + ostrel::String (32768u) + "/2, truncated";
    EXPECT_EQ (joined, "process size 20000 is larger than half max FFT size 32768/2, truncated");

    const ostrel::String tail ("x");
    const ostrel::String shared = ostrel::String() + tail; // empty left side shares the right's holder
    EXPECT_EQ (shared.toRawUTF8(), tail.toRawUTF8());
    EXPECT_EQ ("\xE9" + tail, "\xC3\xA9x");

    ostrel::String n ("n=");
    n += -5;
    EXPECT_EQ (n.toStdString(), "n=-5");
}

//==============================================================================================
// Storage and construction

namespace
{
// Finds the room of a holder from the text address alone, so the address must be one that a String
// handed out. The figure includes the terminator: "abc" fits exactly into 4.
size_t capacityOf (const ostrel::String& s)
{
    return ostrel::StringHolder::getAllocatedNumBytes (s.toRawUTF8());
}

bool sharesStorage (const ostrel::String& a, const ostrel::String& b)
{
    return a.toRawUTF8() == b.toRawUTF8();
}
} // namespace

TEST (OstrelString, ConstructsFromEverySourceEncoding)
{
    // The two units form one character: (D83D - D800) * 400 + (DE00 - DC00) + 10000, all in
    // hexadecimal, is 1F600, which takes four bytes in UTF-8.
    const char16_t pair[] = { 0xD83D, 0xDE00, 0 };
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF16 (pair)), "\xF0\x9F\x98\x80");
    // A high surrogate without its partner is kept and encoded by itself in three bytes, and the
    // unit after it is not swallowed.
    const char16_t unpaired[] = { 0xD83D, 0x41, 0 };
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF16 (unpaired)), "\xED\xA0\xBD" "A");
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF16 (pair), 1).length(), 1); // a pair counts as one character

    EXPECT_EQ (ostrel::String (L"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ (ostrel::String (L"abc", 2), "ab");
    const wchar_t* wide = L"abcdef";
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF32 (wide + 1), ostrel::CharPointer_UTF32 (wide + 3)), "bc");

    EXPECT_EQ (ostrel::String ("abcdef", 3), "abc");
    EXPECT_EQ (ostrel::String ("abcdef", 0).getReferenceCount(), 1073741824);
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF8 ("h\xC3\xA9llo"), 2), "h\xC3\xA9");

    // The length 5 puts the zero inside the std::string; the String ends there and drops "cd".
    const std::string withZero ("ab\0cd", 5);
    EXPECT_EQ (ostrel::String (withZero), "ab");
    const ostrel::String fromEmptyStd { std::string() };
    EXPECT_TRUE (fromEmptyStd.isEmpty());
    EXPECT_EQ (capacityOf (fromEmptyStd), 4u);
    const char* text = "xyz";
    const ostrel::String emptyRange { ostrel::CharPointer_UTF8 (text), ostrel::CharPointer_UTF8 (text) };
    EXPECT_TRUE (emptyRange.isEmpty());
    EXPECT_EQ (capacityOf (emptyRange), 4u);
    EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF8 (text + 1), ostrel::CharPointer_UTF8 (text + 3)), "yz");

    // Malformed UTF-8 is copied as it is, into a holder large enough for every byte.
    const ostrel::String overlong (ostrel::CharPointer_UTF8 ("\xC0\x80\xC0\x80\xC0\x80\xC0\x80x"));
    // C0 80 decodes to 0, which in its shortest form needs one byte. A size worked out from the
    // decoded characters would thus fall short of the nine bytes copied plus the terminator.
    EXPECT_EQ (overlong.getByteOffsetOfEnd(), 9u);
    EXPECT_GE (capacityOf (overlong), 10u);

    EXPECT_EQ (ostrel::String::charToString (0x20AC), "\xE2\x82\xAC");
    EXPECT_TRUE (ostrel::String::charToString (0).isEmpty());
    EXPECT_TRUE (ostrel::String::empty().isEmpty());
    EXPECT_EQ (&ostrel::String::empty(), &ostrel::String::empty());
}

TEST (OstrelString, HoldersGrowOnlyAsAskedAndCopyOnWrite)
{
    // Room comes in multiples of four, so a request for 10 bytes gives 12.
    const ostrel::String reserved (ostrel::String::PreallocationBytes (10));
    EXPECT_TRUE (reserved.isEmpty());
    EXPECT_EQ (capacityOf (reserved), 12u);

    ostrel::String abc ("abc");
    EXPECT_EQ (capacityOf (abc), 4u);
    abc.preallocateBytes (10);
    EXPECT_EQ (capacityOf (abc), 12u);
    const char* before = abc.toRawUTF8();
    abc.preallocateBytes (10);
    EXPECT_EQ (abc.toRawUTF8(), before); // already large enough and unshared
    const ostrel::String sharer (abc);
    // A request smaller than the text must not shorten it; the new holder still has to take all of
    // "abc".
    abc.preallocateBytes (1);
    EXPECT_NE (abc.toRawUTF8(), sharer.toRawUTF8()); // shared: always a new holder
    EXPECT_EQ (abc, "abc");

    ostrel::String four ("abc");
    four += "d";
    EXPECT_EQ (capacityOf (four), 8u);
    four += "";
    EXPECT_EQ (four, "abcd");

    ostrel::String a ("first"), b ("second");
    // Unlike move construction, which leaves the source empty, this hands the old text of a to b.
    a = std::move (b);
    EXPECT_EQ (a, "second");
    EXPECT_EQ (b, "first"); // NOLINT: move assignment swaps
    a.swapWith (b);
    EXPECT_EQ (a, "first");
    a.clear();
    EXPECT_EQ (a.getReferenceCount(), 1073741824);

    const ostrel::String ae ("a\xE9");
    // Indexing decodes characters: position 1 yields E9 rather than the byte C3, and the position
    // just past the end yields 0.
    EXPECT_EQ (ae[1], 0xE9);
    EXPECT_EQ (ae[2], 0);
}

//==============================================================================================
// Numbers to text

TEST (OstrelString, IntegersAndDoublesAsText)
{
    EXPECT_EQ (ostrel::String (static_cast<short> (-5)), "-5");
    EXPECT_EQ (ostrel::String (static_cast<unsigned short> (65535)), "65535");

    struct Case
    {
        double value;
        // In the cases below 0 and -3 select the general form with six significant digits, 2, 3
        // and 6 a fixed number of decimals, and 8 means eight significant digits, not decimals.
        int places;
        const char* text;
    };
    // In the fixed form halves go away from zero: 0.125 scaled by 100 is 12.5 and gives 0.13,
    // whereas 1.005 is stored slightly below its written value and gives 1.00. A carry may
    // lengthen the number, as 999.9996 to 1000.000. The sign of -0.001 survives as -0.00, but -0.0
    // loses it. Values such as 1e20 and 1e25 fall back to the general form even when decimals are
    // asked for.
    const Case cases[] = {
        { 0.1, 0, "0.1" },          { 100.0, 0, "100" },        { 1234567.0, 0, "1.23457e+06" },
        { 1e-5, 0, "1e-05" },       { 0.0001, 0, "0.0001" },    { 1e20, 0, "1e+20" },
        { -0.0, 0, "-0" },          { 0.5, 2, "0.50" },         { 0.125, 2, "0.13" },
        { 1.005, 2, "1.00" },       { -0.001, 2, "-0.00" },     { -0.0, 2, "0.00" },
        { 1234.5678, 2, "1234.57" }, { 999.9996, 3, "1000.000" }, { 1e15, 6, "1000000000000000.000000" },
        { 1e25, 2, "1e+25" },       { 1.0 / 3.0, 8, "0.33333333" }, { 3.14159, 8, "3.14159" },
        { 12.5, -3, "12.5" },       { INFINITY, 3, "inf" },     { -INFINITY, 0, "-inf" },
        { 99999999999999999999.0, 1, "1e+20" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::String (c.value, c.places).toStdString(), c.text) << c.value << " " << c.places;

    EXPECT_EQ (ostrel::String (0.1f), "0.1");
    EXPECT_EQ (ostrel::String (0.1f, 6), "0.100000");

    // The general form is printf's %g, the fixed one printf's %.Nf for values whose scaled
    // product is exact (powers of two in the fraction); checked over a table of magnitudes.
    std::mt19937_64 rng (5);
    for (int i = 0; i < 3000; ++i)
    {
        const double v = std::ldexp (std::uniform_real_distribution<double> (-1.0, 1.0) (rng), std::uniform_int_distribution<int> (-70, 70) (rng));
        // Starts at 7 because 6 would select the fixed form.
        const int precision = std::uniform_int_distribution<int> (7, 20) (rng);
        char expected[64];
        std::snprintf (expected, sizeof (expected), "%.*g", precision, v);
        ASSERT_EQ (ostrel::String (v, precision).toStdString(), expected) << precision;
        std::snprintf (expected, sizeof (expected), "%g", v);
        ASSERT_EQ (ostrel::String (v).toStdString(), expected);

        const double dyadic = std::round (v * 64.0) / 64.0; // at most six binary places: exact when scaled
        // A multiple of 1/64 has at most six decimals, so scaled by 1e6 it is whole, and below 1e9
        // the product stays under 1e15, which a double holds exactly. No rounding rule can then
        // cause a difference. Zero is left out because rounding may yield -0.0, which printf
        // writes with a sign and String without.
        if (std::abs (dyadic) < 1e9 && dyadic != 0.0)
        {
            std::snprintf (expected, sizeof (expected), "%.6f", dyadic);
            ASSERT_EQ (ostrel::String (dyadic, 6).toStdString(), expected);
        }
    }

    char buffer[16];
    char* end = buffer + sizeof (buffer);
    // Digits are written backwards from the end of the buffer and the address of the first
    // character is returned. The last byte holds the terminator, so "0" starts at end - 2 and "-7"
    // at end - 3.
    EXPECT_EQ (ostrel::NumberToStringConverters::numberToString (end, 0u), end - 2);
    EXPECT_STREQ (end - 2, "0");
    EXPECT_EQ (ostrel::NumberToStringConverters::numberToString (end, -7), end - 3);
    EXPECT_STREQ (end - 3, "-7");
}

//==============================================================================================
// Comparison, hashing and appending

TEST (OstrelString, ComparesHashesAndOrders)
{
    const ostrel::String abc ("abc");
    // Each step multiplies by 31 and adds the next character: (97 * 31 + 98) * 31 + 99 = 96354.
    // The 64-bit hash uses 101 instead: (97 * 101 + 98) * 101 + 99 = 999494.
    EXPECT_EQ (abc.hashCode(), 96354);
    EXPECT_EQ (abc.hashCode64(), 999494);
    EXPECT_EQ (abc.hash(), 999494u);
    EXPECT_EQ (ostrel::String().hashCode(), 0);
    EXPECT_EQ (std::hash<ostrel::String>() (abc), 999494u);

    EXPECT_EQ (ostrel::String ("ab").compare (abc), -1);
    EXPECT_EQ (abc.compare (ostrel::String ("ab")), 1);
    EXPECT_EQ (ostrel::String().compare (ostrel::String()), 0);
    EXPECT_EQ (ostrel::String (L"\u00e9").compare ("\xC3\xA9"), 0);
    EXPECT_TRUE (ostrel::String (L"\u00e9") == "\xC3\xA9");    // UTF-8 bytes on the right
    EXPECT_FALSE (ostrel::String ("\xC3\xA9") == "\xC3\xA9"); // 8-bit text on the left became four bytes
    EXPECT_TRUE (ostrel::String (L"\u00e9") == L"\u00e9");
    EXPECT_TRUE (abc < ostrel::String ("abd"));
    EXPECT_TRUE (ostrel::String ("\xC3\xA9") > abc);

    EXPECT_TRUE (ostrel::String ("HELLO").equalsIgnoreCase ("hello"));
    EXPECT_FALSE (ostrel::String (L"\u00c9").equalsIgnoreCase ("\xC3\xA9"));
    EXPECT_TRUE (ostrel::String().equalsIgnoreCase (static_cast<const char*> (nullptr)));
    EXPECT_TRUE (ostrel::String ("Abc").equalsIgnoreCase (L"aBC"));
    EXPECT_LT (ostrel::String ("a").compareIgnoreCase (ostrel::String ("c")), 0);
    EXPECT_EQ (ostrel::String ("A").compareIgnoreCase (ostrel::String ("a")), 0);

    struct Natural
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs are compared as numbers, so 2 comes before 10 and "1.9" before "1.10". Runs that
    // begin with zeros still get a definite order, as "a02" before "a2" shows. Leading spaces are
    // ignored and a run of spaces counts as one.
    const Natural pairs[] = {
        { "a2", "a10", -1 }, { "a02", "a2", -1 }, { "00", "0", 1 },  { "abc", "ABD", -1 }, { "x-1", "x1", -1 },
        { "  abc", "abc", 0 }, { "a", "a b", 1 }, { "1.10", "1.9", 1 }, { "file2", "file10", -1 }, { "abc", "abc", 0 },
        { "a  b", "a b", 0 },
    };
    for (const auto& p : pairs)
    {
        EXPECT_EQ (ostrel::String (p.a).compareNatural (p.b), p.expected) << p.a << " vs " << p.b;
        // Swapping the sides must flip the sign, since a sort relying on this order needs it to be
        // consistent.
        EXPECT_EQ (ostrel::String (p.b).compareNatural (p.a), -p.expected) << p.b << " vs " << p.a;
    }
}

// Comparison skips the common leading bytes and searching skips ASCII positions by their byte;
// on malformed text the answers must still be those of decoding from the start.
TEST (OstrelString, ShortcutsAgreeWithDecodingFromTheStart)
{
    const unsigned char alphabet[] = { 0x41, 0x42, 0x03, 0x80, 0xA9, 0xBF, 0xC3, 0xC0, 0xE2, 0xF0, 0xFF };
    std::mt19937 rng (9);
    const auto randomText = [&] {
        std::string t;
        const int n = std::uniform_int_distribution<int> (0, 7) (rng);
        for (int i = 0; i < n; ++i)
            t += static_cast<char> (alphabet[rng() % sizeof (alphabet)]);
        return t;
    };
    // The slow reference: decodes both texts one character at a time and decides at the first
    // difference. A text that ends first yields 0 there and so sorts lower; two zeros together
    // mean equal.
    const auto decodedOrder = [] (const std::string& x, const std::string& y) {
        ostrel::CharPointer_UTF8 a (x.c_str()), b (y.c_str());
        for (;;)
        {
            const wchar_t c1 = a.getAndAdvance(), c2 = b.getAndAdvance();
            if (c1 != c2)
                return c1 < c2 ? -1 : 1;
            if (c1 == 0)
                return 0;
        }
    };
    for (int i = 0; i < 20000; ++i)
    {
        std::string x = randomText(), y = randomText();
        // The cut is made by bytes and can fall inside a multi-byte character, which is where
        // skipping equal leading bytes could go wrong if it did not step back to a character
        // boundary.
        if (rng() % 2 == 0)
            y = x.substr (0, x.size() / 2) + y; // a shared start
        // The UTF-8 pointer type keeps the bytes unchanged; the plain char constructor would turn
        // those from 80 up into two bytes each.
        const ostrel::String a { ostrel::CharPointer_UTF8 (x.c_str()) }, b { ostrel::CharPointer_UTF8 (y.c_str()) };
        ASSERT_EQ (a.compare (b), decodedOrder (x, y)) << testing::PrintToString (x) << " " << testing::PrintToString (y);
        ASSERT_EQ (a == y.c_str(), decodedOrder (x, y) == 0);

        // Searching skips ASCII positions by their byte; the result must be the first position
        // (stepping one character at a time) whose characters match.
        const std::string needle = y.substr (0, 1 + rng() % 2);
        int expected = -1;
        ostrel::CharPointer_UTF8 t (x.c_str());
        for (int position = 0; expected < 0; ++position)
        {
            ostrel::CharPointer_UTF8 p = t, q (needle.c_str());
            bool matches = true;
            // k bounds the match by the needle's length in characters. The end of the text is
            // tested before decoding, so p does not start reading at its terminator.
            for (size_t k = ostrel::CharPointer_UTF8 (needle.c_str()).length(); k > 0 && matches && ! q.isEmpty(); --k)
                matches = ! p.isEmpty() && p.getAndAdvance() == q.getAndAdvance();
            if (matches && ! needle.empty())
                expected = position;
            // Tested after the comparison, so the position at the very end is tried as well.
            if (t.isEmpty())
                break;
            ++t;
        }
        ASSERT_EQ (a.indexOf (needle.c_str()), needle.empty() ? 0 : expected) << testing::PrintToString (x) << " " << testing::PrintToString (needle);
    }
}

TEST (OstrelString, AppendsEveryKindOfValue)
{
    const ostrel::String shared ("xyz");
    ostrel::String s;
    s += shared;
    EXPECT_EQ (s.getReferenceCount(), 2);
    ostrel::String streamed;
    streamed << shared;
    EXPECT_TRUE (sharesStorage (streamed, shared));
    ostrel::String viaPointer;
    viaPointer.appendCharPointer (shared.getCharPointer());
    EXPECT_FALSE (sharesStorage (viaPointer, shared));

    ostrel::String self ("ab");
    self += self;
    EXPECT_EQ (self, "abab");
    // Characters 1 and 2 of "abab" are "ba". Growing may replace the storage the two pointers
    // refer to, so it must outlive the copy.
    self.appendCharPointer (self.getCharPointer() + 1, self.getCharPointer() + 3); // a range of its own text
    EXPECT_EQ (self, "ababba");

    ostrel::String mixed;
    // The long 4294967297 is 2^32 + 1 and comes out as 1, because << keeps the low 32 bits of a
    // long. The long long appended with += further down keeps all its digits.
    mixed << 'a' << L'\u00e9' << "b" << L"\U0001F600" << 42 << static_cast<short> (-3) << 4294967297L << -1L << 0.5 << ostrel::newLine;
    EXPECT_EQ (mixed, "a\xC3\xA9" "b\xF0\x9F\x98\x80" "42-31-10.5\r\n");

    ostrel::String zeros ("z");
    zeros += static_cast<char> (0);
    zeros += static_cast<wchar_t> (0);
    zeros += static_cast<const wchar_t*> (nullptr);
    EXPECT_EQ (zeros, "z");
    zeros += 12345678901LL;
    EXPECT_EQ (zeros, "z12345678901");

    // E9 is negative where char is signed, yet it must stand for character 233.
    EXPECT_EQ (static_cast<char> (0xE9) + ostrel::String ("x"), "\xC3\xA9x");
    EXPECT_EQ ((ostrel::String ("x") + static_cast<char> (0xE9)).getByteOffsetOfEnd(), 2u);
    EXPECT_EQ (L'\u00e9' + ostrel::String ("x"), "\xC3\xA9x");
    EXPECT_EQ (ostrel::String ("x") + L"\u00e9", "x\xC3\xA9");

    ostrel::String limited;
    limited.append (ostrel::String (L"\u00e9abc"), 2);
    EXPECT_EQ (limited, "\xC3\xA9" "a");
}

//==============================================================================================
// Searching

TEST (OstrelString, SearchesCountCharacters)
{
    const ostrel::String abab ("abab"), empty;
    // An empty needle is found at 0 by the plain search, but not by the searches that start at 3,
    // look from the end or want whole words. The contains tests follow the matching search.
    EXPECT_EQ (abab.indexOf (""), 0);
    EXPECT_EQ (abab.indexOf (3, ""), -1);
    EXPECT_EQ (abab.lastIndexOf (""), -1);
    EXPECT_EQ (abab.indexOfWholeWord (""), -1);
    EXPECT_TRUE (abab.contains (""));
    EXPECT_TRUE (abab.containsIgnoreCase (""));
    EXPECT_FALSE (abab.containsWholeWord (""));

    EXPECT_EQ (abab.indexOf ("ab"), 0);
    EXPECT_EQ (abab.indexOf (1, "ab"), 2);
    EXPECT_EQ (abab.lastIndexOf ("ab"), 2);
    EXPECT_EQ (abab.lastIndexOfIgnoreCase ("AB"), 2);
    EXPECT_EQ (abab.indexOfIgnoreCase (1, "BA"), 1);
    EXPECT_EQ (ostrel::String ("aaa").indexOf ("aa"), 0);
    EXPECT_EQ (ostrel::String ("aaa").lastIndexOf ("aa"), 1);
    EXPECT_EQ (ostrel::String ("abc").indexOf (5, "x"), -1);
    EXPECT_EQ (ostrel::String ("abc").indexOf (3, "x"), -1);
    EXPECT_EQ (ostrel::String ("abc").indexOf ("abcd"), -1);

    const ostrel::String accented (L"\u00e9x\u00e9y");
    // Each accented letter takes two bytes, so x sits at byte 2 but at position 1, and y at byte 5
    // but position 3.
    EXPECT_EQ (accented.indexOfChar ('x'), 1);
    EXPECT_EQ (accented.lastIndexOfChar (0xE9), 2);
    EXPECT_EQ (accented.indexOf ("y"), 3);
    EXPECT_EQ (accented.lastIndexOf ("\xC3\xA9"), 2);
    EXPECT_EQ (ostrel::String ("aXa").indexOfChar (2, 'a'), 2);
    EXPECT_EQ (ostrel::String ("aXa").indexOfChar (-4, 'a'), 0);
    EXPECT_FALSE (ostrel::String ("abc").containsChar (0));

    EXPECT_EQ (ostrel::String ("abc").indexOfAnyOf ("CB", 0, true), 1);
    EXPECT_EQ (ostrel::String ("abc").indexOfAnyOf ("CB", 0, false), -1);
    EXPECT_EQ (ostrel::String ("abcab").lastIndexOfAnyOf ("ab", false), 4);
    EXPECT_EQ (empty.indexOfAnyOf ("a"), -1);

    // The "the" inside "other" at 4 is passed over because letters surround it.
    EXPECT_EQ (ostrel::String ("in other the").indexOfWholeWord ("the"), 9);
    EXPECT_EQ (ostrel::String ("the other").indexOfWholeWord ("the"), 0);
    EXPECT_EQ (ostrel::String ("other the").indexOfWholeWord ("the"), 6);
    EXPECT_EQ (ostrel::String ("theme").indexOfWholeWord ("the"), -1);
    EXPECT_EQ (ostrel::String ("the_end").indexOfWholeWord ("the"), 0);
    EXPECT_EQ (ostrel::String ("a the b").indexOfWholeWordIgnoreCase ("THE"), 2);
    EXPECT_TRUE (ostrel::String ("word").containsWholeWord ("word"));

    // Malformed text never walks past its end.
    const ostrel::String cut (ostrel::CharPointer_UTF8 ("ab\xF0"));
    EXPECT_EQ (cut.indexOf ("zz"), -1);
    EXPECT_EQ (cut.lastIndexOf ("b"), 1);
    // Going backwards in UTF-8 means skipping continuation bytes until a lead byte turns up. None
    // precedes the x here, so the walk has to stop at the start of the text.
    const ostrel::String leadingContinuation (ostrel::CharPointer_UTF8 ("\x80\x80\x80\x80x"));
    EXPECT_EQ (leadingContinuation.lastIndexOf ("q"), -1);
    EXPECT_EQ (leadingContinuation.getLastCharacter(), 'x');
    EXPECT_TRUE (leadingContinuation.endsWith ("x"));
    EXPECT_EQ (leadingContinuation.trimEnd(), leadingContinuation);
}

//==============================================================================================
// Slicing and trimming

TEST (OstrelString, SlicesAndTrims)
{
    const ostrel::String s ("abcde");
    EXPECT_EQ (s.substring (1, 3), "bc");
    EXPECT_EQ (s.substring (-5, 2), "ab");
    EXPECT_TRUE (s.substring (3, 3).isEmpty());
    EXPECT_EQ (s.substring (2, 100), "cde");
    EXPECT_TRUE (sharesStorage (s.substring (-1, 100), s));
    EXPECT_TRUE (s.substring (5).isEmpty());
    EXPECT_TRUE (s.substring (9).isEmpty());
    EXPECT_TRUE (sharesStorage (s.substring (0), s));
    EXPECT_TRUE (s.getLastCharacters (-1).isEmpty());
    EXPECT_EQ (s.getLastCharacters (99), s);
    EXPECT_EQ (s.getLastCharacters (2), "de");
    EXPECT_TRUE (s.dropLastCharacters (9).isEmpty());
    EXPECT_EQ (s.dropLastCharacters (2), "abc");
    EXPECT_EQ (ostrel::String (L"\u00e9\u00e8x").substring (1, 2), "\xC3\xA8");

    const ostrel::String dotted ("x.y.z");
    EXPECT_EQ (dotted.fromFirstOccurrenceOf (".", true, false), ".y.z");
    EXPECT_EQ (dotted.fromFirstOccurrenceOf (".", false, false), "y.z");
    EXPECT_EQ (dotted.fromLastOccurrenceOf (".", true, false), ".z");
    EXPECT_EQ (dotted.fromLastOccurrenceOf (".", false, false), "z");
    EXPECT_EQ (dotted.upToFirstOccurrenceOf (".", true, false), "x.");
    EXPECT_EQ (dotted.upToFirstOccurrenceOf (".", false, false), "x");
    EXPECT_EQ (dotted.upToLastOccurrenceOf (".", true, false), "x.y.");
    EXPECT_EQ (dotted.upToLastOccurrenceOf (".", false, false), "x.y");
    // Without a match the part after the first occurrence is empty, whereas the other three calls
    // return the whole text in its own holder.
    EXPECT_TRUE (dotted.fromFirstOccurrenceOf ("#", true, false).isEmpty());
    EXPECT_TRUE (sharesStorage (dotted.fromLastOccurrenceOf ("#", true, false), dotted));
    EXPECT_TRUE (sharesStorage (dotted.upToFirstOccurrenceOf ("#", true, false), dotted));
    EXPECT_TRUE (sharesStorage (dotted.upToLastOccurrenceOf ("#", true, false), dotted));
    EXPECT_EQ (dotted.fromFirstOccurrenceOf ("", false, false), dotted);
    EXPECT_TRUE (dotted.upToFirstOccurrenceOf ("", false, false).isEmpty());
    EXPECT_EQ (ostrel::String ("aXbxc").fromFirstOccurrenceOf ("x", false, true), "bxc");
    EXPECT_EQ (ostrel::String ("aXbxc").upToLastOccurrenceOf ("X", false, true), "aXb");

    const ostrel::String padded ("  ab  ");
    EXPECT_EQ (padded.trim(), "ab");
    EXPECT_EQ (padded.trimStart(), "ab  ");
    EXPECT_EQ (padded.trimEnd(), "  ab");
    EXPECT_TRUE (ostrel::String (" \t\r\n\v\f").trim().isEmpty());
    const ostrel::String ab ("ab");
    EXPECT_TRUE (sharesStorage (ab.trim(), ab));
    const ostrel::String noBreak (L"\u00a0ab\u00a0");
    EXPECT_EQ (noBreak.trim(), noBreak);

    EXPECT_EQ (ostrel::String ("abxyyx").trimCharactersAtEnd ("xy"), "ab");
    EXPECT_TRUE (ostrel::String ("xyx").trimCharactersAtEnd ("xy").isEmpty());
    EXPECT_EQ (ostrel::String ("xyab").trimCharactersAtStart ("xy"), "ab");
    EXPECT_EQ (ostrel::String ("ab").trimCharactersAtStart (""), "ab");
    EXPECT_EQ (ostrel::String (L"ab\u00e9\u00e9").trimCharactersAtEnd ("\xC3\xA9"), "ab");

    EXPECT_EQ (ostrel::String ("12ab3").initialSectionContainingOnly ("0123456789"), "12");
    EXPECT_TRUE (ostrel::String ("ab").initialSectionContainingOnly ("0123456789").isEmpty());
    EXPECT_EQ (ostrel::String ("ab;x,y").initialSectionNotContaining (",;"), "ab");

    // Either end loses its quote mark independently, so the marks need not agree or even both be
    // present.
    EXPECT_EQ (ostrel::String ("\"abc\"").unquoted(), "abc");
    EXPECT_EQ (ostrel::String ("\"abc'").unquoted(), "abc");
    EXPECT_EQ (ostrel::String ("abc'").unquoted(), "abc");
    // The same mark is first and last; it must be taken off only once.
    EXPECT_TRUE (ostrel::String ("\"").unquoted().isEmpty());
}

//==============================================================================================
// References and encodings

TEST (OstrelString, CopiesOutAndReadsRawBytes)
{
    const ostrel::String ae (L"a\u00e9");
    char utf8[8];
    // Three bytes would hold a, half of the accented letter and a terminator. Characters are not
    // split, so only a and its terminator are written; the result counts both.
    EXPECT_EQ (ae.copyToUTF8 (utf8, 3), 2u);
    EXPECT_STREQ (utf8, "a");
    EXPECT_EQ (ae.copyToUTF8 (utf8, 4), 4u);
    EXPECT_STREQ (utf8, "a\xC3\xA9");
    EXPECT_EQ (ae.copyToUTF8 (nullptr, 0), 4u);

    const ostrel::String astral (L"\U0001F600");
    char16_t utf16[4] = { 1, 1, 1, 1 };
    EXPECT_EQ (astral.copyToUTF16 (nullptr, 0), 6u);
    // Five bytes cannot take the pair's four and the terminator's two, so the terminator alone is
    // written.
    EXPECT_EQ (astral.copyToUTF16 (utf16, 5), 2u);
    EXPECT_EQ (utf16[0], 0);
    EXPECT_EQ (astral.copyToUTF16 (utf16, 6), 6u);
    EXPECT_EQ (utf16[0], 0xD83D);
    EXPECT_EQ (utf16[1], 0xDE00);
    EXPECT_EQ (ae.copyToUTF32 (nullptr, 0), 12u);
    EXPECT_EQ (ae.getNumBytesAsUTF8(), 3u);

    // The converted forms live in the string's own storage; a shared holder is left alone.
    const ostrel::String original ("abc");
    const ostrel::String copy (original);
    // Storing the UTF-16 form gives the copy a new holder, although the copy is const, and leaves
    // original as sole owner of the old one.
    EXPECT_EQ (std::u16string (copy.toUTF16().getAddress()), u"abc");
    EXPECT_FALSE (sharesStorage (copy, original));
    EXPECT_EQ (original.getReferenceCount(), 1);
    EXPECT_EQ (std::wstring (copy.toWideCharPointer()), L"abc");
    EXPECT_EQ (*ostrel::String().toUTF16().getAddress(), 0);

    const char bytes[] = { 'a', 0, 'b' };
    // All three bytes are copied, but the text ends at the zero. The b behind it stays in the
    // storage.
    const ostrel::String raw = ostrel::String::fromUTF8 (bytes, 3);
    EXPECT_EQ (raw, "a");
    EXPECT_EQ (raw.toRawUTF8()[2], 'b');
    EXPECT_EQ (ostrel::String::fromUTF8 ("h\xC3\xA9"), "h\xC3\xA9");
    EXPECT_TRUE (ostrel::String::fromUTF8 (nullptr, 4).isEmpty());

    struct DataCase
    {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    // FF FE and FE FF at the start choose little-endian or big-endian UTF-16, and EF BB BF marks
    // UTF-8; the marks do not enter the text. EF BB alone is no complete mark and stays. A single
    // byte such as E9 is taken as a character.
    const DataCase cases[] = {
        { { 0xE9 }, "\xC3\xA9" },
        { { 0xFF, 0xFE, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE }, "A\xF0\x9F\x98\x80" },
        { { 0xFE, 0xFF, 0x00, 0x41 }, "A" },
        { { 0xFF, 0xFE, 0x41, 0x00, 0x42 }, "A" }, // trailing odd byte ignored
        { { 0xEF, 0xBB, 0xBF, 0x61 }, "a" },
        { { 0xEF, 0xBB }, "\xEF\xBB" },
        { { 0x00, 0x61 }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::String::createStringFromData (c.bytes.data(), static_cast<int> (c.bytes.size())), c.text);
    EXPECT_TRUE (ostrel::String::createStringFromData (nullptr, 4).isEmpty());

    EXPECT_TRUE (ostrel::StringRef().isEmpty());
    ostrel::String changing ("abc");
    // The reference does not own the text. Without this room "abc" would fill its four-byte
    // holder, and the append would move the text away from under it.
    changing.preallocateBytes (10);
    const ostrel::StringRef ref (changing);
    changing += "d"; // same storage: the reference sees it
    EXPECT_EQ (ref, "abcd");
}

//==============================================================================================
// Editing

TEST (OstrelString, EditsIntoNewStrings)
{
    EXPECT_EQ (ostrel::String::repeatedString ("ab", 3), "ababab");
    EXPECT_TRUE (ostrel::String::repeatedString ("ab", 0).isEmpty());
    EXPECT_TRUE (ostrel::String::repeatedString ("ab", -1).isEmpty());

    const ostrel::String fortyTwo ("42");
    EXPECT_EQ (fortyTwo.paddedLeft ('0', 5), "00042");
    EXPECT_EQ (fortyTwo.paddedRight ('0', 5), "42000");
    EXPECT_TRUE (sharesStorage (fortyTwo.paddedLeft ('0', 2), fortyTwo));
    EXPECT_TRUE (sharesStorage (fortyTwo.paddedLeft (0, 9), fortyTwo));
    EXPECT_EQ (fortyTwo.paddedLeft (0xE9, 3), "\xC3\xA9" "42");

    const ostrel::String abcde ("abcde");
    EXPECT_EQ (abcde.replaceSection (1, 2, "XY"), "aXYde");
    EXPECT_EQ (abcde.replaceSection (0, 99, "Z"), "Z");
    // A start past the end appends, a negative start counts as 0, and a negative count removes
    // nothing, so the text is inserted.
    EXPECT_EQ (abcde.replaceSection (9, 1, "Z"), "abcdeZ");
    EXPECT_EQ (abcde.replaceSection (-1, 1, "Z"), "Zbcde");
    EXPECT_EQ (abcde.replaceSection (1, -3, "Z"), "aZbcde");
    EXPECT_TRUE (abcde.replaceSection (0, 5, "").isEmpty());

    // The replacement contains the text searched for; the search must go on behind it, or it would
    // never finish.
    EXPECT_EQ (ostrel::String ("aXa").replace ("a", "aa"), "aaXaa");
    EXPECT_EQ (ostrel::String ("aXa").replace ("", "b"), "aXa");
    EXPECT_EQ (ostrel::String ("aXa").replace ("", "b", true), "aXa");
    EXPECT_EQ (ostrel::String ("ABxab").replace ("ab", "-", true), "-x-");
    EXPECT_EQ (ostrel::String (L"\u00e9a\u00e9").replace ("\xC3\xA9", "e"), "eae");

    EXPECT_EQ (ostrel::String ("abcb").replaceCharacter ('b', 0), "a");
    const ostrel::String abc ("abc");
    EXPECT_TRUE (sharesStorage (abc.replaceCharacter ('z', 'y'), abc));
    EXPECT_EQ (abc.replaceCharacter ('b', 0x1F600), "a\xF0\x9F\x98\x80" "c"); // grows past the source's room
    EXPECT_EQ (ostrel::String ("aabbcc!").replaceCharacters ("abc", "xyz"), "xxyyzz!");
    EXPECT_EQ (ostrel::String ("abc").replaceCharacters ("abc", "x"), "xbc"); // no partner: kept

    EXPECT_EQ (ostrel::String ("a1b2").retainCharacters ("0123456789"), "12");
    EXPECT_EQ (ostrel::String ("a1b2").removeCharacters ("0123456789"), "ab");
    EXPECT_TRUE (ostrel::String().retainCharacters ("a").isEmpty());

    EXPECT_EQ (ostrel::String ("MiXeD 1").toUpperCase(), "MIXED 1");
    EXPECT_EQ (ostrel::String ("MiXeD 1").toLowerCase(), "mixed 1");
    const ostrel::String upper ("ABC");
    EXPECT_FALSE (sharesStorage (upper.toUpperCase(), upper));

    EXPECT_EQ (ostrel::String().quoted(), "\"\"");
    EXPECT_EQ (abc.quoted(), "\"abc\"");
    // A mark is added only at an end that lacks one. A lone mark counts as both ends and is left
    // as it is.
    EXPECT_EQ (ostrel::String ("\"abc").quoted(), "\"abc\"");
    EXPECT_EQ (ostrel::String ("\"").quoted(), "\"");
    EXPECT_EQ (abc.quoted ('\''), "'abc'");

    EXPECT_EQ (ostrel::String::formatted ("%d-%ls-%s", 42, L"w", "n"), "42-w-n");
    const ostrel::String longText = ostrel::String::formatted ("%0300d", 7);
    EXPECT_EQ (longText.length(), 300);
    EXPECT_TRUE (ostrel::String::formatted ("").isEmpty());

    // A builder whose result is full grows by at least 8 bytes for a four-byte character.
    ostrel::StringBuilder builder (ostrel::String ("abc"));
    for (char c : { 'a', 'b', 'c' })
        builder.write (c);
    builder.write (0x1F600);
    builder.write (0);
    EXPECT_EQ (builder.finish(), "abc\xF0\x9F\x98\x80");
}

//==============================================================================================
// Tests and wildcards

TEST (OstrelString, PrefixSuffixAndSetTests)
{
    const ostrel::String ab ("ab"), empty;
    EXPECT_TRUE (ab.startsWith (""));
    EXPECT_TRUE (ab.endsWith (""));
    EXPECT_FALSE (ab.startsWith ("abc"));
    EXPECT_FALSE (ostrel::String ("bc").endsWith ("abc"));
    EXPECT_TRUE (ostrel::String ("abc").endsWith ("bc"));
    EXPECT_TRUE (ostrel::String ("abc").startsWithIgnoreCase ("AB"));
    EXPECT_TRUE (ostrel::String ("abc").endsWithIgnoreCase ("BC"));
    // The first character of an empty text reads as 0, so this holds, while an empty text has no
    // last character to match.
    EXPECT_TRUE (empty.startsWithChar (0));
    EXPECT_FALSE (ostrel::String ("a").startsWithChar (0));
    EXPECT_FALSE (empty.endsWithChar (0));
    EXPECT_TRUE (ab.endsWithChar ('b'));
    EXPECT_EQ (ostrel::String (L"x\U0001F600").getLastCharacter(), 0x1F600);
    EXPECT_EQ (empty.getLastCharacter(), 0);

    EXPECT_TRUE (empty.containsOnly (""));
    EXPECT_FALSE (ostrel::String ("a").containsOnly (""));
    EXPECT_TRUE (ostrel::String ("abba").containsOnly ("ab"));
    EXPECT_FALSE (empty.containsAnyOf ("abc"));
    EXPECT_TRUE (ostrel::String ("xyb").containsAnyOf ("abc"));

    EXPECT_FALSE (ostrel::String ("\t\n").containsNonWhitespaceChars());
    EXPECT_TRUE (ostrel::String (L"\u00a0").containsNonWhitespaceChars());
    EXPECT_TRUE (ostrel::String ("  'x").isQuotedString());
    EXPECT_FALSE (ostrel::String ("x'").isQuotedString());
}

TEST (OstrelString, WildcardsMatchTheWholeText)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool ignoreCase, matches;
    };
    // A star stands for zero or more characters and a question mark for exactly one, counted in
    // characters, so ? matches the two-byte accented letter. For "*abd" against "abcabd" the star
    // must give up its first try at "abc" and take in three characters. "a*?*b" needs at least one
    // character between a and b.
    const Case cases[] = {
        { "", "", false, true },      { "a", "", false, false },     { "", "*", false, true },      { "anything", "*", false, true },
        { "", "?", false, false },    { "a", "a*", false, true },    { "a", "a**", false, true },   { "ba", "*a", false, true },
        { "abx", "a?x", false, true }, { "ax", "a?x", false, false }, { "abz", "A*Z", true, true },  { "abz", "A*Z", false, false },
        { "abcabd", "*abd", false, true }, { "abcabc", "a*c*c", false, true }, { "abc", "a*c*c", false, false },
        { "x.wav", "*.WAV", true, true }, { "\xC3\xA9t\xC3\xA9", "?t?", false, true }, { "ab", "a*?*b", false, false },
        { "abb", "a*?*b", false, true }, { "abc", "abc*", false, true }, { "abc", "*bc*", false, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::String (ostrel::CharPointer_UTF8 (c.text)).matchesWildcard (c.pattern, c.ignoreCase), c.matches)
            << c.text << " ~ " << c.pattern;

    // Many stars against a long text that almost matches: a backtracking matcher takes time
    // exponential in the stars; this one answers at once.
    const ostrel::String text (ostrel::String::repeatedString ("a", 4000));
    // Forty letters a can be picked from 4000 in a vast number of ways, and all fail at the final
    // b.
    EXPECT_FALSE (text.matchesWildcard (ostrel::String::repeatedString ("*a", 40) + "b", false));
    EXPECT_TRUE (text.matchesWildcard (ostrel::String::repeatedString ("*a", 40) + "*", false));
}

//==============================================================================================
// Numeric values and hexadecimal text

TEST (OstrelString, ReadsNumbersAndWritesHex)
{
    EXPECT_EQ (ostrel::String ("  -42xyz").getIntValue(), -42);
    EXPECT_EQ (ostrel::String ("abc").getIntValue(), 0);
    EXPECT_EQ (ostrel::String ("-9223372036854775807").getLargeIntValue(), -9223372036854775807LL);
    EXPECT_DOUBLE_EQ (ostrel::String ("  -12.5e2").getDoubleValue(), -1250.0);
    EXPECT_FLOAT_EQ (ostrel::String ("0.1").getFloatValue(), 0.1f);

    for (const auto& [text, value] : { std::pair<const char*, int> { "track12", 12 }, { "take-3", -3 }, { "12ab", 0 }, { "", 0 }, { "99", 99 } })
        EXPECT_EQ (ostrel::String (text).getTrailingIntValue(), value) << text;

    // Characters that are not hex digits are skipped: the x here and the space in the next case.
    EXPECT_EQ (ostrel::String ("0x1F").getHexValue32(), 31u);
    EXPECT_EQ (ostrel::String ("ff ff").getHexValue32(), 65535u);
    // Each digit shifts the value by four bits, so with nine digits the first one drops out of 32
    // bits; the 64-bit case keeps the last 16 of 18.
    EXPECT_EQ (ostrel::String ("123456789").getHexValue32(), 0x23456789u);
    EXPECT_EQ (ostrel::String ("fedcba9876543210ff").getHexValue64(), 0xdcba9876543210ffull);

    EXPECT_EQ (ostrel::String::toHexString (255), "ff");
    // For -1 the number of digits follows the type of the argument: eight for an int, four for a
    // short, sixteen for a long long.
    EXPECT_EQ (ostrel::String::toHexString (-1), "ffffffff");
    EXPECT_EQ (ostrel::String::toHexString (static_cast<short> (-1)), "ffff");
    EXPECT_EQ (ostrel::String::toHexString (0), "0");
    EXPECT_EQ (ostrel::String::toHexString (-1LL), "ffffffffffffffff");

    const unsigned char bytes[] = { 1, 171, 255 };
    EXPECT_EQ (ostrel::String::toHexString (bytes, 3, 0), "01abff");
    // The last argument is the number of bytes per group, 0 meaning no spaces. A space goes
    // between groups, not after the last, and each byte keeps its two digits.
    EXPECT_EQ (ostrel::String::toHexString (bytes, 3, 1), "01 ab ff");
    EXPECT_EQ (ostrel::String::toHexString (bytes, 3, 2), "01ab ff");
    EXPECT_TRUE (ostrel::String::toHexString (bytes, 0, 1).isEmpty());

    // Hex text of every 32-bit pattern class reads back.
    for (uint32_t v : { 0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu })
        EXPECT_EQ (ostrel::String::toHexString (static_cast<int> (v)).getHexValue32(), v);
}
