// The readers of outside input: whole files read only when they are regular files within a cap,
// strict number texts, and XML checked before JUCE's reader sees it.

#include "BoundedFileRead.h"
#include "NumberText.h"
#include "PlainXml.h"
#include "TSVSerializer.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using gvn::test::TempDir;
namespace fs = std::filesystem;

juce::File fileAt (const fs::path& path)
{
    // The path bytes go through fromUTF8 because juce::String's plain char* constructor expects
    // ASCII, and a temp folder may have a name outside it.
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** Runs the read on another thread; a read that blocks fails the test instead of hanging it. */
BoundedFileRead::Outcome readWithin (const fs::path& path, size_t cap, std::chrono::seconds limit = std::chrono::seconds (10))
{
    // The async policy is required: a deferred task would never report ready to wait_for and would
    // count as blocked. The path and cap are captured by value, so the thread does not depend on
    // the caller's variables.
    auto pending = std::async (std::launch::async, [path, cap] { return BoundedFileRead::read (fileAt (path), cap); });
    if (pending.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << path << " blocked the read";
        // A future from std::async waits for its thread when it is destroyed, so returning or
        // throwing here would hang after all. _Exit runs no destructors and ends the process with
        // status 1, which also means that no later test of this process runs.
        std::_Exit (1);   // the blocked thread cannot be joined
    }
    return pending.get();
}
} // namespace

TEST (BoundedFileRead, ReadsRegularFilesUpToTheCap)
{
    TempDir dir;
    // 100 and 101 bytes lie on both sides of the cap of 100 used below: the cap itself is still
    // allowed, and one byte more is refused.
    const auto exact = dir.write ("exact", std::string (100, 'x'));
    const auto over = dir.write ("over", std::string (101, 'x'));
    const auto empty = dir.write ("empty", "");
    fs::create_symlink (exact, dir.path() / "link");

    auto r = readWithin (exact, 100);
    EXPECT_TRUE (r.ok()) << r.message;
    EXPECT_EQ (r.bytes, std::string (100, 'x'));
    EXPECT_TRUE (readWithin (dir.path() / "link", 100).ok()) << "a link to a regular file is followed";
    r = readWithin (empty, 100);
    EXPECT_TRUE (r.ok());
    EXPECT_TRUE (r.bytes.empty());

    r = readWithin (over, 100);
    EXPECT_EQ (r.problem, BoundedFileRead::Problem::tooLarge);
    // An oversized file gives no bytes at all, not its first 100, so a caller cannot mistake a cut
    // file for a whole one.
    EXPECT_TRUE (r.bytes.empty());
    EXPECT_TRUE (r.message.contains (over) && r.message.contains ("larger than 100 bytes")) << r.message;
}

TEST (BoundedFileRead, RefusesWhatIsNotARegularFileWithoutBlockingOrReadingWithoutEnd)
{
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    // Nothing ever opens this FIFO for writing. A plain blocking open for reading would wait for a
    // writer for ever, so the reader has to find out the file type without such an open.
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    // /dev/zero never reports an end of file, so a reader that looks for the end before it checks
    // type or size would not come back.
    fs::create_symlink ("/dev/zero", dir.path() / "zero");
    fs::create_symlink (fifo, dir.path() / "fifo-link");
    fs::create_directory (dir.path() / "folder");

    struct Case { const char* what; fs::path path; BoundedFileRead::Problem problem; const char* message; };
    const Case cases[] = {
        { "FIFO without a writer", fifo, BoundedFileRead::Problem::notRegular, "is not a regular file" },
        { "link to a FIFO", dir.path() / "fifo-link", BoundedFileRead::Problem::notRegular, "is not a regular file" },
        { "link to /dev/zero", dir.path() / "zero", BoundedFileRead::Problem::notRegular, "is not a regular file" },
        { "/dev/zero", "/dev/zero", BoundedFileRead::Problem::notRegular, "is not a regular file" },
        { "folder", dir.path() / "folder", BoundedFileRead::Problem::notRegular, "is not a regular file" },
        { "missing", dir.path() / "missing", BoundedFileRead::Problem::missing, "does not exist" },
        { "dangling link", dir.path() / "missing-link", BoundedFileRead::Problem::missing, "does not exist" },
    };
    // The table above holds only path values, so the link can be made after it, but it must exist
    // before the loop. Its target is never created; without the link this case would merely repeat
    // the one called missing.
    fs::create_symlink (dir.path() / "nothing", dir.path() / "missing-link");
    for (const auto& c : cases)
    {
        const auto r = readWithin (c.path, 1024);
        EXPECT_EQ (r.problem, c.problem) << c.what;
        EXPECT_TRUE (r.bytes.empty()) << c.what;
        // The message must name the path that was asked for. For a link that is the link's own
        // path, not that of its target, so the user can find the entry that was refused.
        EXPECT_TRUE (r.message.contains (c.message) && r.message.contains (c.path.string())) << c.what << ": " << r.message;
    }
}

TEST (BoundedFileRead, TextMustBeUtf8)
{
    TempDir dir;
    juce::String text, why;
    // The cap counts bytes, not characters: this text has three characters in five bytes, well
    // under 64.
    EXPECT_TRUE (BoundedFileRead::readText (fileAt (dir.write ("ok", "\xC3\xA9t\xC3\xA9")), 64, text, &why));
    EXPECT_EQ (text, juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9"));
    // JUCE's own check passes overlong forms; an XML name holding one lost a character on every
    // save and load of the device settings.
    const struct { const char* name; const char* bytes; } refused[] = {
        { "cut", "ab\xC3" },
        { "overlong", "audio\xC1\x9AviceRate" },
        { "overlong3", "a\xE0\x80\xAF" },
        { "surrogate", "a\xED\xA0\x80" },
        { "beyond", "a\xF4\x90\x80\x80" },
        { "stray", "a\x80" },
    };
    for (const auto& c : refused)
    {
        EXPECT_FALSE (BoundedFileRead::readText (fileAt (dir.write (c.name, c.bytes)), 64, text, &why)) << c.name;
        // The variable still holds the accepted text when the first refused file is read, so this
        // proves that a failed read clears the output instead of leaving the old text there.
        EXPECT_TRUE (text.isEmpty()) << c.name;
        EXPECT_TRUE (why.contains ("not UTF-8")) << c.name << ": " << why;
    }
}

TEST (NumberText, IntegersAreWholeDecimalTextsOfThe32BitRange)
{
    struct Case { const char* text; bool ok; int value; };
    // The limits are tested one step to each side. 4294967303 is 2^32 + 7, which would turn into 7
    // if a wider result were cut to 32 bits. The lowest value is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const Case cases[] = {
        { "0", true, 0 }, { "7", true, 7 }, { "-7", true, -7 }, { "+7", true, 7 }, { "007", true, 7 },
        { "2147483647", true, 2147483647 }, { "-2147483648", true, -2147483647 - 1 },
        { "1056964608", true, 1056964608 },
        { "2147483648", false, 0 }, { "-2147483649", false, 0 }, { "4294967303", false, 0 },
        { "99999999999999999999999", false, 0 },
        { "", false, 0 }, { "-", false, 0 }, { "+", false, 0 }, { " 7", false, 0 }, { "7 ", false, 0 },
        { "nan", false, 0 }, { "inf", false, 0 }, { "0.5", false, 0 }, { "1e9", false, 0 },
        { "0x3f800000", false, 0 }, { "1056964608abc", false, 0 }, { "--7", false, 0 }, { "7\n", false, 0 },
    };
    for (const auto& c : cases)
    {
        // No accepted case has the value 12345, so any write by a refused read shows up in the
        // check below.
        int v = 12345;
        EXPECT_EQ (NumberText::readInt32 (std::string_view (c.text), v), c.ok) << '"' << c.text << '"';
        if (c.ok)
        {
            EXPECT_EQ (v, c.value) << c.text;
        }
        else
        {
            EXPECT_EQ (v, 12345) << "a refused text leaves the value: " << c.text;
        }
    }
}

TEST (NumberText, DecimalNumbersWithShortExponentsOnly)
{
    struct Case { const char* text; bool ok; double value; };
    // The exponent is limited by its count of digits, not by its size: 1e0001 is refused although
    // it means 10, while 1e-999 is accepted and underflows to 0. The value of a refused case is
    // not compared.
    const Case cases[] = {
        { "0.5", true, 0.5 }, { "-0.25", true, -0.25 }, { "+1", true, 1.0 }, { ".5", true, 0.5 }, { "5.", true, 5.0 },
        { "48000", true, 48000.0 }, { "4.8e4", true, 48000.0 }, { "4.8E+4", true, 48000.0 }, { "1e-3", true, 0.001 },
        { "1e308", true, 1e308 }, { "1e-999", true, 0.0 },
        { ".61e99666666669", false, 0 }, { "1e1000", false, 0 }, { "1e0001", false, 0 },
        { "", false, 0 }, { ".", false, 0 }, { "e5", false, 0 }, { "1e", false, 0 }, { "1e+", false, 0 },
        { "nan", false, 0 }, { "inf", false, 0 }, { "0x10", false, 0 }, { "1.2.3", false, 0 }, { " 1", false, 0 },
        { "1 ", false, 0 }, { "0.7abc", false, 0 }, { "1,5", false, 0 },
    };
    for (const auto& c : cases)
    {
        double v = -1.0;
        EXPECT_EQ (NumberText::readDouble (c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (v, c.value) << c.text;
        }
    }
    double v = 0.0;
    EXPECT_TRUE (NumberText::readDouble ("1e999", v)) << "a large exponent of three digits is read";
    // 1e999 is past the largest double, so a true result does not promise a finite number; a
    // caller that needs one must test for it.
    EXPECT_TRUE (std::isinf (v));
    // All 65 characters are valid digits, so only the length can be the reason for this refusal.
    EXPECT_FALSE (NumberText::readDouble (juce::String::repeatedString ("1", 65), v)) << "longer than any number written";
}

TEST (PlainXml, RefusesWhatJuceCannotReadInOnePass)
{
    // The 100000 tags are opened and never closed, so the text is also unterminated. As the case
    // expects the depth message, the check must stop at the limit and not go on to the end, where
    // a reader that recurses per level could run out of stack.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "<a>";
        return s;
    }();
    struct Case { const char* what; std::string text; const char* reason; };
    const Case cases[] = {
        // JUCE's reader loops for ever on each of these three.
        { "instruction in a broken tag", "<DEVICESETUP><M!<?x?>W", "damaged tag" },
        { "instruction before text", "<a><?p?>text</a>", "processing instruction" },
        { "instruction after text", "<a>x<?p?>y</a>", "processing instruction" },
        { "instruction before the root", "<?p?><a/>", "text before the root" },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "text before the root" },
        { "declaration in an element", "<a><!ELEMENT b ANY></a>", "declaration inside" },
        { "unknown entity", "<a>&e;</a>", "unknown entity" },
        { "character 0", "<a>&#0;</a>", "out of range" },
        { "character beyond Unicode", "<a x=\"&#x110000;\"/>", "out of range" },
        { "surrogate", "<a>&#xD800;</a>", "out of range" },
        { "reference without end", "<a>&#65</a>", "damaged character reference" },
        { "repeated attribute", "<a x=\"1\" x=\"2\"/>", "repeated" },
        { "repeated attribute in another case", "<a x=\"1\" X=\"2\"/>", "repeated" },
        { "attributes not apart", "<a x=\"1\"y=\"2\"/>", "damaged tag" },
        { "unquoted value", "<a x=1/>", "without quotes" },
        { "no value", "<a x/>", "without a value" },
        { "< in a value", "<a x=\"<\"/>", "in attribute" },
        { "wrong end tag", "<a><b></a></b>", "does not close" },
        { "unterminated element", "<a><b/>", "unterminated element" },
        { "unterminated tag", "<a x=\"1\"", "unterminated" },
        { "unterminated comment", "<a><!-- x</a>", "unterminated comment" },
        { "unterminated CDATA", "<a><![CDATA[x</a>", "unterminated CDATA" },
        { "unterminated declaration", "<?xml version=\"1.0\" <a/>", "unterminated XML declaration" },
        { "stray <", "<a>1 < 2</a>", "stray" },
        { "two roots", "<a/><b/>", "after the root" },
        { "text after the root", "<a/>x", "after the root" },
        { "no root", "  ", "no root" },
        { "byte-order mark", "\xEF\xBB\xBF<a/>", "before the root" },
        { "nested too deep", deep, "nested deeper than 16" },
    };
    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_FALSE (PlainXml::check (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), 16, &why)) << c.what;
        // Many of these texts could be refused for more than one reason. Matching part of the
        // message ties each case to its own rule, so a rule that stops working is not hidden by
        // another one.
        EXPECT_TRUE (why.contains (c.reason)) << c.what << ": " << why;
        // parse must refuse the same texts by itself, so callers need not run check first.
        EXPECT_EQ (PlainXml::parse (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), 16), nullptr) << c.what;
    }
}

TEST (PlainXml, ReadsPlainDocuments)
{
    // This one text gathers what must stay allowed: a declaration, comments outside and inside the
    // root, both kinds of quotes, decimal and hexadecimal references, a > inside a value, a CDATA
    // section and a space in an end tag.
    const auto root = PlainXml::parse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
                                       "<LIB a='1 &amp; 2' b=\"&#65;&#x42;&lt;\">\n  <!-- <x> -->\n"
                                       "  <item name=\"x>y\"/><item name='z'>text &gt; more<![CDATA[<raw>]]></item >\n"
                                       "</LIB>\n<!-- end -->\n", 16);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("a"), "1 & 2");
    EXPECT_EQ (root->getStringAttribute ("b"), "AB<");
    // Only the two items count: neither the comment nor the white space between the tags may
    // become a child.
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "x>y");
    // The text with its decoded &gt; and the CDATA content are joined in document order, and the
    // markup inside the CDATA stays plain text.
    EXPECT_EQ (root->getChildElement (1)->getAllSubText(), "text > more<raw>");

    // A document at the depth limit is read; one level more is refused.
    juce::String atLimit, beyond;
    // The first pass wraps an empty string into one element and each later pass adds a level, so
    // 16 passes give a depth of exactly 16, and the extra wrap below gives 17.
    for (int i = 0; i < 16; ++i)
        atLimit = "<a>" + atLimit + "</a>";
    beyond = "<a>" + atLimit + "</a>";
    EXPECT_NE (PlainXml::parse (atLimit, 16), nullptr);
    EXPECT_EQ (PlainXml::parse (beyond, 16), nullptr);
}

TEST (TSVSerializerStrict, ReadIntTakesWholeDecimalIntegersOnly)
{
    TSVSerializer store;
    store.setString ("ok", "-12");
    store.setString ("hex", "0x10");
    store.setString ("junk", "12abc");
    store.setString ("wide", "4294967303");
    store.setString ("empty", "");
    int v = 99;
    EXPECT_TRUE (store.readInt ("ok", v));
    EXPECT_EQ (v, -12);
    // The key called missing was never set; an absent key and an unreadable value both give false,
    // so the result alone does not tell them apart.
    for (auto* key : { "hex", "junk", "wide", "empty", "missing" })
        EXPECT_FALSE (store.readInt (key, v)) << key;
    // The value is still the -12 of the successful read, so none of the five refusals wrote to it.
    EXPECT_EQ (v, -12);
}

TEST (TSVSerializerStrict, LoadRefusesFifosDevicesAndFilesBeyondTheCap)
{
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    fs::create_symlink ("/dev/zero", dir.path() / "zero");
    const auto big = dir.write ("big", "");
    // truncate sets the length to one byte past the cap without any content being written, so the
    // test need not produce that much data.
    ASSERT_EQ (::truncate (big.c_str(), (off_t) TSVSerializer::maxFileBytes + 1), 0);

    // The list needs one element type, hence the explicit fs::path around the name that write
    // returned.
    for (const fs::path& path : { fifo, dir.path() / "zero", fs::path (big) })
    {
        auto pending = std::async (std::launch::async, [path] {
            TSVSerializer store;
            return store.loadFromFile (fileAt (path));
        });
        ASSERT_EQ (pending.wait_for (std::chrono::seconds (10)), std::future_status::ready) << path;
        EXPECT_FALSE (pending.get()) << path;
    }
}
