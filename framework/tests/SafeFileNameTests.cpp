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
