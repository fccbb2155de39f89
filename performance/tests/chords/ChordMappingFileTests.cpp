/*
 * Checks how the chord mapping file is loaded, replaced and reported, using real files.
 * loadChordsMapping reads chords_mapping from a folder and falls back to a default text when the
 * file is absent, empty, damaged or unreadable; a damaged file is first moved to a numbered
 * backup. Problems are posted to a notifier, which holds them until someone takes or delivers
 * them. Each test works in its own temporary folder through Loaded, except the last, which uses
 * the user folder and the shared dictionary of the process.
 */
#include "chords/BarChordDict.h"

#include "ReadOnlyFolder.h"
#include "SharedSingleton.h"
#include "StderrCapture.h"
#include "TempDir.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Outcome = BarChordDict::LoadOutcome;
using Kind = ChordFileNotice::Kind;

const std::string userLine = "My_chord=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\r\n";
// The first line is good and the second is not, so a test can tell whether records read before the
// damage are kept.
const std::string damagedText = userLine + "this line is not a chord\r\n";

/** A small default, so tests see which text the dictionary came from. */
const std::string defaultText = "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;\r\n"
                                "C_m=0,3,7 f1:-1,3,1,0,1,3 f2:-1,3,5,5,4,3 f3:8,10,10,8,8,8;\r\n";

ChordResource defaultResource()
{
    // The resource is made from a pointer into defaultText, which has static lifetime and so stays
    // valid for every load.
    return { defaultText.data(), defaultText.size() };
}

/** A dictionary loaded from a temp folder with its own queued notifier. */
struct Loaded
{
    // Declared first and so destroyed last: the folder outlives the notifier and the dictionary.
    gvn::test::TempDir dir { "gorvanth-chords" };
    QueuedChordFileNotifier notifier;
    std::unique_ptr<BarChordDict> dict = std::make_unique<BarChordDict> (BarChordDict::EmptyTag {});

    juce::File folder() const { return juce::File (dir.path().string()); }
    std::string mapping() const { return gvn::test::TempDir::read (dir.path() / "chords_mapping"); }
    std::string backup (int k) const { return gvn::test::TempDir::read (dir.path() / ("chords_mapping_backup" + std::to_string (k))); }

    BarChordDict::LoadReport load()
    {
        // Keeps what the load writes to stderr out of the test output; the capture ends with this
        // call.
        gvn::test::StderrCapture quiet;
        return dict->loadChordsMapping (folder(), notifier, defaultResource());
    }

    // The user texts hold at most one valid line, so two records with Cm as the second can only
    // come from the default.
    bool holdsDefault() const { return dict->numRecords() == 2 && dict->record (1).name == "Cm"; }
};

TEST (ChordMappingFile, MissingOrEmptyFileGetsTheDefaultSilently)
{
    // A file of zero bytes is treated like a missing one: the default is written in its place and
    // nobody is notified.
    for (bool createEmpty : { false, true })
    {
        Loaded t;
        if (createEmpty)
            t.dir.write ("chords_mapping", "");

        const auto report = t.load();
        EXPECT_EQ (report.outcome, Outcome::restored);
        EXPECT_EQ (t.mapping(), defaultText);
        EXPECT_TRUE (t.holdsDefault());
        EXPECT_TRUE (t.notifier.takePending().empty());
    }
}

TEST (ChordMappingFile, GoodAndBlankFilesAreReadAsTheyAreAndNeverRewritten)
{
    Loaded good;
    good.dir.write ("chords_mapping", userLine);
    EXPECT_EQ (good.load().outcome, Outcome::loaded);
    ASSERT_EQ (good.dict->numRecords(), 1);
    EXPECT_EQ (good.dict->record (0).name, "Mychord");
    EXPECT_EQ (good.mapping(), userLine);

    Loaded blank;
    // Blanks and line ends make a file that is not empty, so it counts as the user's choice: it
    // stays byte for byte and the dictionary has no chords.
    blank.dir.write ("chords_mapping", "\r\n  \r\n\t");
    EXPECT_EQ (blank.load().outcome, Outcome::blankFile);
    EXPECT_EQ (blank.dict->numRecords(), 0);
    EXPECT_EQ (blank.mapping(), "\r\n  \r\n\t");
    EXPECT_TRUE (good.notifier.takePending().empty());
    EXPECT_TRUE (blank.notifier.takePending().empty());
}

TEST (ChordMappingFile, DamagedFilesBecomeNumberedBackupsAndTheDefaultTakesTheirPlace)
{
    Loaded t;
    t.dir.write ("chords_mapping", damagedText);

    const auto first = t.load();
    EXPECT_EQ (first.outcome, Outcome::replacedDamaged);
    // Lines count from 1, and the good line comes first.
    EXPECT_EQ (first.parse.damagedLine, 2);
    EXPECT_EQ (first.backup.getFileName(), "chords_mapping_backup0");
    EXPECT_EQ (t.backup (0), damagedText);
    EXPECT_EQ (t.mapping(), defaultText);
    EXPECT_TRUE (t.holdsDefault());   // the lines before the damaged one are dropped

    const auto notices = t.notifier.takePending();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].kind, Kind::damaged);
    EXPECT_EQ (notices[0].title, "Chord mapping file is damaged!");
    EXPECT_TRUE (notices[0].message.startsWith ("Chord mapping file is damaged. Don't worry, Gorvanth will"));

    // A second damaged file finds backup0 taken; a folder at backup1 is passed over, untouched.
    t.dir.write ("chords_mapping_backup1/keep.txt", "mine");
    // The search for a free number starts at 0 again. 0 is a file and 1 a folder, so the second
    // backup gets 2, and the earlier backup is not overwritten.
    t.dir.write ("chords_mapping", "second;damaged\n");
    EXPECT_EQ (t.load().backup.getFileName(), "chords_mapping_backup2");
    EXPECT_EQ (t.backup (0), damagedText);
    EXPECT_EQ (t.backup (2), "second;damaged\n");
    EXPECT_EQ (gvn::test::TempDir::read (t.dir.path() / "chords_mapping_backup1" / "keep.txt"), "mine");
    EXPECT_EQ (t.mapping(), defaultText);
}

TEST (ChordMappingFile, FolderOrDanglingLinkAtTheFilesPlaceIsLeftAloneAndTheDefaultIsReadFromMemory)
{
    Loaded folder;
    // A folder cannot be read as a mapping, and replacing it would destroy what is inside. The
    // default is therefore used from memory only, and the notice tells that it could not be
    // written.
    folder.dir.write ("chords_mapping/inner/file.txt", "precious");
    EXPECT_EQ (folder.load().outcome, Outcome::defaultInMemory);
    EXPECT_TRUE (folder.holdsDefault());
    EXPECT_EQ (gvn::test::TempDir::read (folder.dir.path() / "chords_mapping" / "inner" / "file.txt"), "precious");
    auto notices = folder.notifier.takePending();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].kind, Kind::writeFailed);
    EXPECT_EQ (notices[0].title, "Failed to write in files towards Application Data Directory!");

    Loaded link;
    fs::create_symlink (link.dir.path() / "missing-target", link.dir.path() / "chords_mapping");
    EXPECT_EQ (link.load().outcome, Outcome::defaultInMemory);
    EXPECT_TRUE (link.holdsDefault());
    EXPECT_TRUE (fs::is_symlink (link.dir.path() / "chords_mapping"));
    // Writing through the dangling link would have created its target, so the target must still be
    // missing.
    EXPECT_FALSE (fs::exists (link.dir.path() / "missing-target"));
}

TEST (ChordMappingFile, LinkedFileIsReadThroughAndADamagedOneKeepsItsTarget)
{
    Loaded t;
    const auto target = t.dir.write ("elsewhere/my_chords", damagedText);
    // The mapping is reached through a link here, so moving the damaged file renames the link
    // itself. Its target keeps its content and place, and the new chords_mapping is an ordinary
    // file instead of a link.
    fs::create_symlink (target, t.dir.path() / "chords_mapping");

    const auto report = t.load();
    EXPECT_EQ (report.outcome, Outcome::replacedDamaged);
    EXPECT_EQ (gvn::test::TempDir::read (target), damagedText);   // the link moved, not its target
    EXPECT_TRUE (fs::is_symlink (t.dir.path() / "chords_mapping_backup0"));
    EXPECT_FALSE (fs::is_symlink (t.dir.path() / "chords_mapping"));
    EXPECT_EQ (t.mapping(), defaultText);
}

TEST (ChordMappingFile, UnwritableFolderKeepsTheDamagedFileAndLoadsOnce)
{
    Loaded t;
    t.dir.write ("chords_mapping", damagedText);
    gvn::test::ReadOnlyFolder readOnly (t.dir.path());
    // Where the folder cannot be made read-only the writes would succeed and the checks below
    // would mean nothing, so the test is skipped.
    if (! readOnly.problem().empty())
        GTEST_SKIP() << readOnly.problem();

    const auto report = t.load();
    // Write access comes back before the first check, so an ASSERT that leaves the test early
    // finds the folder already restored.
    readOnly.restore();

    EXPECT_EQ (report.outcome, Outcome::defaultInMemory);
    EXPECT_TRUE (t.holdsDefault());
    EXPECT_EQ (t.mapping(), damagedText);
    const auto notices = t.notifier.takePending();
    // Neither the move to a backup nor the writing of the default can work here. The user first
    // hears of the damage and then of the failed write, in that order.
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].kind, Kind::damaged);
    EXPECT_EQ (notices[1].kind, Kind::writeFailed);
}

TEST (ChordMappingFile, NoFreeBackupNameKeepsTheDamagedFileInPlace)
{
    Loaded t;
    // Takes each backup number from 0 to 9999, so the search ends without a free name. The damaged
    // file then has to stay where it is, because writing the default over it would lose the user's
    // text.
    for (int k = 0; k <= 9999; ++k)
        t.dir.write ("chords_mapping_backup" + std::to_string (k), "older");
    t.dir.write ("chords_mapping", damagedText);

    const auto report = t.load();
    EXPECT_EQ (report.outcome, Outcome::defaultInMemory);
    // Without a backup the report carries an empty File instead of a path that was never created.
    EXPECT_EQ (report.backup, juce::File());
    EXPECT_TRUE (t.holdsDefault());
    EXPECT_EQ (t.mapping(), damagedText);
    EXPECT_EQ (t.backup (0), "older");
    const auto notices = t.notifier.takePending();
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].kind, Kind::damaged);
    EXPECT_EQ (notices[1].kind, Kind::writeFailed);
}

TEST (ChordFileNotifier, NoticesReachThePresenterOnlyThroughDelivery)
{
    Loaded t;
    std::vector<juce::String> shown;
    std::thread::id shownOn;
    t.notifier.setPresenter ([&] (const ChordFileNotice& notice) {
        shown.push_back (notice.title);
        shownOn = std::this_thread::get_id();
    });

    // Loading on another thread posts and returns: nothing is shown there.
    t.dir.write ("chords_mapping", damagedText);
    std::thread loader ([&] { t.load(); });
    // After the join the loading is complete, so shown can be read here without a lock, and an
    // empty list proves that the loader thread did not call the presenter.
    loader.join();
    EXPECT_TRUE (shown.empty());

    // Delivery runs the presenter on the calling thread and returns how many notices it showed, so
    // the second call returns 0.
    EXPECT_EQ (t.notifier.deliverPending(), 1);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0], "Chord mapping file is damaged!");
    EXPECT_EQ (shownOn, std::this_thread::get_id());
    EXPECT_EQ (t.notifier.deliverPending(), 0);

    // An empty function removes the presenter. A notice posted after that is neither shown nor
    // dropped: deliverPending returns 0 and takePending still finds it.
    t.notifier.setPresenter ({});
    t.notifier.post (ChordFileNotice::writeFailure (t.folder()));
    EXPECT_EQ (t.notifier.deliverPending(), 0);   // waits for a presenter
    EXPECT_EQ (t.notifier.takePending().size(), 1u);
}

TEST (ChordMappingFile, SharedDictionaryLoadsFromTheUserFolderOncePerProcess)
{
    const auto root = UserDataFolder::root();
    // Removed before the first user exists, so the load meets a missing file and has to write the
    // built-in mapping.
    root.getChildFile ("chords_mapping").deleteFile();

    gvn::test::StderrCapture log;
    {
        // Both users share one dictionary, which lives until the last of them is gone. The inner
        // block ends before the log is read, so the line about its deletion is already there.
        SharedSingleton<BarChordDict>::User first;
        SharedSingleton<BarChordDict>::User second;
        auto* dict = SharedSingleton<BarChordDict>::getInstance();
        ASSERT_NE (dict, nullptr);
        // The count of 1164 records comes from the built-in mapping, not from the small default
        // text of the other tests.
        EXPECT_EQ (dict->numRecords(), 12 * 97);
        EXPECT_EQ (root.getChildFile ("chords_mapping").getSize(), (juce::int64) ChordResources::defaultMapping().size);
    }
    log.stop();

    const auto lines = log.lines();
    // The 12 is the length of the class name, in the form that typeid gives with GCC and Clang, so
    // renaming the class changes this text.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "CountedSingleton create:12BarChordDict"), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "CountedSingleton delete:12BarChordDict"), lines.end());
}
} // namespace
