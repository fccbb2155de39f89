// Atomic saving: the target is wholly replaced or left exactly as it was.

#include "AtomicFileSave.h"

#include "FileSizeLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace
{
using gvn::test::TempDir;
namespace fs = std::filesystem;

juce::File fileAt (const fs::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

// Counts direct entries only, hidden files and folders included, so a leftover temporary file
// beside the target raises the number while files in subfolders do not.
size_t numFilesIn (const fs::path& folder)
{
    return (size_t) std::distance (fs::directory_iterator (folder), fs::directory_iterator());
}
} // namespace

TEST (AtomicFileSave, CreatesAndReplacesFiles)
{
    TempDir dir;
    const auto target = dir.path() / "new.bin";
    // The explicit length of 4 keeps the zero byte and what follows it; without it the string
    // would end after "a".
    const std::string bytes ("a\0b\xff", 4);

    EXPECT_TRUE (AtomicFileSave::save (fileAt (target), bytes.data(), bytes.size()).ok());
    EXPECT_EQ (TempDir::read (target), bytes);

    // The text must arrive as its plain UTF-8 bytes, five here, with no byte order mark or
    // terminator.
    EXPECT_TRUE (AtomicFileSave::saveText (fileAt (target), juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9")).ok());
    EXPECT_EQ (TempDir::read (target), "\xC3\xA9t\xC3\xA9");

    // An empty block is a valid save: it empties the file instead of failing or keeping the old
    // text.
    EXPECT_TRUE (AtomicFileSave::save (fileAt (target), juce::MemoryBlock()).ok());
    EXPECT_EQ (TempDir::read (target), "");
    EXPECT_EQ (numFilesIn (dir.path()), 1u);
}

TEST (AtomicFileSave, KeepsThePermissionsOfTheReplacedFile)
{
    TempDir dir;
    // 0750 differs from the 0644 expected for a new file below, so the check fails if the
    // replacement merely gets the default mode.
    const auto target = dir.write ("script.sh", "old");
    ::chmod (target.c_str(), 0750);

    ASSERT_TRUE (AtomicFileSave::saveText (fileAt (target), "new").ok());
    struct stat st {};
    ASSERT_EQ (::stat (target.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky
    // bits.
    EXPECT_EQ (st.st_mode & 07777, 0750u);

    // With no earlier file there are no permissions to carry over, so the mode must be 0644.
    const auto fresh = dir.path() / "fresh.txt";
    ASSERT_TRUE (AtomicFileSave::saveText (fileAt (fresh), "x").ok());
    ASSERT_EQ (::stat (fresh.c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 07777, 0644u);
}

TEST (AtomicFileSave, FollowsASymbolicLinkAndKeepsIt)
{
    TempDir dir;
    const auto real = dir.write ("real/settings.txt", "old");
    const auto link = dir.path() / "link.txt";
    fs::create_symlink (real, link);

    ASSERT_TRUE (AtomicFileSave::saveText (fileAt (link), "new").ok());
    // Renaming over the link itself would turn it into a regular file and leave the real file with
    // "old"; the two checks together rule that out.
    EXPECT_TRUE (fs::is_symlink (link));
    EXPECT_EQ (TempDir::read (real), "new");
}

TEST (AtomicFileSave, ReplacesOnlyRegularFilesAlsoThroughALink)
{
    // A link to a FIFO (or to a device such as /dev/zero: not tried here, a failure would replace
    // the machine's device) was followed and the node renamed over; both stay as they are.
    TempDir dir;
    // The linked FIFO sits in its own folder, so the save has to judge what the link points to,
    // not the link's name or place.
    const auto fifo = dir.path() / "elsewhere" / "fifo";
    fs::create_directories (fifo.parent_path());
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto link = dir.path() / "settings.txt";
    fs::create_symlink (fifo, link);
    const auto plainFifo = dir.path() / "counter";
    ASSERT_EQ (::mkfifo (plainFifo.c_str(), 0600), 0);

    for (const auto& target : { link, plainFifo })
    {
        const auto outcome = AtomicFileSave::saveText (fileAt (target), "data");
        EXPECT_EQ (outcome.status, AtomicFileSave::Status::cannotOpen) << target;
        EXPECT_TRUE (outcome.reason.contains ("not a regular file")) << outcome.reason;
    }
    EXPECT_TRUE (fs::is_symlink (link));
    EXPECT_TRUE (fs::is_fifo (fifo));
    EXPECT_TRUE (fs::is_fifo (plainFifo));
    // The three entries are the folder "elsewhere", the link and the plain FIFO.
    EXPECT_EQ (numFilesIn (dir.path()), 3u) << "no temporary file left";
}

TEST (AtomicFileSave, RefusesWhatCannotBeOpened)
{
    TempDir dir;
    const auto folder = dir.write ("folder/kept.txt", "kept");
    const auto plain = dir.write ("plain.txt", "plain");

    // Three ways to fail: the target is a folder, its parent folder does not exist, or its parent
    // is a regular file.
    for (const auto& target : { dir.path() / "folder", dir.path() / "missing" / "x.txt", fs::path (plain) / "x.txt" })
    {
        const auto outcome = AtomicFileSave::saveText (fileAt (target), "data");
        EXPECT_EQ (outcome.status, AtomicFileSave::Status::cannotOpen) << target;
        EXPECT_TRUE (outcome.reason.isNotEmpty());
    }

    EXPECT_EQ (TempDir::read (folder), "kept");
    EXPECT_EQ (TempDir::read (plain), "plain");
    // The folder and plain.txt are the two entries; kept.txt lies one level down and is not
    // counted.
    EXPECT_EQ (numFilesIn (dir.path()), 2u);
}

TEST (AtomicFileSave, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto target = dir.write ("preset.txt", "the old preset");
    // 65536 bytes against a limit of 1024, so the save opens its file and then fails while
    // writing.
    const std::string big (64 * 1024, 'n');

    AtomicFileSave::Outcome outcome;
    {
        // The limit ends with this scope, before the assertions run.
        gvn::test::FileSizeLimit limit (1024);
        outcome = AtomicFileSave::save (fileAt (target), big.data(), big.size());
    }

    EXPECT_EQ (outcome.status, AtomicFileSave::Status::writeFailed);
    EXPECT_TRUE (outcome.reason.startsWith ("write failed: ")) << outcome.reason;
    EXPECT_EQ (TempDir::read (target), "the old preset");
    EXPECT_EQ (numFilesIn (dir.path()), 1u);
}

TEST (AtomicFileSave, RemovesTheStaleTemporaryFilesOfKilledSavesOfTheSameTarget)
{
    // What saves killed before their rename left behind, an hour ago: the next save of the same
    // target removes them. A fresh one (a save still running), other targets' temporary files,
    // names that only look alike and folders stay.
    TempDir dir;
    const auto target = dir.path() / "settings.txt";
    // Sets the modification time back an hour, since age is what separates an abandoned file from
    // one still being written.
    const auto old = [] (const fs::path& p) {
        const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours (1);
        fs::last_write_time (p, hourAgo);
    };
    // Both names have the form of a temporary file of this target: a leading dot, the target's
    // name, ".tmp-" and six letters or digits.
    const std::vector<std::string> stale { ".settings.txt.tmp-a1B2c3", ".settings.txt.tmp-ZZZZZZ" };
    // Each name misses by one thing: another target's name, five characters at the end, seven
    // characters, no leading dot, and last the right form but a fresh time.
    const std::vector<std::string> kept { ".other.txt.tmp-a1B2c3", ".settings.txt.tmp-a1B2c", ".settings.txt.tmp-a1B2c3d",
                                          "settings.txt.tmp-a1B2c3", ".settings.txt.tmp-fresh1" };
    for (const auto& name : stale)
        old (dir.write (name, "half a save"));
    for (const auto& name : kept)
        if (name != ".settings.txt.tmp-fresh1")
            old (dir.write (name, "not ours"));
    dir.write (".settings.txt.tmp-fresh1", "a save still running");
    // The name fits the pattern, "folder" being six letters, and the time is old too, so only its
    // being a folder keeps it.
    fs::create_directory (dir.path() / ".settings.txt.tmp-folder");
    old (dir.path() / ".settings.txt.tmp-folder");

    ASSERT_TRUE (AtomicFileSave::saveText (fileAt (target), "new").ok());
    EXPECT_EQ (TempDir::read (target), "new");
    for (const auto& name : stale)
        EXPECT_FALSE (fs::exists (dir.path() / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (fs::exists (dir.path() / name)) << name;
    EXPECT_TRUE (fs::is_directory (dir.path() / ".settings.txt.tmp-folder"));
    // 1 for the target, 5 kept files and 1 folder make 7 entries, so the new save's own temporary
    // file is gone as well.
    EXPECT_EQ (numFilesIn (dir.path()), 1 + kept.size() + 1);
}

TEST (AtomicFileSave, MovesWithoutEverReplacingAnything)
{
    gvn::test::TempDir t;
    const juce::File root (t.path().string());
    ASSERT_TRUE (root.getChildFile ("a").replaceWithText ("A"));
    ASSERT_TRUE (root.getChildFile ("b").replaceWithText ("B"));
    ASSERT_TRUE (root.getChildFile ("dir").createDirectory().wasOk());
    // Three refusals: a file onto an existing file, a folder onto an existing file, and a source
    // that does not exist.
    EXPECT_FALSE (AtomicFileSave::moveNoReplace (root.getChildFile ("a"), root.getChildFile ("b")));
    EXPECT_FALSE (AtomicFileSave::moveNoReplace (root.getChildFile ("dir"), root.getChildFile ("b")));
    EXPECT_FALSE (AtomicFileSave::moveNoReplace (root.getChildFile ("missing"), root.getChildFile ("c")));
    EXPECT_EQ (root.getChildFile ("b").loadFileAsString(), "B");
    // Moving "a" and "dir" to free names also shows that the refused moves left both sources in
    // place.
    EXPECT_TRUE (AtomicFileSave::moveNoReplace (root.getChildFile ("a"), root.getChildFile ("c")));
    EXPECT_TRUE (AtomicFileSave::moveNoReplace (root.getChildFile ("dir"), root.getChildFile ("dir2")));
    EXPECT_EQ (root.getChildFile ("c").loadFileAsString(), "A");
    EXPECT_TRUE (root.getChildFile ("dir2").isDirectory());
}
