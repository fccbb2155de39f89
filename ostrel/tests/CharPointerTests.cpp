/*
 * Checks the text layer from single characters up to whole strings. Byte sequences, well formed or
 * not, go through the UTF-8 pointer, which is compared on decoded values, bytes consumed, length
 * and validity; code points then travel through String into UTF-16 and UTF-32 and back. The
 * remaining tests cover hex digits, scaling by powers of ten and reading doubles from text. Many
 * cases sit in tables that pair an input with its expected result, and the random inputs come from
 * generators with fixed seeds.
 */
#include <ostrel/CharPointer.h>
#include <ostrel/String.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using ostrel::CharPointer_UTF8;
using ostrel::CharacterFunctions;

namespace
{
struct Decoded
{
    std::vector<wchar_t> characters;
    std::vector<int> advances;
};

// Reads a whole buffer with getAndAdvance; the buffer is exactly the bytes plus a terminator
// on the heap, so any read past it shows up under the address sanitizer.
Decoded decodeAll (const std::string& bytes)
{
    std::vector<char> buffer (bytes.begin(), bytes.end());
    buffer.push_back (0);
    Decoded d;
    CharPointer_UTF8 p (buffer.data());
    // The end is judged by isEmpty, not by the decoded value: a lone F0 and the pair C0 80 both
    // decode to 0 without being the terminator, so a test for 0 would stop too early.
    while (! p.isEmpty())
    {
        const char* before = p.getAddress();
        EXPECT_EQ (*p, p[0]);
        d.characters.push_back (p.getAndAdvance());
        d.advances.push_back (static_cast<int> (p.getAddress() - before));
    }
    return d;
}
} // namespace

TEST (CharPointerUTF8, DecodesWellFormedAndMalformedSequences)
{
    struct Case
    {
        std::string bytes;
        std::vector<wchar_t> characters;
        std::vector<int> advances;
    };
    // Payload bits are joined six at a time for as many continuation bytes as are there. E2 82 AC
    // gives 2 << 12 | 2 << 6 | 0x2C = 0x20AC; F4 90 has one continuation byte, so 4 << 6 | 0x10 =
    // 0x110.
    const Case cases[] = {
        { "\xE2\x82\xAC", { 0x20AC }, { 3 } },
        { "\xF0\x9F\x98\x80", { 0x1F600 }, { 4 } },
        { "\xC3\x41", { 0x03, 'A' }, { 1, 1 } },          // lead byte without its continuation
        { "\xA9", { 0x29 }, { 1 } },                      // stray continuation byte
        { "\xC3\xA9\xA9", { 0xE9, 0x29 }, { 2, 1 } },
        { "\xF0", { 0x00 }, { 1 } },                      // lead byte claiming three bytes at the end
        { "\xF4\x90", { 0x110 }, { 2 } },                  // cut short by the terminator
        { "\xE2\x82", { 0x82 }, { 2 } },
        { "\xFF\x80\x80\x80", { 0x3C0000 }, { 4 } },       // no range check on decoding
        { "\xC0\x80", { 0 }, { 2 } },                     // overlong zero decodes as 0 but is not the end
        { "\xED\xA0\x80", { 0xD800 }, { 3 } },            // a surrogate passes
    };
    for (const auto& c : cases)
    {
        const Decoded d = decodeAll (c.bytes);
        EXPECT_EQ (d.characters, c.characters) << testing::PrintToString (c.bytes);
        EXPECT_EQ (d.advances, c.advances) << testing::PrintToString (c.bytes);
    }

    // length and getAndAdvance disagree on malformed text: C3 A9 A9 decodes as two characters in
    // the table above but counts as one.
    EXPECT_EQ (CharPointer_UTF8 ("\xC3\xA9\xA9").length(), 1u); // counting skips every continuation byte
    EXPECT_EQ (CharPointer_UTF8 ("\xA9").length(), 1u);
    // The literal is split before b because a hex escape takes as many hex digits as follow, and b
    // is one.
    EXPECT_EQ (CharPointer_UTF8 ("a\xE2\x82\xAC" "b").length(), 3u);
}

TEST (CharPointerUTF8, ValidatesTheAcceptedForms)
{
    struct Case
    {
        const char* bytes;
        // The most bytes that may be examined; with zero or less even FF FF passes. C3 A9 with a
        // limit of 1 fails since the limit cuts the sequence. F4 8F BF BF is 0x10FFFF, the last
        // code point, while F4 90 80 80 would be 0x110000.
        int limit;
        bool valid;
    };
    const Case cases[] = {
        { "", 10, true },
        { "\xFF\xFF", 0, true },
        { "\xFF\xFF", -3, true },
        { "\xA9", 10, true },
        { "\xC3\xA9", 10, true },
        { "\xC3\xA9", 1, false },
        { "\xC3\x41", 10, false },
        { "\xFC\x80\x80\x80\x80\x80", 10, false },
        { "\xF4\x8F\xBF\xBF", 10, true },
        { "\xF4\x90\x80\x80", 10, false },
        { "\xF5\x80\x80\x80", 10, false },
        { "\xF0\x9F\x98\x80", 3, false },
        { "\xE2\x82", 10, false },
        { "\xC0\x80", 10, true }, // overlong forms pass
    };
    for (const auto& c : cases)
        EXPECT_EQ (CharPointer_UTF8::isValidString (c.bytes, c.limit), c.valid) << testing::PrintToString (std::string (c.bytes)) << " " << c.limit;
}

TEST (CharPointerUTF8, EncodesAndRoundTripsEveryCodePointClass)
{
    struct Case
    {
        wchar_t code;
        size_t bytes;
    };
    for (const auto& c : { Case { 0x7F, 1 }, Case { 0x80, 2 }, Case { 0x7FF, 2 }, Case { 0x800, 3 }, Case { 0xFFFF, 3 },
                           Case { 0x10000, 4 }, Case { 0x10FFFF, 4 }, Case { -1, 4 } })
        EXPECT_EQ (CharPointer_UTF8::getBytesRequiredFor (c.code), c.bytes) << static_cast<int> (c.code);

    char buffer[8] = {};
    CharPointer_UTF8 w (buffer);
    // write moves the pointer past what it stored. 0x1F600 splits into 0, 0x1F, 0x18 and 0, which
    // with their marker bits become F0 9F 98 80.
    w.write (0x1F600);
    EXPECT_EQ (w.getAddress() - buffer, 4);
    EXPECT_EQ (std::string (buffer, 4), "\xF0\x9F\x98\x80");

    // Every class, including both edges of each length and the surrogate range, survives
    // UTF-32 -> UTF-8 -> UTF-16 -> UTF-32, and the UTF-8 bytes match the standard encoding.
    std::vector<wchar_t> codes;
    for (wchar_t c = 1; c < 0x3000; ++c)
        codes.push_back (c);
    for (wchar_t c : { 0xD7FF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF })
        codes.push_back (c);
    std::mt19937 rng (1);
    for (int i = 0; i < 5000; ++i)
    {
        const auto c = static_cast<wchar_t> (std::uniform_int_distribution<int> (0x3000, 0x10FFFF) (rng));
        // Surrogates are left out because a high one that happened to be followed by a low one
        // would merge into a single character on the way through UTF-16, and the texts would no
        // longer match.
        if (c < 0xD800 || c > 0xDFFF)
            codes.push_back (c);
    }
    codes.push_back (0);

    const ostrel::String text (codes.data());
    EXPECT_EQ (static_cast<size_t> (text.length()), codes.size() - 1);
    EXPECT_TRUE (CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getByteOffsetOfEnd())));

    const ostrel::String viaUtf16 (text.toUTF16());
    EXPECT_EQ (viaUtf16, text);
    EXPECT_EQ (ostrel::String (text.toUTF32()), text);
    EXPECT_EQ (text, codes.data());

    std::u32string expected32;
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        expected32 += static_cast<char32_t> (codes[i]);
    std::u16string expected16;
    for (char32_t c : expected32)
    {
        // 0x1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give 0xD83D and the lower ten,
        // 0x200, give 0xDE00. The low half needs no subtraction since the low ten bits of 0x10000
        // are zero.
        if (c >= 0x10000)
        {
            expected16 += static_cast<char16_t> (0xD800 + ((c - 0x10000) >> 10));
            expected16 += static_cast<char16_t> (0xDC00 + (c & 0x3FF));
        }
        else
            expected16 += static_cast<char16_t> (c);
    }
    EXPECT_EQ (std::u16string (text.toUTF16().getAddress()), expected16);

    // Unpaired surrogates stay single units; a proper pair is one character.
    const char16_t lone[] = { 0xD83D, 0x0041, 0xDE00, 0xD83D, 0xE000, 0xD83D, 0xDE00, 0 };
    const ostrel::String fromLone { ostrel::CharPointer_UTF16 (lone) };
    EXPECT_EQ (fromLone.length(), 6);
    EXPECT_EQ (fromLone[4], 0xE000);
    EXPECT_EQ (fromLone[5], 0x1F600);
}

TEST (CharacterFunctions, HexDigitsAndPowersOfTen)
{
    for (wchar_t c : { L'g', L'G', L' ', static_cast<wchar_t> (-1), static_cast<wchar_t> (0x660) })
        EXPECT_EQ (CharacterFunctions::getHexDigitValue (c), -1) << static_cast<int> (c);
    EXPECT_EQ (CharacterFunctions::getHexDigitValue ('f'), 15);
    EXPECT_EQ (CharacterFunctions::getHexDigitValue ('F'), 15);
    EXPECT_EQ (CharacterFunctions::getHexDigitValue ('7'), 7);

    EXPECT_EQ (CharacterFunctions::mulexp10 (1.5, 0), 1.5);
    EXPECT_FALSE (std::signbit (CharacterFunctions::mulexp10 (-0.0, 3)));
    EXPECT_EQ (CharacterFunctions::mulexp10 (2.0, 3), 2000.0);
    EXPECT_EQ (CharacterFunctions::mulexp10 (2.0, -1), 0.2);
    EXPECT_TRUE (std::isinf (CharacterFunctions::mulexp10 (1.0, 400)));
    EXPECT_EQ (CharacterFunctions::mulexp10 (1.0, -400), 0.0);
}

TEST (CharacterFunctions, ParsesDecimalText)
{
    struct Case
    {
        const char* text;
        double value;
        // Bytes the pointer moved. Leading blanks count, so "  -12.5e2" uses 9; in "1e" the e is
        // consumed although no digits follow it, while "0x10" stops after the 0 with the value 0.
        int used;
    };
    const Case cases[] = {
        { "  -12.5e2", -1250.0, 9 }, { ".5", 0.5, 2 },   { "5.", 5.0, 2 },     { "1e", 1.0, 2 },       { "e5", 0.0, 0 },
        { "0x10", 0.0, 1 },          { "in", 0.0, 0 },   { "+3", 3.0, 2 },     { "1e-3x", 0.001, 4 },  { "00001.5", 1.5, 7 },
        { "0.000123", 0.000123, 8 }, { "1.2.3", 1.2, 3 }, { "7E+2", 700.0, 4 }, { "123456789012345678", 123456789012345680.0, 18 },
    };
    for (const auto& c : cases)
    {
        CharPointer_UTF8 p (c.text);
        EXPECT_DOUBLE_EQ (CharacterFunctions::parseDouble (p), c.value) << c.text;
        EXPECT_EQ (p.getAddress() - c.text, c.used) << c.text;
    }

    CharPointer_UTF8 minusInf ("-inf"), inf ("INFINITY"), nan ("-nan");
    EXPECT_EQ (CharacterFunctions::parseDouble (minusInf), -INFINITY);
    EXPECT_EQ (CharacterFunctions::parseDouble (inf), INFINITY);
    const double parsedNan = CharacterFunctions::parseDouble (nan);
    EXPECT_TRUE (std::isnan (parsedNan));
    EXPECT_FALSE (std::signbit (parsedNan));

    // Random values printed with 17 significant digits read back within a few parts in 10^15 of
    // the C library's reading.
    std::mt19937_64 rng (3);
    for (int i = 0; i < 2000; ++i)
    {
        const double v = std::ldexp (std::uniform_real_distribution<double> (-1.0, 1.0) (rng), std::uniform_int_distribution<int> (-300, 300) (rng));
        char text[64];
        std::snprintf (text, sizeof (text), "%.17g", v);
        CharPointer_UTF8 p (text);
        const double parsed = CharacterFunctions::parseDouble (p);
        // The margin scales with the value: 4e-15 is about 18 times the double epsilon of 2.2e-16,
        // since parseDouble is not required to round exactly as strtod does.
        EXPECT_NEAR (parsed, std::strtod (text, nullptr), std::abs (v) * 4e-15) << text;
    }
}
