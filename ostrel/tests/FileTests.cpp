// Paths and names, file operations against std::filesystem in temp folders, directory walks
// (links, loops, hidden files, wildcards, unreadable folders), unique names, temporary files,
// special locations, volumes and system queries.
#include <ostrel/DirectoryIterator.h>
#include <ostrel/File.h>
#include <ostrel/FileStreams.h>
#include <ostrel/MemoryBlock.h>
#include <ostrel/StringArray.h>
#include <ostrel/SystemStats.h>
#include <ostrel/TemporaryFile.h>

#include <gtest/gtest.h>

#include "TempDir.h"

#include <algorithm>
#include <grp.h>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
ostrel::String S (const std::string& s) { return ostrel::String (s); }
std::string P (const ostrel::File& f) { return f.getFullPathName().toStdString(); }
// Skips the path parsing, so a name such as noslash or abc stays exactly as given instead of being
// resolved against the working folder.
ostrel::File raw (const std::string& s) { return ostrel::File::createFileWithoutCheckingPath (S (s)); }

/** Runs the check as an ordinary user: directly when the tests are not root, else in a child
    that drops to the user "nobody" (root reads and writes past permission bits, and CI runs as
    root). The folder is opened to that user first. */
template <typename Check>
bool runUnprivileged (const fs::path& folder, Check&& check)
{
    if (geteuid() != 0)
        return check();

    fs::permissions (folder, fs::perms::all);
    // The check runs in a copy of the process, so its answer comes back through the exit code
    // alone; variables it sets do not change here.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        // If a step fails, code 2 makes the caller see false instead of a check run as root.
        if (setgroups (0, nullptr) != 0 || setgid (65534) != 0 || setuid (65534) != 0)
            _exit (2);
        // _exit leaves without running exit handlers or flushing the stream buffers inherited from
        // the parent, which could otherwise be printed twice.
        _exit (check() ? 0 : 1);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Restores the working folder. */
struct ScopedCwd
{
    ScopedCwd() : m_old (fs::current_path()) {}
    // The working folder belongs to the whole process, so it must not stay changed for later
    // tests. Declared after the temp folder, this guard is destroyed first and the process leaves
    // that folder before it goes.
    ~ScopedCwd() { fs::current_path (m_old); }
    fs::path m_old;
};

TEST (FilePath, ParsingAndChildPaths)
{
    const std::string home = P (ostrel::File::getSpecialLocation (ostrel::File::homeFolder));
    // Leading .. steps are resolved against the base and stop at the root: ../../../c from /a/b
    // goes to /a, to /, stays there and gives /c. A leading ./ is dropped once, so .//x leaves the
    // double slash; ... is an ordinary name, and an absolute child replaces the base.
    const struct
    {
        std::string base, child, expected;
    } children[] = {
        { "/a/b", "../../../c", "/c" }, { "/a/b", "./x", "/a/b/x" }, { "/a/b", "...", "/a/b/..." }, { "/a/b", "/etc", "/etc" },
        { "/a/b", ".", "/a/b/." }, { "/a/b", "..", "/a" }, { "/a/b", ".//x", "/a/b//x" }, { "/a/b", "~/x", home + "/x" },
        { "/a/b", "c/d/", "/a/b/c/d" },
    };
    for (const auto& c : children)
        EXPECT_EQ (P (ostrel::File (S (c.base)).getChildFile (S (c.child))), c.expected) << c.base << " + " << c.child;

    EXPECT_EQ (P (ostrel::File (S (""))), "");
    EXPECT_EQ (P (ostrel::File (S ("/"))), "/");
    EXPECT_EQ (P (ostrel::File (S ("/a/b///"))), "/a/b");
    EXPECT_EQ (P (ostrel::File (S ("~"))), home);
    EXPECT_EQ (P (ostrel::File (S ("~/x/"))), home + "/x");
    // A tilde name is replaced by that user's home folder; with no such user the text stays as it
    // is, without being resolved against the working folder.
    EXPECT_EQ (P (ostrel::File (S ("~nosuchuser_q7/x"))), "~nosuchuser_q7/x");
    EXPECT_EQ (P (ostrel::File (S ("~root/x"))), "/root/x");

    gvn::test::TempDir dir;
    ScopedCwd keep;
    fs::create_directories (dir.path() / "w");
    fs::current_path (dir.path() / "w");
    // Read back from the system, which returns the path with links resolved, so the comparison
    // holds even if the temp folder is reached through a link.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ (P (ostrel::File (S ("a/b"))), cwd + "/a/b");
    EXPECT_EQ (P (ostrel::File (S ("../a"))), fs::current_path().parent_path().string() + "/a");
}

TEST (FilePath, NamesExtensionsAndParents)
{
    const ostrel::File f (S ("/a/b.c/d"));
    EXPECT_EQ (f.getFileExtension().toStdString(), "");
    const ostrel::File hidden (S ("/a/.profile"));
    // With the dot in first place the whole name is both the name without extension and the
    // extension. withFileExtension drops the extension part, all of it here, and leaves .txt.
    EXPECT_EQ (hidden.getFileNameWithoutExtension().toStdString(), ".profile");
    EXPECT_EQ (hidden.getFileExtension().toStdString(), ".profile");
    EXPECT_EQ (P (hidden.withFileExtension (S ("txt"))), "/a/.txt");

    // The root is its own parent, and a path without a slash returns itself, so a loop climbing by
    // parents must compare paths to know when to stop.
    EXPECT_EQ (P (ostrel::File (S ("/a")).getParentDirectory()), "/");
    EXPECT_EQ (P (ostrel::File (S ("/")).getParentDirectory()), "/");
    EXPECT_EQ (P (raw ("noslash").getParentDirectory()), "noslash");

    // The suffix may list several extensions separated by semicolons; blanks around them, letter
    // case and the leading dot do not matter. A match has to begin at a dot, so tar.gz fits
    // a.tar.gz but av does not fit a.wav.
    const struct
    {
        const char* path;
        const char* suffix;
        bool expected;
    } extensions[] = {
        { "/a/b", "", true }, { "/a/b.txt", "", false }, { "/a/b.WAV", "txt; wav", true }, { "/x/a.wav", "wav", true },
        { "/x/a.wav", ".WAV", true }, { "/x/a.tar.gz", "tar.gz", true }, { "/x/a.wav", "av", false }, { "/x/a.wav", "aif;mp3;\twav", true },
    };
    for (const auto& c : extensions)
        EXPECT_EQ (ostrel::File (S (c.path)).hasFileExtension (S (c.suffix)), c.expected) << c.path << " " << c.suffix;

    EXPECT_EQ (P (ostrel::File (S ("/a/b.txt")).withFileExtension (S (""))), "/a/b");
    EXPECT_EQ (P (ostrel::File (S ("/a/b.txt")).withFileExtension (S (".wav"))), "/a/b.wav");
    EXPECT_EQ (P (ostrel::File (S ("/a/b.txt")).withFileExtension (S ("wav"))), "/a/b.wav");

    // Any depth below the parent counts, but not the folder itself, and whole names are compared:
    // /ab/c does not lie in /a.
    EXPECT_TRUE (ostrel::File (S ("/a/b/c")).isAChildOf (ostrel::File (S ("/a"))));
    EXPECT_TRUE (ostrel::File (S ("/a/b/c")).isAChildOf (ostrel::File (S ("/a/b"))));
    EXPECT_FALSE (ostrel::File (S ("/a/b")).isAChildOf (ostrel::File (S ("/a/b"))));
    EXPECT_FALSE (ostrel::File (S ("/ab/c")).isAChildOf (ostrel::File (S ("/a"))));

    EXPECT_EQ (ostrel::File (S ("/a/b/c.txt")).getRelativePathFrom (ostrel::File (S ("/a/d"))).toStdString(), "../b/c.txt");
    EXPECT_EQ (ostrel::File (S ("/a/b/c.txt")).getRelativePathFrom (ostrel::File (S ("/a"))).toStdString(), "b/c.txt");
    EXPECT_EQ (ostrel::File (S ("/x/y")).getRelativePathFrom (ostrel::File (S ("/a"))).toStdString(), "../x/y");

    EXPECT_FALSE (ostrel::File (S ("/A")) == ostrel::File (S ("/a")));
    EXPECT_TRUE (ostrel::File (S ("/a")) < ostrel::File (S ("/b")));
    // hashCode multiplies by 31 per character and hashCode64 by 101: 97 * 101 + 98 = 9895, and
    // 9895 * 101 + 99 = 999494.
    EXPECT_EQ (raw ("abc").hashCode(), 96354);
    EXPECT_EQ (raw ("abc").hashCode64(), 999494);
}

TEST (FilePath, SizesAndLegalNames)
{
    const struct
    {
        long long bytes;
        const char* text;
    } sizes[] = { { 0, "0 bytes" }, { 1, "1 byte" }, { 1023, "1023 bytes" }, { 1024, "1.0 KB" }, { 1536, "1.5 KB" }, { 1048576, "1.0 MB" }, { 3LL << 30, "3.0 GB" }, { -5, "-5 bytes" } };
    for (const auto& c : sizes)
        EXPECT_EQ (ostrel::File::descriptionOfSizeInBytes (c.bytes).toStdString(), c.text);

    // Characters not allowed in names are removed, not replaced. A path keeps its slashes and the
    // colon of the drive, but loses later colons, as in C:/xyz.
    EXPECT_EQ (ostrel::File::createLegalFileName (S ("a/b\\c:d*e?.wav")).toStdString(), "abcde.wav");
    EXPECT_EQ (ostrel::File::createLegalPathName (S ("C:/x:y|z")).toStdString(), "C:/xyz");
    // 200 characters are cut to 128 by shortening the stem: 124 letters n and the 4 of .wav
    // remain, so the file type survives.
    const std::string longName = std::string (196, 'n') + ".wav";
    const std::string legal = ostrel::File::createLegalFileName (S (longName)).toStdString();
    EXPECT_EQ (legal.size(), 128u);
    EXPECT_EQ (legal.substr (124), ".wav");
}

//==============================================================================
class FileOps : public ::testing::Test
{
protected:
    gvn::test::TempDir dir;
    ostrel::File at (const std::string& name) const { return ostrel::File (S (dir.file (name))); }
};

TEST_F (FileOps, QueriesAgreeWithStdFilesystem)
{
    dir.write ("file.txt", "hello");
    fs::create_directories (dir.path() / "folder/sub");
    fs::create_symlink (dir.path() / "file.txt", dir.path() / "link");
    fs::create_symlink (dir.path() / "missing", dir.path() / "dangling");
    fs::create_directory_symlink (dir.path() / "folder", dir.path() / "folderlink");

    for (const char* name : { "file.txt", "folder", "folder/sub", "link", "dangling", "folderlink", "nothing", "nothing/deeper" })
    {
        const fs::path p = dir.path() / name;
        const ostrel::File f = at (name);
        std::error_code ec;
        EXPECT_EQ (f.exists(), fs::exists (p, ec)) << name;
        EXPECT_EQ (f.isDirectory(), fs::is_directory (p, ec)) << name;
        EXPECT_EQ (f.existsAsFile(), fs::exists (p, ec) && ! fs::is_directory (p, ec)) << name;
        EXPECT_EQ (f.getSize(), fs::is_regular_file (p, ec) ? static_cast<long long> (fs::file_size (p)) : (f.exists() ? f.getSize() : 0)) << name;
        // symlink_status looks at the link itself. The other queries follow it, so dangling is a
        // link that does not exist, and folderlink is a folder and a link at once.
        EXPECT_EQ (f.isLink(), fs::is_symlink (fs::symlink_status (p, ec))) << name;
    }

    EXPECT_EQ (P (at ("link").getLinkedTarget()), dir.file ("file.txt"));
    EXPECT_EQ (P (at ("file.txt").getLinkedTarget()), dir.file ("file.txt"));
    // A relative target is stored as written and has to be read from the folder of the link, not
    // from the working folder.
    fs::create_symlink ("file.txt", dir.path() / "relative");
    EXPECT_EQ (P (at ("relative").getLinkedTarget()), dir.file ("file.txt"));
}

TEST_F (FileOps, EmptyPathFailsEverything)
{
    const ostrel::File none;
    EXPECT_FALSE (none.exists());
    EXPECT_FALSE (none.isDirectory());
    EXPECT_FALSE (none.existsAsFile());
    EXPECT_FALSE (none.hasWriteAccess());
    EXPECT_TRUE (none.createDirectory().failed());
    EXPECT_TRUE (none.create().failed());
    EXPECT_FALSE (none.deleteFile());
    EXPECT_FALSE (none.deleteRecursively());
    EXPECT_FALSE (none.replaceWithText (S ("x")));
    EXPECT_FALSE (none.appendData ("x", 1));
    EXPECT_FALSE (none.moveFileTo (at ("x")));
    EXPECT_FALSE (at ("x").exists());
    EXPECT_EQ (none.getBytesFreeOnVolume(), 0);
    EXPECT_EQ (none.createInputStream(), nullptr);
}

TEST_F (FileOps, CreateDeleteMoveCopyAgainstStdFilesystem)
{
    // Creation
    EXPECT_TRUE (at ("x/y/z").createDirectory().wasOk());
    EXPECT_TRUE (fs::is_directory (dir.path() / "x/y/z"));
    dir.write ("plain", "p");
    // plain is a file, so no folder can be made below it, and the result must carry a message as
    // well as the failure.
    const auto underFile = at ("plain/child").createDirectory();
    EXPECT_TRUE (underFile.failed());
    EXPECT_FALSE (underFile.getErrorMessage().isEmpty());
    EXPECT_TRUE (at ("x").create().wasOk()); // a folder exists: success
    EXPECT_TRUE (at ("new/dir/file.bin").create().wasOk());
    EXPECT_TRUE (fs::is_regular_file (dir.path() / "new/dir/file.bin"));
    EXPECT_EQ (fs::file_size (dir.path() / "new/dir/file.bin"), 0u);

    // Deletion
    EXPECT_TRUE (at ("nothing").deleteFile());
    EXPECT_TRUE (at ("plain/under/a/file").deleteFile()); // cannot exist: nothing to delete
    EXPECT_FALSE (at ("x").deleteFile()); // not empty
    EXPECT_TRUE (fs::exists (dir.path() / "x/y/z"));

    // Moves replace the target in one step.
    dir.write ("a.txt", "new content");
    dir.write ("b.txt", "old content");
    // Moving a file onto itself must succeed and leave it whole: the content is checked after the
    // next move, under its new name.
    EXPECT_TRUE (at ("a.txt").moveFileTo (at ("a.txt")));
    const auto inodeOfA = fs::status (dir.path() / "a.txt").type();
    (void) inodeOfA;
    EXPECT_TRUE (at ("a.txt").moveFileTo (at ("b.txt")));
    EXPECT_FALSE (fs::exists (dir.path() / "a.txt"));
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "b.txt"), "new content");
    EXPECT_FALSE (at ("a.txt").moveFileTo (at ("c.txt"))); // source gone

    // Copies: content, mode, the source untouched, nothing left beside the target.
    dir.write ("src.bin", std::string (100000, 'q'));
    fs::permissions (dir.path() / "src.bin", fs::perms (0640));
    dir.write ("dst.bin", "old");
    EXPECT_TRUE (at ("src.bin").copyFileTo (at ("dst.bin")));
    EXPECT_TRUE (at ("src.bin").hasIdenticalContentTo (at ("dst.bin")));
    EXPECT_EQ (static_cast<int> (fs::status (dir.path() / "dst.bin").permissions()) & 0777, 0640);
    // The full listing is compared, so a temporary file left by the copy, or an a.txt or c.txt
    // that should not be there, would show.
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator (dir.path()))
        names.insert (e.path().filename().string());
    EXPECT_EQ (names, (std::set<std::string> { "b.txt", "dst.bin", "new", "plain", "src.bin", "x" }));
}

TEST_F (FileOps, MoveAcrossDevicesCopiesThenDeletes)
{
    // /dev/shm is a memory file system on Linux: another device than the temp folder here.
    struct stat a, b;
    // rename cannot cross devices, so this test has a point only where the device numbers differ;
    // otherwise it is skipped.
    if (stat (dir.path().c_str(), &a) != 0 || stat ("/dev/shm", &b) != 0 || a.st_dev == b.st_dev || access ("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second device to move across";

    const std::string content (300000, 'm');
    dir.write ("moving.bin", content);
    // The process id keeps runs on the same machine apart, since /dev/shm is shared.
    const ostrel::File other (S ("/dev/shm/ostrel-move-test-" + std::to_string (getpid()) + ".bin"));
    other.replaceWithText (S ("old"));

    EXPECT_TRUE (at ("moving.bin").moveFileTo (other));
    EXPECT_FALSE (fs::exists (dir.path() / "moving.bin"));
    EXPECT_EQ (gvn::test::TempDir::read (P (other)), content);
    EXPECT_EQ (other.getParentDirectory().getNumberOfChildFiles (ostrel::File::findFiles, S (".ostrel-move-test-*")), 0); // no temporary left

    EXPECT_TRUE (other.moveFileTo (at ("back.bin")));
    EXPECT_FALSE (other.exists());
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "back.bin"), content);
}

TEST_F (FileOps, DeleteRecursivelyRemovesLinksNotTheirTargets)
{
    dir.write ("outside/keep.txt", "keep");
    dir.write ("tree/a/b/file.txt", "x");
    dir.write ("tree/.hidden", "h");
    fs::create_directory_symlink (dir.path() / "outside", dir.path() / "tree/a/linkToOutside");
    fs::create_symlink (dir.path() / "outside/keep.txt", dir.path() / "tree/fileLink");

    // Links in the tree must be removed as links. Following linkToOutside would empty the folder
    // it points to, and keep.txt would be gone.
    EXPECT_TRUE (at ("tree").deleteRecursively());
    EXPECT_FALSE (fs::exists (dir.path() / "tree"));
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "outside/keep.txt"), "keep");
}

TEST_F (FileOps, CopyDirectoryAndReadOnlyAndTimes)
{
    dir.write ("src/one.txt", "1");
    dir.write ("src/.hidden", "h");
    dir.write ("src/sub/two.txt", "22");
    EXPECT_TRUE (at ("src").copyDirectoryTo (at ("dst")));
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "dst/sub/two.txt"), "22");
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "dst/.hidden"), "h");

    fs::permissions (dir.path() / "src/one.txt", fs::perms (0644));
    // Read-only clears the write bits, 0644 to 0444. Taking it back sets all three, so the result
    // is 0666 and not the former 0644: the pair is no round trip.
    EXPECT_TRUE (at ("src/one.txt").setReadOnly (true));
    EXPECT_EQ (static_cast<int> (fs::status (dir.path() / "src/one.txt").permissions()) & 0777, 0444);
    EXPECT_TRUE (at ("src/one.txt").setReadOnly (false));
    EXPECT_EQ (static_cast<int> (fs::status (dir.path() / "src/one.txt").permissions()) & 0777, 0666);
    EXPECT_TRUE (at ("src").setReadOnly (true, true));
    EXPECT_EQ (static_cast<int> (fs::status (dir.path() / "src/sub/two.txt").permissions()) & 0222, 0);
    EXPECT_TRUE (at ("src").setReadOnly (false, true));

    // A whole number of seconds in milliseconds, so the comparison holds even where the file time
    // is kept without fractions. Time 0 is refused, as is setting a creation time.
    const ostrel::Time t (1500000000000LL);
    EXPECT_TRUE (at ("src/one.txt").setLastModificationTime (t));
    EXPECT_EQ (at ("src/one.txt").getLastModificationTime(), t);
    EXPECT_FALSE (at ("src/one.txt").setLastModificationTime (ostrel::Time (0)));
    EXPECT_FALSE (at ("src/one.txt").setCreationTime (t));
}

TEST_F (FileOps, IdenticalContent)
{
    dir.write ("a", std::string (10000, 'a'));
    dir.write ("b", std::string (10000, 'a'));
    std::string differs (10000, 'a');
    // Equal sizes rule out a decision by length, and the difference lies late, so the comparison
    // has to read on to byte 9000.
    differs[9000] = 'b';
    dir.write ("c", differs);
    dir.write ("e1", "");
    dir.write ("e2", "");
    EXPECT_TRUE (at ("a").hasIdenticalContentTo (at ("b")));
    EXPECT_FALSE (at ("a").hasIdenticalContentTo (at ("c")));
    EXPECT_TRUE (at ("e1").hasIdenticalContentTo (at ("e2")));
    EXPECT_FALSE (at ("a").hasIdenticalContentTo (at ("missing")));
}

TEST_F (FileOps, WholeFileReadsAndWrites)
{
    EXPECT_TRUE (at ("none").appendData ("", 0));
    EXPECT_FALSE (fs::exists (dir.path() / "none"));

    // A lone \n is written as \r\n, while an existing \r\n stays as it is and does not become
    // \r\r\n.
    EXPECT_TRUE (at ("t.txt").replaceWithText (S ("a\nb\r\nc")));
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "t.txt"), "a\r\nb\r\nc");
    EXPECT_TRUE (at ("t.txt").appendText (S ("\nd")));
    ostrel::StringArray lines;
    // readLines adds to the array and does not clear it, so the four lines follow this one: five
    // in total.
    lines.add (ostrel::String ("kept"));
    at ("t.txt").readLines (lines);
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0].toStdString(), "kept");
    EXPECT_EQ (lines[4].toStdString(), "d");

    // A successful load replaces the old bytes; a failed one leaves the block empty, so the
    // previous content must not be counted on after a failure.
    ostrel::MemoryBlock bytes ("old", 3);
    EXPECT_TRUE (at ("t.txt").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), "a\r\nb\r\nc\r\nd");
    EXPECT_FALSE (at ("missing").loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), 0u);
    EXPECT_EQ (at ("missing").loadFileAsString().toStdString(), "");

    EXPECT_TRUE (at ("t.txt").replaceWithData ("", 0)); // zero bytes delete it
    EXPECT_FALSE (fs::exists (dir.path() / "t.txt"));
}

TEST_F (FileOps, WorkingFolderLongerThan1023Bytes)
{
    ScopedCwd keep;
    fs::path deep = dir.path();
    // Each step adds a slash and 100 letters, within the usual 255 bytes for one name, until the
    // whole path has at least 1500.
    while (deep.string().size() < 1500)
        deep /= std::string (100, 'd');
    fs::create_directories (deep);
    ASSERT_TRUE (ostrel::File (S (deep.string())).setAsCurrentWorkingDirectory());
    EXPECT_EQ (P (ostrel::File::getCurrentWorkingDirectory()), fs::current_path().string());
}

TEST_F (FileOps, ReplaceKeepsTheTargetWhenTheFolderIsNotWritable)
{
    dir.write ("ro/target.txt", "old");
    // The file itself may be written, so hasWriteAccess is true, but the folder may not: no
    // temporary file can be made beside the target, and the replacement has to fail without
    // touching the old content.
    fs::permissions (dir.path() / "ro/target.txt", fs::perms (0666));
    fs::permissions (dir.path() / "ro", fs::perms (0555));
    const ostrel::File target = at ("ro/target.txt");
    EXPECT_TRUE (runUnprivileged (dir.path(), [&] { return ! target.replaceWithText (S ("new")) && target.hasWriteAccess(); }));
    fs::permissions (dir.path() / "ro", fs::perms (0755));
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "ro/target.txt"), "old");
    EXPECT_EQ (std::distance (fs::directory_iterator (dir.path() / "ro"), fs::directory_iterator()), 1);
}

TEST_F (FileOps, FullDiskKeepsTheOldFile)
{
    // A child process with a 4 KB file-size limit: the replacement cannot be written, so the
    // old file must survive whole and no temporary file may stay behind.
    dir.write ("doc.txt", "the old content");
    const ostrel::File target = at ("doc.txt");

    // The limit would hold for the rest of the process, so it is set in a child, which reports
    // through its exit code.
    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        // Passing the file-size limit raises SIGXFSZ, which kills the process by default. Ignored,
        // it turns into a failed write, much like a full disk.
        signal (SIGXFSZ, SIG_IGN);
        rlimit limit { 4096, 4096 };
        setrlimit (RLIMIT_FSIZE, &limit);
        const std::string big (100000, 'N');
        const bool replaced = target.replaceWithText (S (big));
        const bool written = target.replaceWithData (big.data(), big.size());
        _exit (replaced || written ? 1 : 0);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "a replacement reported success on a full disk";
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "doc.txt"), "the old content");
    int entries = 0;
    for (auto& e : fs::directory_iterator (dir.path()))
        entries += e.path().filename() != "doc.txt" ? 1 : 0;
    EXPECT_EQ (entries, 0);
}

//==============================================================================
std::set<std::string> walk (const std::string& root, bool recursive, const char* pattern, int kinds)
{
    // Holds paths relative to root, which must come without a trailing slash: with /t as root,
    // /t/x/y becomes x/y. The set drops the order, which the system does not define.
    std::set<std::string> found;
    ostrel::DirectoryIterator it (ostrel::File (S (root)), recursive, S (pattern), kinds);
    while (it.next())
        found.insert (P (it.getFile()).substr (root.size() + 1));
    return found;
}

TEST_F (FileOps, DirectoryWalksAgainstStdFilesystem)
{
    for (const char* name : { "a.wav", "b.WAV", "c.aif", ".hidden.wav", "x/y/z.txt", "x/y/deep.wav", ".hid/inner.wav" })
        dir.write (name, "1");
    const std::string root = dir.path().string();

    // Recursive listing of everything equals std::filesystem's.
    std::set<std::string> expected;
    for (auto& e : fs::recursive_directory_iterator (dir.path()))
        expected.insert (e.path().string().substr (root.size() + 1));
    EXPECT_EQ (walk (root, true, "*", ostrel::File::findFilesAndDirectories), expected);

    using Set = std::set<std::string>;
    // Skipping hidden files also keeps the contents of hidden folders out: inner.wav has a plain
    // name but lies in .hid and is missing from that result.
    const struct
    {
        bool recursive;
        const char* pattern;
        int kinds;
        Set expected;
    } cases[] = {
        { false, "*.WAV", ostrel::File::findFiles, Set { "a.wav", "b.WAV", ".hidden.wav" } }, // flat: case folded
        { true, "*.WAV", ostrel::File::findFiles, Set { "b.WAV" } },                        // recursive: exact
        { false, "*.wav;*.aif", ostrel::File::findFiles, Set { "a.wav", "c.aif", ".hidden.wav" } },
        { false, "*.wav;", ostrel::File::findFiles, Set {} }, // one wildcard: the raw text goes to the system
        { true, "", ostrel::File::findFilesAndDirectories, Set {} },
        { true, "*", ostrel::File::findFiles | ostrel::File::ignoreHiddenFiles, Set { "a.wav", "b.WAV", "c.aif", "x/y/z.txt", "x/y/deep.wav" } },
        { true, "*", ostrel::File::findDirectories, Set { "x", "x/y", ".hid" } },
        { true, "*.txt", ostrel::File::findFiles, Set { "x/y/z.txt" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (walk (root, c.recursive, c.pattern, c.kinds), c.expected) << c.pattern << " recursive " << c.recursive;

    // Depth first: a folder before its contents.
    std::vector<std::string> order;
    ostrel::DirectoryIterator it (ostrel::File (S (root + "/x")), true, S ("*"), ostrel::File::findFilesAndDirectories);
    while (it.next())
        order.push_back (P (it.getFile()).substr (root.size() + 3));
    ASSERT_EQ (order.size(), 3u);
    EXPECT_EQ (order[0], "y");
    EXPECT_EQ (std::set<std::string> (order.begin() + 1, order.end()), (std::set<std::string> { "y/z.txt", "y/deep.wav" }));

    EXPECT_EQ (at ("x").getNumberOfChildFiles (ostrel::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (ostrel::File (S (root)).containsSubDirectories());
    std::vector<ostrel::File> results;
    EXPECT_EQ (ostrel::File (S (root)).findChildFiles (results, ostrel::File::findFiles, true, S ("*.txt")), 1);

    fs::create_directory (dir.path() / "empty");
    ostrel::DirectoryIterator empty (at ("empty"), false);
    EXPECT_EQ (empty.getEstimatedProgress(), 0.0f);
    EXPECT_FALSE (empty.next());
}

TEST_F (FileOps, LinkLoopsEndAndEachFolderIsVisitedOnce)
{
    dir.write ("top/a/file.txt", "1");
    fs::create_directory_symlink (dir.path() / "top", dir.path() / "top/a/loop");    // back to the top
    fs::create_directory_symlink (dir.path() / "top/a", dir.path() / "top/alias"); // a second way into a
    const std::string root = dir.path().string() + "/top";

    // Without a record of visited folders the walk would go a/loop/a/loop without end. Which way
    // into a comes first depends on the directory order, so the count is checked and not the path.
    const auto found = walk (root, true, "*", ostrel::File::findFiles);
    EXPECT_EQ (found.size(), 1u); // file.txt once, through a or through alias
}

TEST_F (FileOps, UnreadableFolderYieldsNothing)
{
    dir.write ("locked/secret.txt", "s");
    dir.write ("open.txt", "o");
    fs::permissions (dir.path() / "locked", fs::perms (0));
    const std::string root = dir.path().string();
    // The locked folder must not stop the walk: open.txt beside it is still found, and asking the
    // locked folder directly gives 0 entries.
    EXPECT_TRUE (runUnprivileged (dir.path(), [&] {
        return walk (root, true, "*", ostrel::File::findFiles) == std::set<std::string> { "open.txt" }
               && ostrel::File (S (root + "/locked")).getNumberOfChildFiles (ostrel::File::findFilesAndDirectories) == 0;
    }));
    fs::permissions (dir.path() / "locked", fs::perms (0755));
}

TEST (DirectoryIteratorNames, WildcardParsingAndMatching)
{
    // Commas and semicolons separate, except inside quotes; blanks are trimmed and the empty piece
    // between , and ; is dropped. Three patterns remain, the quoted one with its quotes.
    const auto w = ostrel::DirectoryIterator::parseWildcards (S ("*.wav; *.aif,  ;'a;b'"));
    ASSERT_EQ (w.size(), 3u);
    EXPECT_EQ (w[1].toStdString(), "*.aif");
    EXPECT_EQ (w[2].toStdString(), "'a;b'");
    EXPECT_TRUE (ostrel::DirectoryIterator::fileMatches (w, S ("x.aif")));
    EXPECT_FALSE (ostrel::DirectoryIterator::fileMatches (w, S ("x.AIF")));
    EXPECT_TRUE (ostrel::matchesWildcard ("a?c*", "abcdef", false));
    // ? stands for one character and not one byte: é takes two bytes in UTF-8, and here * takes
    // caf, é matches itself and ? takes the x.
    EXPECT_TRUE (ostrel::matchesWildcard ("*é?", "caféx", false));
    EXPECT_FALSE (ostrel::matchesWildcard ("a*b", "acbc", false));
}

//==============================================================================
TEST_F (FileOps, UniqueNames)
{
    const ostrel::File folder (S (dir.path().string()));
    auto name = [&] (const char* prefix, const char* suffix, bool brackets) {
        return folder.getNonexistentChildFile (S (prefix), S (suffix), brackets).getFileName().toStdString();
    };
    // A free name is returned unchanged; numbering starts at 2 and takes the first free number, so
    // a2.txt present leads to a3.txt.
    EXPECT_EQ (name ("a", ".txt", false), "a.txt");
    dir.write ("a.txt", "");
    EXPECT_EQ (name ("a", ".txt", false), "a2.txt");
    dir.write ("a2.txt", "");
    EXPECT_EQ (name ("a", ".txt", false), "a3.txt");
    EXPECT_EQ (name ("a", ".txt", true), "a(2).txt");
    // A stem ending in a digit gets brackets even when none are asked for, since file12 would read
    // as another number. A number already in brackets goes on, (3) to (4); brackets holding other
    // text get a second pair, and empty ones continue from 0 to (1).
    dir.write ("file1.txt", "");
    EXPECT_EQ (name ("file1", ".txt", false), "file1(2).txt");
    dir.write ("report (3).txt", "");
    EXPECT_EQ (name ("report (3)", ".txt", false), "report (4).txt");
    dir.write ("notes(x).txt", "");
    EXPECT_EQ (name ("notes(x)", ".txt", false), "notes(x)(2).txt");
    dir.write ("a().txt", "");
    EXPECT_EQ (name ("a()", ".txt", false), "a(1).txt");

    EXPECT_EQ (P (at ("nope.wav").getNonexistentSibling()), dir.file ("nope.wav"));
    EXPECT_EQ (at ("a.txt").getNonexistentSibling (false).getFileName().toStdString(), "a3.txt");
}

TEST_F (FileOps, TemporaryFileReplacesTheTargetOrLeavesIt)
{
    dir.write ("song.wav", "old");
    {
        // The block ends the life of temp before the folder is inspected, so its clean-up is part
        // of what is tested.
        ostrel::TemporaryFile temp (at ("song.wav"), ostrel::TemporaryFile::hiddenName);
        const std::string tempName = temp.getFile().getFileName().toStdString();
        EXPECT_EQ (tempName.rfind (".song_temp", 0), 0u) << tempName;
        EXPECT_TRUE (temp.getFile().hasFileExtension (S ("wav")));
        EXPECT_FALSE (temp.getFile().exists()); // nothing created yet
        ASSERT_TRUE (temp.getFile().replaceWithText (S ("new")));
        EXPECT_TRUE (temp.overwriteTargetFileWithTemporary());
    }
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "song.wav"), "new");

    {
        ostrel::TemporaryFile unused (at ("song.wav"));
        EXPECT_FALSE (unused.overwriteTargetFileWithTemporary()); // nothing was written
    }
    EXPECT_EQ (gvn::test::TempDir::read (dir.path() / "song.wav"), "new");
    EXPECT_EQ (std::distance (fs::directory_iterator (dir.path()), fs::directory_iterator()), 1);

    // Neither file is created, so the names must differ without relying on one being on disk; the
    // dot in the suffix is optional.
    const ostrel::File t1 = ostrel::File::createTempFile (S (".tmp")), t2 = ostrel::File::createTempFile (S ("tmp"));
    EXPECT_NE (P (t1), P (t2));
    EXPECT_TRUE (t1.getParentDirectory().isDirectory());
    EXPECT_TRUE (t1.hasFileExtension (S ("tmp")));
}

//==============================================================================
TEST (SpecialLocations, FollowHomeAndXdgSettings)
{
    gvn::test::TempDir dir;
    const std::string home = P (ostrel::File::getSpecialLocation (ostrel::File::homeFolder));
    EXPECT_FALSE (home.empty());

    const char* oldConfig = std::getenv ("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate what getenv returned. The old pointer is later used
    // just to tell an unset variable from a set one.
    const std::string saved = oldConfig != nullptr ? oldConfig : "";
    setenv ("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // An entry may start with $HOME, which is expanded. Documents has no entry in the file, so the
    // answer falls back to the folder of that name in the home folder.
    dir.write ("user-dirs.dirs", "# comment\nXDG_MUSIC_DIR=\"$HOME/Sounds\"\n");
    EXPECT_EQ (P (ostrel::File::getSpecialLocation (ostrel::File::musicFolder)), home + "/Sounds");
    EXPECT_EQ (P (ostrel::File::getSpecialLocation (ostrel::File::documentsFolder)), home + "/Documents");
    EXPECT_EQ (P (ostrel::File::getSpecialLocation (ostrel::File::userLibraryFolder)), dir.path().string());
    if (oldConfig != nullptr)
        setenv ("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");

    EXPECT_TRUE (ostrel::File::getSpecialLocation (ostrel::File::tempFolder).isDirectory());
    EXPECT_TRUE (ostrel::File::getSpecialLocation (ostrel::File::executableFile).existsAsFile());
    EXPECT_TRUE (ostrel::File::getSpecialLocation (ostrel::File::hostExecutable).existsAsFile());
    EXPECT_TRUE (P (ostrel::File::getSpecialLocation (static_cast<ostrel::File::SpecialLocationType> (15))).empty());
}

TEST (DesktopActions, AnswerFailureWhereThereIsNoCounterpart)
{
    gvn::test::TempDir dir;
    const ostrel::File missing (S (dir.file ("missing")));
    EXPECT_TRUE (missing.moveToTrash());
    EXPECT_FALSE (missing.startAsProcess());
    EXPECT_FALSE (missing.addToDock());
    EXPECT_FALSE (missing.isBundle());
    EXPECT_TRUE (missing.getVersion().isEmpty());

    // An executable is started with its parameters as arguments, no shell in between.
    const std::string script = dir.write ("run.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/out.txt\"\n");
    fs::permissions (script, fs::perms (0755));
    // Quotes group, so two three is one argument, while $(touch and pwned) are split at the blank.
    // A shell would have run the command and created pwned, which the last check rules out.
    ASSERT_TRUE (ostrel::File (S (script)).startAsProcess (S ("one \"two three\" $(touch pwned) ;")));
    const fs::path out = dir.path() / "out.txt";
    // startAsProcess does not wait for the script. The first loop allows about 2 s for the file to
    // appear, the second about 0.2 s for content, because the redirection creates the file empty
    // before printf writes.
    for (int i = 0; i < 2000 && ! fs::exists (out); ++i)
        usleep (1000);
    for (int i = 0; i < 200 && gvn::test::TempDir::read (out).empty(); ++i)
        usleep (1000);
    EXPECT_EQ (gvn::test::TempDir::read (out), "one|two three|$(touch|pwned)|;|");
    EXPECT_FALSE (fs::exists (dir.path() / "pwned"));
}

TEST (Volumes, SpaceLabelRootsAndKinds)
{
    gvn::test::TempDir dir;
    const ostrel::File here (S (dir.path().string()));
    EXPECT_GT (here.getVolumeTotalSize(), 0);
    // For a missing path the query climbs to a parent that exists, but not without limit: the deep
    // path on the next line gives 0.
    EXPECT_EQ (here.getChildFile (S ("a/b/c")).getBytesFreeOnVolume() > 0, true); // three missing levels
    EXPECT_EQ (ostrel::File (S ("/nonexistent_q/a/b/c/d/e/f")).getVolumeTotalSize(), 0); // six missing levels
    EXPECT_EQ (here.getVolumeSerialNumber(), 0);
    EXPECT_FALSE (here.isOnCDRomDrive());
    (void) here.getVolumeLabel();       // may be empty in containers
    (void) here.isOnRemovableDrive();

    // Roots are appended to what the caller passed, so the two entries stay and / comes last.
    std::vector<ostrel::File> roots { ostrel::File (S ("/x")), ostrel::File (S ("/y")) };
    ostrel::File::findFileSystemRoots (roots);
    ASSERT_EQ (roots.size(), 3u);
    EXPECT_EQ (P (roots.back()), "/");
    // Hidden is decided by a dot at the start of the file's own name, not by dots elsewhere in the
    // path.
    EXPECT_TRUE (ostrel::File (S ("/a/.b")).isHidden());
    EXPECT_FALSE (ostrel::File (S ("/a.b/c")).isHidden());
}

//==============================================================================
TEST (SystemStats, MachineUserAndEnvironment)
{
    EXPECT_EQ (ostrel::SystemStats::getOperatingSystemName().toStdString().rfind ("Linux ", 0), 0u);
    EXPECT_GT (ostrel::SystemStats::getMemorySizeInMegabytes(), 0);
    EXPECT_GT (ostrel::SystemStats::getPageSize(), 0);
    EXPECT_FALSE (ostrel::SystemStats::getLogonName().isEmpty());
    EXPECT_EQ (ostrel::SystemStats::getCpuVendor().length(), 12);

    // One ending .local is removed, whatever its case; an inner one stays, so a.local.b.local
    // becomes a.local.b.
    for (auto [in, out] : { std::pair { "studio.local", "studio" }, { "Studio.LOCAL", "Studio" }, { "studio", "studio" }, { "a.local.b.local", "a.local.b" } })
        EXPECT_EQ (ostrel::SystemStats::stripLocalSuffix (S (in)).toStdString(), out);

    setenv ("OSTREL_TEST_EMPTY", "", 1);
    EXPECT_EQ (ostrel::SystemStats::getEnvironmentVariable (S ("OSTREL_TEST_EMPTY"), S ("default")).toStdString(), "");
    EXPECT_EQ (ostrel::SystemStats::getEnvironmentVariable (S ("OSTREL_TEST_UNSET_Q"), S ("default")).toStdString(), "default");

    ostrel::CPUInformation cpu;
    cpu.initialise();
    EXPECT_GE (cpu.numCpus, 1);
#if defined(__x86_64__)
    EXPECT_TRUE (cpu.hasSSE2);
#endif
}

TEST (SystemStats, CommandsAndDynamicLibraries)
{
    // Entries in the temp folder are counted before and after, so output captured through a file
    // that stayed behind would show.
    const auto before = std::distance (fs::directory_iterator (P (ostrel::File::getSpecialLocation (ostrel::File::tempFolder))), fs::directory_iterator());
    EXPECT_EQ (ostrel::_get_output_from_command_ (S ("echo hi")).toStdString(), "hi\n");
    const auto after = std::distance (fs::directory_iterator (P (ostrel::File::getSpecialLocation (ostrel::File::tempFolder))), fs::directory_iterator());
    EXPECT_EQ (before, after);
    EXPECT_EQ (ostrel::_run_system_command_ (S ("exit 0")), 0);

    ostrel::DynamicLibrary lib;
    EXPECT_EQ (lib.getFunction (S ("malloc")), nullptr);
    ASSERT_TRUE (lib.open (S ("")));
    EXPECT_NE (lib.getFunction (S ("malloc")), nullptr);
    EXPECT_FALSE (lib.open (S ("libnosuchlibrary_q.so")));
    EXPECT_EQ (lib.getNativeHandle(), nullptr); // the old one was closed
    // Runs of blanks, tabs and newlines separate once, and quotes hold b c together and are
    // removed from the result.
    EXPECT_EQ (std::vector<std::string> ({ "a", "b c", "d" }), ostrel::Process::splitArguments (S ("a  \"b c\"\td\n")));
}
} // namespace
