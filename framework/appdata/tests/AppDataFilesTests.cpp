// Per-user one-value settings files: folder, read-with-default, atomic write, validated getters,
// the write-failure notice.
#include "AppDataFiles.h"
#include "UserDataFolder.h"

#include <TempDir.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <tuple>


namespace
{
/** Points the per-user folder at a fresh temp folder and counts write-failure notices. */
struct SettingsFolder
{
    // Declared before root, whose initialiser reads its path. The two folder levels below it are
    // not created here, so each test starts without a settings folder.
    gvn::test::TempDir temp { "gorvanth-appdata" };
    juce::File root { juce::String (temp.path().string()) + "/Quenmark/Gorvanth" };
    int notices = 0;
    AppDataWriteFailure::Presenter previous;

    SettingsFolder()
    {
        UserDataFolder::setRootForTesting (root);
        // setPresenter hands back the presenter it replaces, which is kept for the destructor. The
        // lambda holds this object's address, so it must not stay installed longer than the object
        // lives.
        previous = AppDataWriteFailure::setPresenter ([this] (const juce::String& title, const juce::String&) {
            EXPECT_EQ (title, AppDataWriteFailure::title);
            ++notices;
        });
    }
    ~SettingsFolder()
    {
        // Runs also when an ASSERT leaves the test early, so the next test does not inherit this
        // presenter or folder.
        AppDataWriteFailure::setPresenter (previous);
        UserDataFolder::setRootForTesting ({});
    }
    juce::String read (const char* name) const { return root.getChildFile (name).loadFileAsString(); }
    // Writes directly, without the code under test, and creates the folder first because a test
    // may call this before anything else has made it.
    void put (const char* name, const juce::String& text) const
    {
        root.createDirectory();
        root.getChildFile (name).replaceWithText (text);
    }
};
} // namespace

TEST (AppDataFiles, FileLiesInTheInstrumentFolderAndNamesAreOneComponent)
{
    SettingsFolder s;
    juce::File f;
    ASSERT_TRUE (getAppDataFile (f, AppData::instrument, "QXV.qxv"));
    EXPECT_EQ (f, s.root.getChildFile ("QXV.qxv"));
    // Separators, an empty name and ".." would point outside the folder or at the folder itself.
    // JUCE takes a leading "~" as the start of an absolute path on POSIX systems, so getChildFile
    // would ignore the folder.
    for (const char* bad : { "../escape.txt", "a/b.txt", "", "..", "~x" })
    {
        EXPECT_FALSE (getAppDataFile (f, AppData::instrument, bad)) << bad;
        // The empty callback also checks that a refused write copes with having nobody to tell.
        EXPECT_FALSE (writeAppDataFile (AppData::instrument, bad, "1", {})) << bad;
    }
    EXPECT_FALSE (getAppDataFile (f, 2, "QXV.qxv")) << "only the instrument's product index has a folder";
}

TEST (AppDataFiles, ReadCreatesMissingFileWithDefaultAndKeepsExistingText)
{
    SettingsFolder s;
    juce::String text;
    EXPECT_TRUE (readAppDataFile (text, AppData::instrument, "QXV.qxv", "31"));
    EXPECT_EQ (text, "31");
    EXPECT_EQ (s.read ("QXV.qxv"), "31") << "a missing file is created with its default";

    // The stored text differs from the default passed below, so returning or rewriting the default
    // would show.
    s.put ("chord_norm.txt", "0.5");
    readAppDataFile (text, AppData::instrument, "chord_norm.txt", "0.442042");
    EXPECT_EQ (text, "0.5");

    // A directory under the file's name can be neither read nor replaced. The text still holds
    // "0.5" from the read above, so finding it empty proves that a failed read clears it.
    s.root.getChildFile ("folder.txt").createDirectory();
    EXPECT_FALSE (readAppDataFile (text, AppData::instrument, "folder.txt", "7"));
    EXPECT_TRUE (text.isEmpty());
    EXPECT_TRUE (s.root.getChildFile ("folder.txt").isDirectory()) << "a folder in the way is left alone";
}

TEST (AppDataFiles, WriteReplacesWholeTextAndReportsFailureOnce)
{
    SettingsFolder s;
    EXPECT_TRUE (writeAppDataFile (AppData::instrument, "SamplePath.txt", "/a/long/path", {}));
    // The second text is shorter on purpose: overwriting in place without truncating would leave
    // "/b/long/path".
    EXPECT_TRUE (writeAppDataFile (AppData::instrument, "SamplePath.txt", "/b", {}));
    EXPECT_EQ (s.read ("SamplePath.txt"), "/b");

    int failures = 0;
    // The directory makes the write fail, and the callback must then run exactly once.
    s.root.getChildFile ("blocked.txt").createDirectory();
    EXPECT_FALSE (writeAppDataFile (AppData::instrument, "blocked.txt", "x", [&] { ++failures; }));
    EXPECT_EQ (failures, 1);
}

TEST (AppDataFiles, UnusableFolderShowsNoticeAndReadsFallBackToDefaults)
{
    SettingsFolder s;
    // A plain file where the per-user folder should be: nothing can be created below it.
    ASSERT_TRUE (s.root.getParentDirectory().createDirectory());
    ASSERT_TRUE (s.root.replaceWithText ("not a folder"));
    // 100 lies within the accepted range, so only the unusable folder can make this fail.
    EXPECT_FALSE (ConfigOnMyComputer::SetDFDLengthToSystem (100));
    EXPECT_EQ (s.notices, 1);
    juce::String text;
    EXPECT_FALSE (readAppDataFile (text, AppData::instrument, "QXV.qxv", "31"));
    EXPECT_TRUE (text.isEmpty());
    // The plain read above reports failure with empty text; the getter is the one that turns this
    // into the default number.
    EXPECT_EQ (ConfigOnMyComputer::GetDFDLengthFromSystem(), 31) << "no file could be made: the default";
}

TEST (ConfigOnMyComputer, PreloadSizeIsClampedOnWriteAndOnRead)
{
    SettingsFolder s;
    // Asking for a value that has no file yet returns the default and also writes it, as the next
    // check shows.
    EXPECT_EQ (ConfigOnMyComputer::GetDFDLengthFromSystem(), 31);
    EXPECT_EQ (s.read ("QXV.qxv"), "31");

    struct Case { int written; const char* stored; };
    // The limits are 15 and 300. The file's text is compared instead of the getter's result,
    // because the getter clamps as well and would hide an unclamped write.
    for (auto c : { Case { 10, "15" }, Case { 1000, "300" }, Case { 120, "120" }, Case { INT32_MIN, "15" } })
    {
        ConfigOnMyComputer::SetDFDLengthToSystem (c.written);
        EXPECT_EQ (s.read ("QXV.qxv"), c.stored) << c.written;
    }

    // A hand-edited or damaged file is clamped on read too.
    struct Read { const char* text; int kB; };
    // Text that starts with a number is clamped, even one too large for an int, while text without
    // a number gives the default 31 and not the lower limit. Leading spaces and a trailing unit
    // are ignored.
    for (auto r : { Read { "999999999999999999999", 300 }, Read { "-5", 15 }, Read { "0", 15 },
                    Read { "abc", 31 }, Read { "", 31 }, Read { " 64kB", 64 }, Read { "200\n", 200 } })
    {
        s.put ("QXV.qxv", r.text);
        EXPECT_EQ (ConfigOnMyComputer::GetDFDLengthFromSystem(), r.kB) << r.text;
    }
}

TEST (ConfigOnMyComputer, OtherValuesAreValidatedOnRead)
{
    SettingsFolder s;
    EXPECT_EQ (ConfigOnMyComputer::GetResampleLevel(), 4);
    // Unlike the preload size, a level outside 0 to 6 is not clamped: 7 gives the default 4, not
    // 6.
    for (auto [text, level] : std::initializer_list<std::pair<const char*, int>> {
             { "0", 0 }, { "6", 6 }, { "7", 4 }, { "-1", 4 }, { "x", 4 } })
    {
        s.put ("sampler_resample_level.txt", text);
        EXPECT_EQ (ConfigOnMyComputer::GetResampleLevel(), level) << text;
    }
    // The setter refuses an unknown level instead of storing a nearby one.
    EXPECT_FALSE (ConfigOnMyComputer::SetResampleLevel (9));

    // The file holds a choice, not a factor: each step adds a quarter, so 3 means 1 + 3 x 0.25 =
    // 1.75. Unknown or empty text means 1.
    for (auto [text, scale] : std::initializer_list<std::pair<const char*, float>> {
             { "3", 1.75f }, { "7", 1.0f }, { "1", 1.25f }, { "4", 2.0f }, { "", 1.0f } })
    {
        s.put ("scale.txt", text);
        EXPECT_FLOAT_EQ (ConfigOnMyComputer::GetDisplayScale(), scale) << text;
    }

    EXPECT_FLOAT_EQ (ConfigOnMyComputer::getNormalised ("chord_norm.txt", "0.442042"), 0.442042f);
    // A finite number outside 0 to 1 is clamped, but text that is not wholly a number gives the
    // default, so "0.25abc" is refused here although " 64kB" passes as a preload size. "1e999" is
    // beyond a double's range and counts as unreadable, not as a large value to clamp to 1.
    for (auto [text, value] : std::initializer_list<std::pair<const char*, float>> {
             { "nan", 0.442042f }, { "2.5", 1.0f }, { "-1", 0.0f }, { "0.25", 0.25f }, { "junk", 0.442042f },
             { " 0.25\n", 0.25f }, { "1e-1", 0.1f }, { "1e999", 0.442042f },
             // An exponent of more digits than any number has overflowed the number reader.
             { ".61e99666666669", 0.442042f }, { "1e0001", 0.442042f }, { "0.25abc", 0.442042f } })
    {
        s.put ("chord_norm.txt", text);
        EXPECT_FLOAT_EQ (ConfigOnMyComputer::getNormalised ("chord_norm.txt", "0.442042"), value) << text;
    }

    // The seventh digit rounds up: 0.4420419 becomes 0.442042, the same text as the default.
    ConfigOnMyComputer::setChordDetectTimeNormToSystem (0.4420419f);
    EXPECT_EQ (s.read ("chord_norm.txt"), "0.442042") << "six significant digits";
    // The setter clamps before it writes, so 7 is stored as "1".
    ConfigOnMyComputer::setLegatoReleaseTimeNormToSystem (7.0f);
    EXPECT_EQ (s.read ("legato_norm.txt"), "1");
    ConfigOnMyComputer::SetSustainDefaultState (true);
    EXPECT_TRUE (ConfigOnMyComputer::GetSustainDefaultState());
}

// The standalone window is 1077 x 585 at scale 1 (the editor and its frame). A screen whose user
// area cannot hold it at the chosen scale gets the largest smaller scale that fits, never less
// than 100%.
TEST (ScaleCap, LargestChoiceThatFitsTheScreensUserArea)
{
    // The areas are in pixels at scale 1, and a choice multiplies the window by 1 + choice x 0.25.
    // At choice 2 the window needs 1615.5 x 877.5, so a width of 1616 holds it and 1615 does not.
    struct Case { int choice, areaWidth, areaHeight, applied; };
    for (auto c : std::initializer_list<Case> {
             { 4, 3840, 2100, 4 },   // 2154 x 1170 fits a large screen
             { 4, 1920, 1050, 3 },   // 1885 x 1024 at 175% fits 1920 x 1080 less a panel
             { 4, 1600, 970, 1 },    // 150% is 1616 wide: one step further down
             { 2, 1600, 970, 1 },
             { 2, 1616, 878, 2 },    // exactly the size
             { 2, 1615, 878, 1 },
             { 1, 1024, 600, 0 },    // a small screen: 100%, even if the window is cut
             { 0, 800, 500, 0 },
             { 9, 3840, 2100, 0 },   // a choice out of range reads as 100%, as its scale does
             { -3, 3840, 2100, 0 } })
    {
        // Both sides must fit. For choice 4 on 1600 x 970 the widths tried are 2154, 1884.75 and
        // 1615.5, all too wide, then 1346.25, which fits with a height of 731.25 and gives choice
        // 1.
        EXPECT_EQ (ConfigOnMyComputer::fittingScaleChoice (c.choice, 1077, 585, c.areaWidth, c.areaHeight), c.applied)
            << c.choice << " on " << c.areaWidth << " x " << c.areaHeight;
    }
    EXPECT_STREQ (ConfigOnMyComputer::scaleChoiceText (3), "175%");
}

TEST (AppDataFiles, WhatIsNotARegularFileIsNeitherWaitedOnNorReadWithoutEnd)
{
    // A FIFO would block the instrument's construction for good, /dev/zero would be read until
    // memory runs out; both give the default and stay where they are.
    SettingsFolder s;
    // mkfifo and the symbolic link need an existing folder, and no settings call has made one yet.
    s.root.createDirectory();
    const auto fifo = s.root.getChildFile (ConfigOnMyComputer::preloadFile);
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (s.root.getChildFile (ConfigOnMyComputer::chordNormFile), true));
    // One character plus maxFileBytes spaces is one byte over the cap. Read in full it would mean
    // choice 2, a scale of 1.5, so the expected 1.0 shows that the size was checked.
    s.put (ConfigOnMyComputer::scaleFile, "2" + juce::String::repeatedString (" ", (int) AppData::maxFileBytes));

    // The reads run on their own thread so that a blocked one becomes a timeout here and does not
    // hang the whole test run.
    auto pending = std::async (std::launch::async, [] {
        return std::make_tuple (ConfigOnMyComputer::GetDFDLengthFromSystem(),
                                ConfigOnMyComputer::getNormalised (ConfigOnMyComputer::chordNormFile, "0.442042"),
                                ConfigOnMyComputer::GetDisplayScale());
    });
    if (pending.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "a settings read blocked";
        // Returning would not help: the future from std::async waits in its destructor for the
        // task, which is still blocked. Ending the process at once skips that wait.
        std::_Exit (1);
    }
    const auto [preload, norm, scale] = pending.get();
    EXPECT_EQ (preload, ConfigOnMyComputer::defaultPreloadKb);
    EXPECT_FLOAT_EQ (norm, 0.442042f);
    EXPECT_FLOAT_EQ (scale, 1.0f) << "a file beyond the cap is not read";
    struct stat info {};
    // lstat looks at the entry itself without opening it, so this check cannot block. It also
    // shows that the getter did not replace the FIFO with a regular file holding the default.
    EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode)) << "the FIFO stays";
}
