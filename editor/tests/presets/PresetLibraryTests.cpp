// The library on disk: the scan rules, the retry schedule, moves that never replace, the capped
// read of preset files and the folder opener's argument vector.

#include "PresetTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using gvn::test::TempDir;

namespace
{
juce::File folderOf (const TempDir& t) { return juce::File (t.path().string()); }

// Creates missing parent folders first, so tests can name nested paths directly. The ASSERT inside
// returns from this helper only; the calling test would carry on.
void touch (const juce::File& f, const juce::String& text = "a\t1\n")
{
    f.getParentDirectory().createDirectory();
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    // JUCE opens an existing file positioned at its end, and truncate() cuts at the current
    // position, so the rewind has to come first or old content would survive.
    out.setPosition (0);
    out.truncate();
    // Plain UTF-8 without a byte order mark; the null line ending leaves each newline as given, so
    // the bytes on disk match the text.
    out.writeText (text, false, false, nullptr);
}
/** Waits for the early part of a wall-clock second, so the next few writes share their second. */
void earlyInASecond()
{
    // At 350 ms past the second this sleeps until the next one begins; at 150 ms it returns at
    // once. Either way roughly 800 ms remain for the writes that follow.
    while (juce::Time::currentTimeMillis() % 1000 > 200)
        juce::Thread::sleep (5);
}
} // namespace

TEST (PresetScan, KeepsPatchFoldersAndGvnFXFilesOnly)
{
    TempDir t;
    const auto root = folderOf (t);
    touch (root.getChildFile ("Lead.Dry/Clean.Amp.gvnFX"));
    touch (root.getChildFile ("Lead.Dry/notes.txt"));
    touch (root.getChildFile ("Lead.Dry/old.gvnFX.bak"));
    touch (root.getChildFile ("Lead.Dry/deeper/Inner.gvnFX"));
    // A folder carrying the preset extension must not be listed as a preset.
    root.getChildFile ("Lead.Dry/folder.gvnFX").createDirectory();
    root.getChildFile ("Empty").createDirectory();
    touch (root.getChildFile (".hidden/H.gvnFX"));
    touch (root.getChildFile ("loose.gvnFX"));
    root.getChildFile ("~alice").createDirectory();   // not a name the library can use
    // The link leads to a real directory, so it would show up as a patch if the scan followed
    // links.
    ASSERT_EQ (::symlink ("/tmp", root.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);

    const auto patches = PresetLibrary::scan (root);
    juce::StringArray seen;
    for (const auto& p : patches)
        seen.add (p.name + "=" + p.presets.joinIntoString ("|"));
    // Only the last extension is cut, hence "Clean.Amp". A patch without presets is still listed,
    // and the patches come back in name order although Lead.Dry was created first.
    EXPECT_EQ (seen.joinIntoString (" "), ".hidden=H Empty= Lead.Dry=Clean.Amp");
}

TEST (PresetScan, NamesThatAreNotTextArePassedOverAndGoWithTheirPatch)
{
    // Names with stray UTF-8 continuation bytes, an overlong form and a surrogate: no string is
    // ever made of them (copied as UTF-8 text, such a name runs past its buffer while the folder
    // is listed).
    TempDir t;
    const auto root = folderOf (t);
    touch (root.getChildFile ("Lead/Clean.gvnFX"));
    // Names travel as raw std::string bytes and never through juce::String, so the malformed
    // sequences reach the disk unchanged.
    const auto bad = [&t] (const std::string& relative)
    {
        std::filesystem::create_directories ((t.path() / relative).parent_path());
        t.write (relative, "a\t1\n");
    };
    bad (std::string ("Lead/n\x80\x80\x22nnn_\x80\x22n.gvnFX"));
    bad (std::string ("Lead/over\xC0\xAFlong.gvnFX"));
    // Here the folder name is the malformed part, so the well-named preset inside must disappear
    // along with its patch.
    bad (std::string ("bad\x80patch/Inner.gvnFX"));
    bad (std::string ("Lead/surrogate\xED\xA0\x80.gvnFX"));

    const auto patches = PresetLibrary::scan (root);
    juce::StringArray seen;
    for (const auto& p : patches)
        seen.add (p.name + "=" + p.presets.joinIntoString ("|"));
    EXPECT_EQ (seen.joinIntoString (" "), "Lead=Clean");

    // The skipped files are still on disk, and a folder can't be removed until it is empty, so
    // deletion has to reach entries that the scan leaves out.
    EXPECT_TRUE (PresetLibrary::deleteRetried (root.getChildFile ("Lead")));
    EXPECT_FALSE (std::filesystem::exists (t.path() / "Lead"));
}

TEST (PresetScan, OrdersByStatusChangeTimeThenNameAndFoldsLetterCase)
{
    TempDir t;
    const auto patch = folderOf (t).getChildFile ("p");
    // Saves one after another, a second apart: the oldest comes first, whatever the names.
    earlyInASecond();
    // zeta and Alpha share one second, beta and ALPHA fall in the next, and alpha in the one
    // after. Sorted and folded, that gives Alpha, zeta, beta.
    touch (patch.getChildFile ("zeta.gvnFX"));
    touch (patch.getChildFile ("Alpha.gvnFX"));
    juce::Thread::sleep (1000);
    touch (patch.getChildFile ("beta.gvnFX"));
    touch (patch.getChildFile ("ALPHA.gvnFX"));     // the same name in other letters
    juce::Thread::sleep (1000);
    touch (patch.getChildFile ("alpha.gvnFX"));

    // The rule, from the times the files really got: whole seconds, then name; the first of
    // names equal but for letter case stays.
    std::vector<std::pair<long long, juce::String>> byTime;
    for (const auto& f : patch.findChildFiles (juce::File::findFiles, false))
    {
        struct stat st {};
        // st_ctim is the status change time, not the modification time, and taking tv_sec alone
        // drops the fraction, so files saved within one second tie and fall back to their names.
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &st), 0);
        byTime.emplace_back ((long long) st.st_ctim.tv_sec, f.getFileNameWithoutExtension());
    }
    // compare() is case-sensitive, so within a shared second "Alpha" sorts before "zeta" and
    // "ALPHA" before "beta".
    std::sort (byTime.begin(), byTime.end(), [] (const auto& a, const auto& b)
               { return a.first != b.first ? a.first < b.first : a.second.compare (b.second) < 0; });
    juce::StringArray expected;
    // The list is already sorted, so the spelling kept is the earliest one. The lambda needs the
    // init-capture because C++17 does not let it capture a structured binding directly.
    for (const auto& [time, name] : byTime)
        if (! std::any_of (expected.begin(), expected.end(), [&n = name] (const juce::String& e) { return e.equalsIgnoreCase (n); }))
            expected.add (name);

    const auto patches = PresetLibrary::scan (folderOf (t));
    ASSERT_EQ (patches.size(), 1u);
    EXPECT_EQ (patches[0].presets, expected);
    EXPECT_EQ (patches[0].presets.size(), 3);
    // Checked apart from the computed list: zeta before beta shows that time outranks the name.
    EXPECT_LT (patches[0].presets.indexOf ("zeta"), patches[0].presets.indexOf ("beta"));
}

TEST (PresetScan, MissingRootHasNoPatches)
{
    TempDir t;
    EXPECT_TRUE (PresetLibrary::scan (folderOf (t).getChildFile ("missing")).empty());
}

TEST (PresetRetry, TriesTenTimesWithTheScheduledPauses)
{
    std::vector<int> pauses;
    // Records the requested pauses instead of sleeping; a full failure would otherwise wait 223
    // ms.
    PresetLibrary::setSleeperForTesting ([&pauses] (int ms) { pauses.push_back (ms); });
    int attempts = 0;
    EXPECT_FALSE (PresetLibrary::retried ([&attempts] { ++attempts; return false; }));
    EXPECT_EQ (attempts, 10);
    EXPECT_EQ (pauses, (std::vector<int> { 1, 1, 1, 10, 10, 100, 100 }));

    pauses.clear();
    attempts = 0;
    // Success on the fifth attempt leaves four gaps but only two pauses, so some retries follow at
    // once, and success ends the loop without further waiting.
    EXPECT_TRUE (PresetLibrary::retried ([&attempts] { return ++attempts == 5; }));
    EXPECT_EQ (attempts, 5);
    EXPECT_EQ (pauses, (std::vector<int> { 1, 1 }));
    // The hook refers to the local vector, so it must be cleared before the test returns.
    PresetLibrary::setSleeperForTesting ({});
}

TEST (PresetMove, NeverReplacesAnything)
{
    TempDir t;
    const auto root = folderOf (t);
    touch (root.getChildFile ("a.gvnFX"), "A");
    touch (root.getChildFile ("b.gvnFX"), "B");
    root.getChildFile ("dir").createDirectory();
    PresetLibrary::setSleeperForTesting ([] (int) {});
    EXPECT_EQ (PresetLibrary::moveRetried (root.getChildFile ("a.gvnFX"), root.getChildFile ("b.gvnFX")),
               PresetLibrary::MoveResult::targetExists);
    // An existing folder counts as a taken target too; the file is not moved into it.
    EXPECT_EQ (PresetLibrary::moveRetried (root.getChildFile ("a.gvnFX"), root.getChildFile ("dir")),
               PresetLibrary::MoveResult::targetExists);
    EXPECT_EQ (root.getChildFile ("b.gvnFX").loadFileAsString(), "B");
    // The target is free here, so the failure comes from the absent source and is reported
    // differently from a taken target.
    EXPECT_EQ (PresetLibrary::moveRetried (root.getChildFile ("missing"), root.getChildFile ("c")),
               PresetLibrary::MoveResult::failed);
    // Works only if both refused moves left the source in place.
    EXPECT_EQ (PresetLibrary::moveRetried (root.getChildFile ("a.gvnFX"), root.getChildFile ("c.gvnFX")),
               PresetLibrary::MoveResult::moved);
    EXPECT_EQ (root.getChildFile ("c.gvnFX").loadFileAsString(), "A");
    PresetLibrary::setSleeperForTesting ({});
}

TEST (PresetRead, RefusesWhatIsNoSmallRegularPresetFile)
{
    TempDir t;
    const auto root = folderOf (t);
    TSVSerializer s;
    using R = PresetLibrary::ReadResult;

    touch (root.getChildFile ("good.gvnFX"), "key\tvalue\n");
    EXPECT_EQ (PresetLibrary::readPresetFile (root.getChildFile ("good.gvnFX"), s), R::ok);
    EXPECT_EQ (s.getString ("key"), "value");

    touch (root.getChildFile ("bad.gvnFX"), "no tab on this line\n");
    EXPECT_EQ (PresetLibrary::readPresetFile (root.getChildFile ("bad.gvnFX"), s), R::malformed);
    // The serializer still held "key" from the good read; a malformed file must leave it empty,
    // not with stale values.
    EXPECT_EQ (s.size(), 0);

    // Just over the cap (a sparse file: nothing is written).
    const auto big = root.getChildFile ("big.gvnFX");
    {
        const int fd = ::open (big.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        // Extends the empty file to one byte past the limit, the smallest size that has to be
        // refused.
        ASSERT_EQ (::ftruncate (fd, PresetLibrary::maxPresetBytes + 1), 0);
        ::close (fd);
    }
    EXPECT_EQ (PresetLibrary::readPresetFile (big, s), R::tooLarge);

    // A FIFO would block a plain open for good; a device would never end.
    const auto fifo = root.getChildFile ("fifo.gvnFX");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (PresetLibrary::readPresetFile (fifo, s), R::notARegularFile);
    const auto zero = root.getChildFile ("zero.gvnFX");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    struct stat devZero {};
    // stat follows the link's target; the check is skipped where /dev/zero is not a character
    // device.
    if (::stat ("/dev/zero", &devZero) == 0 && S_ISCHR (devZero.st_mode))
    {
        EXPECT_EQ (PresetLibrary::readPresetFile (zero, s), R::notARegularFile);
    }
    EXPECT_EQ (PresetLibrary::readPresetFile (root.getChildFile ("missing.gvnFX"), s), R::missing);
    EXPECT_EQ (PresetLibrary::readPresetFile (root, s), R::notARegularFile);
}

TEST (PresetOpenFolder, PassesThePathAsOneArgumentWithoutAShell)
{
    TempDir t;
    const auto root = folderOf (t);
    const auto record = root.getChildFile ("args.txt");
    const auto script = root.getChildFile ("opener.sh");
    // Prints each argument on its own line, so a path split at its spaces would show up as several
    // lines.
    touch (script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName() + "'\n");
    ASSERT_EQ (::chmod (script.getFullPathName().toRawUTF8(), 0755), 0);
    PresetLibrary::setFolderOpenerForTesting (script.getFullPathName());

    // A shell would run the substitutions and split at the semicolon; passed as a plain argument,
    // the name stays literal text.
    const auto folder = root.getChildFile ("lib").getChildFile ("$(touch pwned) `id`; rm -rf x");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.isDirectory());
    ASSERT_TRUE (PresetLibrary::openFolder (folder));
    // The opener runs on its own, so the test polls for its output for up to about two seconds.
    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    // The shell's redirection creates the file before printf fills it, so existence alone does not
    // mean the content is there.
    juce::Thread::sleep (50);
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n");
    // A relative "pwned" would land in the working directory of whichever process ran it, so both
    // likely places are checked.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (PresetLibrary::openFolder (root.getChildFile ("missing")));
    PresetLibrary::setFolderOpenerForTesting ({});
}
