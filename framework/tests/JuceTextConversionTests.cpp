// JUCE's own conversions of outside bytes: every way from UTF-8 into a juce::String measures and
// copies alike, with each byte that starts no well-formed sequence replaced by U+FFFD, and reads
// nothing past the bytes it was given; a path the system hands over with such a byte (the working
// folder, a folder entry) becomes a name holding U+FFFD. JSON and decimal numbers that do not fit
// are refused or bounded, never wrapped round. The inputs sit at the very end of their own heap
// blocks, so an AddressSanitizer build reports any read past them.
#include "Utf8Text.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string fffd = "\xEF\xBF\xBD";

struct Case
{
    const char* what;
    std::string bytes;      ///< no zero byte
    std::string expected;   ///< the string's UTF-8 bytes
};

const Case cases[] = {
    { "plain", "Clean Lead", "Clean Lead" },
    { "valid of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8" },
    { "lone continuation", "a\x80" "b", "a" + fffd + "b" },
    { "many lone continuations", std::string (40, '\x80'), [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xEF\xBF\xBD"; return s; }() },
    { "continuation first", "\xBF" "z", fffd + "z" },
    { "truncated two-byte mid-text", "a\xC3" "b", "a" + fffd + "b" },
    { "truncated three-byte mid-text", "a\xE2\x82" "b", "a" + fffd + fffd + "b" },
    { "overlong slash", "\xC0\xAF", fffd + fffd },
    { "overlong zero", "x\xC0\x80y", "x" + fffd + fffd + "y" },
    { "overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd },
    { "overlong four bytes", "\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd },
    { "high surrogate", "\xED\xA0\x80", fffd + fffd + fffd },
    { "low surrogate", "\xED\xBF\xBF", fffd + fffd + fffd },
    { "just below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF" },
    { "above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },
    { "F5 to FF leads", "\xF5\xF8\xFC\xFE\xFF", fffd + fffd + fffd + fffd + fffd },
    { "highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },
    { "two-byte cut at the end", "ab\xC3", "ab" + fffd },
    { "three-byte cut at the end", "a\xE2\x82", "a" + fffd + fffd },
    { "four-byte cut at the end", "a\xF0\x9F\x8E", "a" + fffd + fffd + fffd },
    { "lead at the end", "\xF0", fffd },
    { "folder name with 0x80", "/tmp/Preset\x80s", "/tmp/Preset" + fffd + "s" },
};

/** The bytes at the end of a heap block of their own: with the terminator, or without one. */
std::unique_ptr<char[]> atEndOfBlock (const std::string& bytes, bool terminated)
{
    auto block = std::make_unique<char[]> (bytes.size() + (terminated ? 1 : 0));
    std::copy (bytes.begin(), bytes.end(), block.get());
    if (terminated)
        block[bytes.size()] = 0;
    return block;
}

/** What a well-formed string must satisfy whatever its bytes: the same text, a byte count that
    matches the bytes held, and as many characters as its decoding gives. */
void expectWellFormed (const juce::String& s, const std::string& expected, const std::string& what)
{
    const auto bytes = s.toStdString();
    EXPECT_EQ (bytes, expected) << what;
    EXPECT_TRUE (Utf8Text::isValid (bytes.data(), bytes.size())) << what;
    EXPECT_EQ (s.getNumBytesAsUTF8(), bytes.size()) << what;
    EXPECT_EQ ((size_t) s.length(), juce::CharPointer_UTF8 (bytes.c_str()).length()) << what;
    EXPECT_EQ (juce::String (s.toUTF32()), s) << what;
}
} // namespace

TEST (JuceTextConversion, EveryWayFromUtf8IntoAStringReplacesMalformedBytesAndStaysInBounds)
{
    for (const auto& c : cases)
    {
        ASSERT_EQ (c.bytes.find ('\0'), std::string::npos) << c.what;
        EXPECT_EQ (Utf8Text::withReplacements (c.bytes.data(), c.bytes.data() + c.bytes.size()), c.expected)
            << c.what << ": the same replacements as the project's own reader";

        const auto terminated = atEndOfBlock (c.bytes, true);
        const auto bare = atEndOfBlock (c.bytes, false);
        const auto* begin = bare.get();
        const auto* end = begin + c.bytes.size();
        const std::string what = c.what;

        expectWellFormed (juce::String (juce::CharPointer_UTF8 (terminated.get())), c.expected, what + " (terminated)");
        expectWellFormed (juce::String::fromUTF8 (terminated.get()), c.expected, what + " (fromUTF8)");
        expectWellFormed (juce::String::fromUTF8 (begin, (int) c.bytes.size()), c.expected, what + " (fromUTF8 with a size)");
        expectWellFormed (juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end)), c.expected, what + " (range)");
        expectWellFormed (juce::String (juce::CharPointer_UTF8 (terminated.get()), 1000), c.expected, what + " (at most 1000 characters)");
        expectWellFormed (juce::String (c.bytes), c.expected, what + " (std::string)");
        expectWellFormed (juce::String (juce::StringRef (juce::CharPointer_UTF8 (terminated.get()))), c.expected, what + " (StringRef)");

        juce::String appended ("x");
        appended += terminated.get();
        expectWellFormed (appended, "x" + c.expected, what + " (appended)");

        juce::MemoryOutputStream out;
        out << juce::StringRef (juce::CharPointer_UTF8 (terminated.get()));
        EXPECT_EQ (out.toString().toStdString(), c.expected) << what << " (written to a stream)";
    }
}

TEST (JuceTextConversion, CharactersWithoutAUtf8FormAreWrittenAsTheReplacementCharacter)
{
    const juce::juce_wchar chars[] = { 'a', 0xD800, 0xDFFF, 0x110000, 0x7FFFFFFF, 0x10FFFF, 0 };
    const auto s = juce::String (juce::CharPointer_UTF32 (chars));
    expectWellFormed (s, "a" + fffd + fffd + fffd + fffd + "\xF4\x8F\xBF\xBF", "UTF-32 source");
    expectWellFormed (juce::String::charToString (0xDC00), fffd, "a lone surrogate");
    juce::MemoryOutputStream out;
    out.appendUTF8Char (0x200000);
    EXPECT_EQ (out.toString().toStdString(), fffd);
}

TEST (JuceTextConversion, AFolderAndAFileNameWithAStrayByteBecomeNamesWithTheReplacementCharacter)
{
    juce::TemporaryFile place ("gorvanth-utf8-names");
    const auto root = place.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto rootBytes = root.getFullPathName().toStdString();
    const std::string folder = rootBytes + "/in \x80 folder", file = rootBytes + "/preset \xC0\xAF\xFF.gvnpreset";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
    auto* created = std::fopen (file.c_str(), "w");
    ASSERT_NE (created, nullptr);
    std::fclose (created);

    char previous[4096];
    ASSERT_NE (::getcwd (previous, sizeof (previous)), nullptr);
    ASSERT_EQ (::chdir (folder.c_str()), 0);
    const auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    ASSERT_EQ (::chdir (previous), 0);
    expectWellFormed (cwd, rootBytes + "/in " + fffd + " folder", "the working folder");

    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|").toStdString(), "in " + fffd + " folder|preset " + fffd + fffd + fffd + ".gvnpreset");
    for (const auto& name : names)
        expectWellFormed (name, name.toStdString(), "a listed name");

    // The names with U+FFFD name nothing on disk: the entries are removed by their bytes.
    EXPECT_EQ (std::remove (file.c_str()), 0);
    EXPECT_EQ (::rmdir (folder.c_str()), 0);
}

TEST (JuceJson, AWholeNumberThatDoesNotFitIsRefusedNotWrappedRound)
{
    struct Row { const char* json; bool parses; juce::int64 value; };
    const Row rows[] {
        { "[9223372036854775807]", true, std::numeric_limits<juce::int64>::max() },
        { "[-9223372036854775808]", true, std::numeric_limits<juce::int64>::min() },
        { "[2147483647]", true, 2147483647 },
        { "[-2147483648]", true, -2147483648LL },
        { "[0]", true, 0 },
        { "[9223372036854775808]", false, 0 },
        { "[-9223372036854775809]", false, 0 },
        { "[18446744073709551617]", false, 0 },                 // wrapped round to 1
        { "[18446744073709551625]", false, 0 },                 // wrapped round to 9
        { "[99999999999999999999999999999999999999]", false, 0 },
        { "[00000000000000000000000000000000000001]", true, 1 }, // leading zeros add nothing
        { "[-x1234]", false, 0 },                               // a minus sign not followed by a digit
        { "[-.5]", false, 0 },
    };
    for (const auto& row : rows)
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (row.json, parsed);
        EXPECT_EQ (result.wasOk(), row.parses) << row.json;
        if (row.parses && result.wasOk())
        {
            EXPECT_EQ ((juce::int64) parsed[0], row.value) << row.json;
        }
        else if (result.failed() && juce::String (row.json).containsChar ('x') == false && ! juce::String (row.json).contains ("."))
        {
            EXPECT_TRUE (result.getErrorMessage().contains ("Number out of range")) << row.json << ": " << result.getErrorMessage();
        }
    }

    // A fraction or an exponent is read as a double, however many digits come first.
    juce::var big;
    ASSERT_TRUE (juce::JSON::parse ("[123456789012345678901234567890.5]", big).wasOk());
    EXPECT_DOUBLE_EQ ((double) big[0], 1.234567890123456789e29);
}

TEST (JuceJson, AnExponentOfAnyLengthGivesInfinityOrZero)
{
    const std::pair<const char*, double> rows[] {
        { "1e99999999999", std::numeric_limits<double>::infinity() },
        { "-1e99999999999999999999", -std::numeric_limits<double>::infinity() },
        { "1e-99999999999", 0.0 },
        { "2.5e3", 2500.0 },
        { "1e308", 1e308 },
    };
    for (const auto& [text, expected] : rows)
    {
        EXPECT_EQ (juce::String (text).getDoubleValue(), expected) << text;
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (juce::String ("[") + text + "]", parsed).wasOk()) << text;
        EXPECT_EQ ((double) parsed[0], expected) << text;
    }
}
