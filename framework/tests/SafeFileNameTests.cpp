// Names from outside become at most one path component inside their folder.

#include "SafeFileName.h"

#include <gtest/gtest.h>

TEST (SafeFileName, AcceptsOrdinaryNamesAndRefusesEverythingThatCouldLeaveItsFolder)
{
    const struct
    {
        const char* utf8;
        bool valid;
    } cases[] = {
        { "Clean Lead", true },
        { "preset.gvn", true },
        { ".hidden", true },
        { "a..b", true },
        { "...", true },
        { "my~name", true },
        { "Cr\xC3\xA8me Br\xC3\xBB" "l\xC3\xA9" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB8", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "~", false },
        { "~root", false },
        { "a/b", false },
        { "/etc", false },
        { "../up", false },
        { "a\\b", false },
        { "..\\up", false },
        { "tab\there", false },
        { "line\nbreak", false },
        { "cr\rhere", false },
        { "esc\x1b", false },
        { "del\x7f", false },
        { "c1\xC2\x85", false }, // U+0085, a C1 control
        // Invisible format characters: a name that looks like another, or hides its extension.
        { "zero\xE2\x80\x8Bwidth", false },       // U+200B
        { "non\xE2\x80\x8Cjoiner", false },       // U+200C
        { "joiner\xE2\x80\x8D", false },          // U+200D
        { "\xE2\x80\x8Eltr mark", false },        // U+200E
        { "rtl mark\xE2\x80\x8F", false },        // U+200F
        { "a\xE2\x80\xAA" "b", false },            // U+202A
        { "a\xE2\x80\xAB" "b", false },            // U+202B
        { "a\xE2\x80\xAC" "b", false },            // U+202C
        { "a\xE2\x80\xAD" "b", false },            // U+202D
        { "Lead\xE2\x80\xAEXFnvg.exe", false },    // U+202E: shows as "Lead" + "exe.gvnFX"
        { "a\xE2\x81\xA6" "b", false },            // U+2066
        { "a\xE2\x81\xA7" "b", false },            // U+2067
        { "a\xE2\x81\xA8" "b", false },            // U+2068
        { "a\xE2\x81\xA9" "b", false },            // U+2069
        // Their neighbours stay names.
        { "a\xE2\x80\x8A" "b", true },             // U+200A, hair space
        { "a\xE2\x80\x90" "b", true },             // U+2010, hyphen
        { "a\xE2\x80\xAF" "b", true },             // U+202F, narrow no-break space
        { "a\xE2\x81\xA5" "b", true },             // U+2065, unassigned
        { "a\xE2\x81\xAA" "b", true },             // U+206A
    };

    for (auto& c : cases)
        EXPECT_EQ (SafeFileName::isValid (juce::String::fromUTF8 (c.utf8)), c.valid) << '"' << c.utf8 << '"';

    EXPECT_TRUE (SafeFileName::isValid (juce::String::repeatedString ("n", 255)));
    EXPECT_FALSE (SafeFileName::isValid (juce::String::repeatedString ("n", 256)));
    EXPECT_FALSE (SafeFileName::isValid (juce::String::repeatedString (juce::String::fromUTF8 ("\xC3\xA9"), 128))); // 256 bytes
}

TEST (SafeFileName, ChildOfJoinsOnlySafeNames)
{
    const juce::File folder ("/tmp/gorvanth-presets");
    EXPECT_EQ (SafeFileName::childOf (folder, "Lead"), juce::File ("/tmp/gorvanth-presets/Lead"));

    for (auto* bad : { "..", "../../etc/passwd", "/etc/passwd", "~", "", "a/b" })
        EXPECT_EQ (SafeFileName::childOf (folder, bad), juce::File()) << bad;

    EXPECT_EQ (SafeFileName::childOf (juce::File(), "Lead"), juce::File());
}

TEST (SafeFileName, IsInsideComparesNormalisedPaths)
{
    const juce::File folder ("/tmp/gorvanth-presets");
    EXPECT_TRUE (SafeFileName::isInside (folder, juce::File ("/tmp/gorvanth-presets/a/b.txt")));
    EXPECT_FALSE (SafeFileName::isInside (folder, folder));
    EXPECT_FALSE (SafeFileName::isInside (folder, juce::File ("/tmp/gorvanth-presets-other/x")));
    EXPECT_FALSE (SafeFileName::isInside (folder, folder.getChildFile ("../outside")));
    EXPECT_FALSE (SafeFileName::isInside (folder, juce::File()));
}
