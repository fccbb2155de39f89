// Bytes from outside become text only when they are strict UTF-8 without zero bytes.

#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Case
{
    const char* what;
    // Rows with a zero byte pass an explicit length, because a conversion from a literal would
    // stop at the zero.
    std::string bytes;
    bool valid;
};

// The rows sit on the edges of the encoding. The lowest characters of each length are U+0001,
// U+0080, U+0800 and U+10000, the highest U+007F, U+07FF, U+FFFF and U+10FFFF. "\xED\x9F\xBF" is
// U+D7FF and "\xEE\x80\x80" U+E000, the neighbours of the surrogates. Literals such as "\x80" "b"
// are split because b is a hex digit and would be taken into the escape.
const Case cases[] = {
    { "empty", "", true },
    { "ascii", "Clean Lead 1", true },
    { "two-byte", "caf\xC3\xA9", true },
    { "three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", true },
    { "four-byte", "\xF0\x9F\x8E\xB8", true },
    { "lowest of each length", std::string ("\x01\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10), true },
    { "highest of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true },
    { "just below the surrogates", "\xED\x9F\xBF", true },
    { "just above the surrogates", "\xEE\x80\x80", true },
    { "bidi override (valid UTF-8)", "a\xE2\x80\xAE" "b", true },

    { "the server reply that overflowed", "\x6E\x80\x80\x22\x6E\x6E\x6E\x5F\x80\x22\x6E", false },
    { "lone continuation", "a\x80" "b", false },
    { "continuation first", "\xBF", false },
    { "overlong slash (2 bytes)", "\xC0\xAF", false },
    { "overlong C1", "\xC1\xBF", false },
    { "overlong 3 bytes", "\xE0\x80\xAF", false },
    { "overlong 4 bytes", "\xF0\x80\x80\xAF", false },
    { "overlong zero", "\xC0\x80", false },
    { "truncated 2-byte", "ab\xC3", false },
    { "truncated 3-byte", "a\xE6\x97", false },
    { "truncated 4-byte", "a\xF0\x9F\x8E", false },
    { "truncated 4-byte mid-text", "a\xF0\x9F\x8E" "b", false },
    { "high surrogate", "a\xED\xA0\x80", false },
    { "low surrogate", "a\xED\xBF\xBF", false },
    { "above U+10FFFF", "a\xF4\x90\x80\x80", false },
    { "F5 lead", "\xF5\x80\x80\x80", false },
    { "FE and FF", "\xFE\xFF", false },
    { "byte-order mark of UTF-16", "\xFF\xFE{", false },
    { "zero byte inside", std::string ("ab\0cd", 5), false },
    { "zero byte at the end", std::string ("abc\0", 4), false },
    { "zero byte alone", std::string ("\0", 1), false },
};
} // namespace

TEST (Utf8Text, ATableOfValidAndInvalidByteStrings)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        const auto text = Utf8Text::toString (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text.has_value(), c.valid) << c.what;
        if (text)
        {
            EXPECT_EQ (text->toStdString(), c.bytes) << c.what << ": the text holds exactly the bytes";
        }
        // The overload without a length stops at the first zero byte, so rows containing one are
        // left out: "ab\0cd" would be judged as "ab".
        if (c.bytes.find ('\0') == std::string::npos)
        {
            EXPECT_EQ (Utf8Text::isValid (c.bytes.c_str()), c.valid) << c.what;
        }
    }
}

TEST (Utf8Text, ReplacementsKeepValidSequencesAndMarkEveryOtherByte)
{
    // The length 11 carries the text past its zero byte. The bytes 80, C0, AF and 00 give four
    // replacements before the "z", and the cut-off F0 9F gives two after it.
    const std::string bytes ("ok\xC3\xA9\x80\xC0\xAF\0z\xF0\x9F", 11);
    EXPECT_EQ (Utf8Text::withReplacements (bytes.data(), bytes.data() + bytes.size()),
               "ok\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD");
    for (const auto& c : cases)
    {
        const auto replaced = Utf8Text::withReplacements (c.bytes.data(), c.bytes.data() + c.bytes.size());
        // Whatever goes in, the result must pass the strict check, and valid input must come back
        // unchanged.
        EXPECT_TRUE (Utf8Text::isValid (replaced.data(), replaced.size())) << c.what;
        if (c.valid)
        {
            EXPECT_EQ (replaced, c.bytes) << c.what;
        }
    }
    // A null pointer gives no text at all, unlike the empty string in the table, which gives a
    // text of length zero.
    EXPECT_FALSE (Utf8Text::toString (nullptr).has_value());
}
