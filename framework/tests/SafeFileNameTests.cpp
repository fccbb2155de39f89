// Names from outside become at most one path component inside their folder.

#include "SafeFileName.h"

#include "FormatCharacterNames.h"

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
        // The neighbours of the refused format characters (formatCharacterNames below) stay names.
        { "a\xE2\x80\x8A" "b", true },             // U+200A, hair space
        { "a\xE2\x80\x90" "b", true },             // U+2010, hyphen
        { "a\xE2\x80\xAF" "b", true },             // U+202F, narrow no-break space
        { "a\xE2\x81\xA5" "b", true },             // U+2065, unassigned
        { "a\xE2\x81\xAA" "b", true },             // U+206A
        { "a\xE2\x80\xA7" "b", true },             // U+2027, hyphenation point
        { "a\xEF\xBB\xBE" "b", true },             // U+FEFE
        { "a\xD8\x9B" "b", true },                 // U+061B, Arabic semicolon
    };

    for (auto& c : cases)
        EXPECT_EQ (SafeFileName::isValid (juce::String::fromUTF8 (c.utf8)), c.valid) << '"' << c.utf8 << '"';

    // The joiners and direction marks of Persian, Arabic, Indic and emoji text are names; what
    // reorders or hides the text around it is not, anywhere in the name.
    for (const auto& c : gvn::test::formatCharacterNames)
    {
        const auto name = juce::String::fromUTF8 (c.utf8);
        EXPECT_EQ (SafeFileName::isValid (name), c.accepted) << c.character;
        EXPECT_EQ (SafeFileName::isValid (name + "x"), c.accepted) << c.character;
        EXPECT_EQ (SafeFileName::isValid ("x" + name), c.accepted) << c.character;
    }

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
