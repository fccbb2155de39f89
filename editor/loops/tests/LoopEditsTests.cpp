// Group and loop edits: create, delete, rename, rate; missing folders and files; hostile names.

#include "LoopTestSupport.h"

#include "FormatCharacterNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using gvn::looptest::LoopsFolder;
using gvn::looptest::sampleLoop;

namespace
{
// Drives group and loop edits through LoopCollectionModel and checks each edit from two sides:
// what the model reports (tables, selection, lastError) and which names exist on disk. The fixture
// creates the Rock and Jazz folders before the model, in member order, so the model's first scan
// finds both. A folder added afterwards stays unknown to that model, and tests use this to set up
// clashes between table and disk. A test that needs such a folder listed builds a second model on
// the same root.
struct LoopEditsTest : ::testing::Test
{
    LoopsFolder f;
    juce::File rock = f.folder ("Rock star3");
    juce::File jazz = f.folder ("Jazz star1");
    LoopCollectionModel model { f.root };

    // Error messages quote full paths, so expected texts are built from the temporary root.
    juce::String path (const juce::String& relative) const { return f.root.getChildFile (relative).getFullPathName(); }
};
} // namespace

TEST_F (LoopEditsTest, RatingAGroupRenamesItsFolderAndKeepsItSelected)
{
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // The rating is part of the folder name, so changing only the stars from 3 to 5 still moves
    // the folder. The fixture's rock keeps the old path, which is why it must no longer exist.
    ASSERT_TRUE (model.modifyGroup ("Rock", "Rock", 5)) << model.lastError();
    EXPECT_TRUE (f.root.getChildFile ("Rock star5").isDirectory());
    EXPECT_FALSE (rock.exists());
    EXPECT_EQ (model.selectedGroup(), "Rock");
    EXPECT_EQ (model.groups()["Rock"].file, "Rock star5");

    // Repeating the edit makes the target the group's own folder, "Rock star5". That counts as an
    // existing directory, so an edit that changes nothing is refused.
    EXPECT_FALSE (model.modifyGroup ("Rock", "Rock", 5));
    EXPECT_EQ (model.lastError(), "New directory \"" + path ("Rock star5") + "\" already exists for group \"Rock\". Group property change failed.");

    // Now only the name changes. The selection and the table key both have to move to the new
    // name, or the model would still point at a group that is gone.
    ASSERT_TRUE (model.modifyGroup ("Rock", "Hard Rock", 5));
    EXPECT_EQ (model.selectedGroup(), "Hard Rock");
    EXPECT_FALSE (model.groups().contains ("Rock"));
    EXPECT_TRUE (f.root.getChildFile ("Hard Rock star5").isDirectory());
}

TEST_F (LoopEditsTest, GroupRenamesNeverReplaceAnything)
{
    // A name already in the table is refused with its own message, different from the one for a
    // folder found only on disk.
    EXPECT_FALSE (model.modifyGroup ("Rock", "Jazz", 3));
    EXPECT_EQ (model.lastError(), "New group name \"Jazz\" already exists.");

    // A folder on disk that is not in the table (it did not fit the scheme when scanned, or it
    // appeared later) is not replaced either.
    f.folder ("Funk star3");
    // The file inside lets the test tell a folder left alone from one replaced by an empty folder
    // of the same name.
    f.file ("Funk star3/theirs star3 bpm100.gvnloop", "x");
    EXPECT_FALSE (model.modifyGroup ("Rock", "Funk", 3));
    EXPECT_EQ (model.lastError(), "New directory \"" + path ("Funk star3") + "\" already exists for group \"Funk\". Group property change failed.");
    EXPECT_TRUE (rock.isDirectory());
    EXPECT_TRUE (f.root.getChildFile ("Funk star3/theirs star3 bpm100.gvnloop").existsAsFile());

    EXPECT_FALSE (model.modifyGroup ("Blues", "X", 3));
    EXPECT_EQ (model.lastError(), "Group \"Blues\" to be modified does not exist.");

    // Separators would lead to another folder, a leading "~" is read by JUCE as a home path, and a
    // line break is a control character. Each must be refused before anything moves.
    for (auto* bad : { "../Rock", "a/b", "~x", "nl\nhere" })
    {
        EXPECT_FALSE (model.modifyGroup ("Rock", bad, 3)) << bad;
        EXPECT_EQ (model.lastError(), "Name \"" + juce::String (bad) + "\" cannot be used as a file name.") << bad;
    }
    EXPECT_TRUE (rock.isDirectory());
    // Had "../Rock" been joined to the root as it stands, the folder would have landed here,
    // beside the root.
    EXPECT_FALSE (f.root.getParentDirectory().getChildFile ("Rock star3").exists());
}

TEST_F (LoopEditsTest, GroupNamesKeepJoinersAndDirectionMarksAndRefuseWhatHidesText)
{
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // Each accepted name is applied to Rock and then undone, so every row starts from the same two
    // folders and a failure can be traced to one character.
    for (const auto& c : gvn::test::formatCharacterNames)
    {
        const auto name = juce::String::fromUTF8 (c.utf8);
        EXPECT_EQ (model.modifyGroup ("Rock", name, 3), c.accepted) << c.character << ": " << model.lastError();
        if (c.accepted)
        {
            EXPECT_TRUE (f.root.getChildFile (name + " star3").isDirectory()) << c.character;
            EXPECT_EQ (model.selectedGroup(), name) << c.character;
            // A second model knows only what is on disk, so this shows that the name survives
            // being written as a folder name and scanned back.
            EXPECT_TRUE (LoopCollectionModel (f.root).groups().contains (name)) << c.character;
            // This is an assertion because later rows rename "Rock" again and would all fail for
            // the wrong reason without it.
            ASSERT_TRUE (model.modifyGroup (name, "Rock", 3)) << c.character << ": " << model.lastError();
        }
        else
        {
            EXPECT_EQ (model.lastError(), "Name \"" + name + "\" cannot be used as a file name.") << c.character;
            EXPECT_FALSE (model.groups().contains (name)) << c.character;
            EXPECT_TRUE (rock.isDirectory()) << c.character;
        }

        // A new group the same.
        EXPECT_EQ (model.createGroup (name, 2), c.accepted) << c.character << ": " << model.lastError();
        EXPECT_EQ (f.root.getChildFile (name + " star2").isDirectory(), c.accepted) << c.character;
        if (c.accepted)
        {
            // Removing the new group keeps the folder count at the end of the test meaningful.
            ASSERT_TRUE (model.deleteGroup (name)) << c.character;
        }
    }
    // Hidden entries are counted too, since the flags don't exclude them, so a leftover that can't
    // be seen in a listing would still show up.
    EXPECT_EQ (f.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "only Rock and Jazz are left";
}

TEST_F (LoopEditsTest, DeletingGroups)
{
    f.file ("Rock star3/riff star3 bpm120.gvnloop", "x");
    // Names that are not UTF-8 text go with their group (no string is made of them).
    const std::filesystem::path rockPath (rock.getFullPathName().toStdString());
    // The bytes go through std::filesystem because a juce::String could not carry them unchanged.
    // 0x80 is a continuation byte with no lead byte before it, so this is not valid UTF-8.
    std::ofstream (rockPath / std::string ("n\x80\x80\x22nnn_\x80\x22n star3 bpm120.gvnloop")) << "x";
    std::filesystem::create_directory (rockPath / std::string ("over\xC0\xAFlong"));
    // A file inside the oddly named folder forces the deletion to descend into it; removing an
    // empty folder would prove less.
    std::ofstream (rockPath / std::string ("over\xC0\xAFlong") / "inner") << "x";
    // Both a group and a loop are selected first, so that the deletion has two selections and a
    // loop table to clear.
    ASSERT_TRUE (model.selectGroup ("Rock"));
    ASSERT_TRUE (model.selectLoop ("riff"));
    ASSERT_TRUE (model.deleteGroup ("Rock"));
    EXPECT_FALSE (rock.exists());
    EXPECT_TRUE (model.selectedGroup().isEmpty());
    EXPECT_TRUE (model.selectedLoop().isEmpty());
    EXPECT_EQ (model.loops().size(), 0);

    EXPECT_FALSE (model.deleteGroup ("Rock"));
    EXPECT_EQ (model.lastError(), "Group \"Rock\" to be delete does not exist.");

    // The folder disappears behind the model's back. deleteGroup then returns false yet still
    // drops the entry, so a false result does not mean the table is unchanged.
    jazz.deleteRecursively();
    EXPECT_FALSE (model.deleteGroup ("Jazz"));
    EXPECT_EQ (model.lastError(), "Directory \"Jazz star1\" for group \"Jazz\" does not exist. Removed this futile group.");
    EXPECT_FALSE (model.groups().contains ("Jazz"));
}

TEST_F (LoopEditsTest, DeletingAGroupThatIsALinkRemovesOnlyTheLink)
{
    gvn::test::TempDir elsewhere;
    const auto outside = juce::File (elsewhere.path().string());
    ASSERT_TRUE (outside.getChildFile ("precious.txt").replaceWithText ("keep"));
    // The link is created inside the root and points to the outside folder, named so that it fits
    // the group scheme.
    ASSERT_TRUE (outside.createSymbolicLink (f.root.getChildFile ("Linked star2"), true));
    // The fixture's model scanned before the link existed, so a new one is needed to list it.
    LoopCollectionModel linked (f.root);
    ASSERT_TRUE (linked.groups().contains ("Linked"));
    ASSERT_TRUE (linked.deleteGroup ("Linked")) << linked.lastError();
    EXPECT_TRUE (outside.getChildFile ("precious.txt").existsAsFile());
    // The target still exists, so exists() would be true here if the link had stayed.
    EXPECT_FALSE (f.root.getChildFile ("Linked star2").exists());
}

TEST_F (LoopEditsTest, ModifyingAGroupWhoseFolderWentRemovesIt)
{
    jazz.deleteRecursively();
    // As with deletion, the failed edit removes the stale entry, and no group called Fusion takes
    // its place.
    EXPECT_FALSE (model.modifyGroup ("Jazz", "Fusion", 2));
    EXPECT_EQ (model.lastError(), "Directory \"Jazz star1\" for group \"Jazz\" does not exist. Removed this futile group.");
    EXPECT_FALSE (model.groups().contains ("Jazz"));
}

TEST_F (LoopEditsTest, CreatingGroups)
{
    ASSERT_TRUE (model.createGroup ("Funk", 2)) << model.lastError();
    EXPECT_TRUE (f.root.getChildFile ("Funk star2").isDirectory());
    EXPECT_EQ (model.groups()["Funk"].stars, 2);
    // Names are compared without the rating: "Funk star4" would be a free folder name, but Funk is
    // already listed.
    EXPECT_FALSE (model.createGroup ("Funk", 4));
    EXPECT_EQ (model.lastError(), "New group name \"Funk\" already exists.");
    f.folder ("Soul star3");
    EXPECT_FALSE (model.createGroup ("Soul", 3)) << "an unlisted folder of that name stays the user's";
    EXPECT_FALSE (model.createGroup ("../x", 3));

    gvn::test::TempDir dir;
    // The root given here does not exist yet, so the scan has nothing to read and createGroup has
    // to make the parent folder too.
    LoopCollectionModel fresh (juce::File (dir.path().string()).getChildFile ("loops"));
    ASSERT_TRUE (fresh.createGroup ("First", 3)) << "the first group makes the loops folder";
    EXPECT_TRUE (fresh.root().getChildFile ("First star3").isDirectory());
}

TEST_F (LoopEditsTest, LoopEditsChangeFileNamesAndKeepTheStoredTempoExactly)
{
    // The contents are only "x", which is enough because these edits change file names and don't
    // parse the loop.
    f.file ("Rock star3/riff star3 bpm120.gvnloop", "x");
    f.file ("Rock star3/slow star2 bpm92.5.gvnloop", "x");
    f.file ("Rock star3/odd star2 bpm92.123456789.gvnloop", "x");
    ASSERT_TRUE (model.selectGroup ("Rock"));

    // Passing the old name with a new tempo moves the file from "bpm120" to "bpm92.5"; the old
    // name must not remain beside it.
    ASSERT_TRUE (model.modifyLoop ("riff", "riff", 3, 92.5f));
    EXPECT_TRUE (rock.getChildFile ("riff star3 bpm92.5.gvnloop").existsAsFile());
    EXPECT_FALSE (rock.getChildFile ("riff star3 bpm120.gvnloop").exists());

    // rateLoop and renameLoop each change one part of the file name and must carry the others
    // over: the new 5 stars and the 92.5 tempo both survive the rename that follows.
    ASSERT_TRUE (model.rateLoop ("slow", 5));
    EXPECT_TRUE (rock.getChildFile ("slow star5 bpm92.5.gvnloop").existsAsFile());
    ASSERT_TRUE (model.renameLoop ("slow", "slower"));
    EXPECT_TRUE (rock.getChildFile ("slower star5 bpm92.5.gvnloop").existsAsFile());
    std::int8_t stars = 0;
    float bpm = 0.0f;
    ASSERT_TRUE (model.getLoopProps ("slower", stars, bpm));
    EXPECT_EQ (stars, 5);
    EXPECT_EQ (bpm, 92.5f);

    // A tempo written with more digits than "%g" prints keeps its text through a rename.
    ASSERT_TRUE (model.getLoopProps ("odd", stars, bpm));
    const auto oddTempo = bpm;
    // Formatting the float again with "%g" would give 92.1235, six significant digits, and the
    // tempo would drift. The text from the old file name has to be reused.
    ASSERT_TRUE (model.renameLoop ("odd", "even"));
    EXPECT_TRUE (rock.getChildFile ("even star2 bpm92.123456789.gvnloop").existsAsFile());
    ASSERT_TRUE (model.getLoopProps ("even", stars, bpm));
    EXPECT_EQ (bpm, oddTempo);
    // Scanning afresh parses the tempo from the new file name, so equality here proves that the
    // text and not just the value in memory was kept.
    LoopCollectionModel rescanned (f.root);
    ASSERT_TRUE (rescanned.selectGroup ("Rock"));
    ASSERT_TRUE (rescanned.getLoopProps ("even", stars, bpm));
    EXPECT_EQ (bpm, oddTempo);
}

TEST_F (LoopEditsTest, RenamingTheSelectedLoopKeepsItSelectedAndCached)
{
    ASSERT_TRUE (model.selectGroup ("Rock"));
    ASSERT_TRUE (model.createLoop ("riff", sampleLoop(), 480, {}, 120.0f));
    ASSERT_TRUE (model.selectLoop ("riff"));
    juce::MidiMessageSequence e;
    std::int16_t t = 0;
    TSVSerializer s;
    // Reading the content fills the cache, which the rename below must not empty.
    ASSERT_TRUE (model.getSelectedLoopContent (e, t, s));
    ASSERT_TRUE (model.modifyLoop ("riff", "intro", 4, 100.0f));
    EXPECT_EQ (model.selectedLoop(), "intro");
    EXPECT_TRUE (model.isPreloaded());
    EXPECT_FALSE (model.loops().contains ("riff"));
}

TEST_F (LoopEditsTest, LoopRenamesNeverReplaceAndRefuseBadNamesAndTempos)
{
    f.file ("Rock star3/riff star3 bpm120.gvnloop", "mine");
    f.file ("Rock star3/lead star3 bpm120.gvnloop", "lead");
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // Written after selectGroup listed the folder, so the model has no entry for "solo" and only
    // the move itself can notice the clash.
    f.file ("Rock star3/solo star3 bpm120.gvnloop", "theirs");   // appeared after the scan

    EXPECT_FALSE (model.modifyLoop ("riff", "lead", 3, 120.0f));
    EXPECT_EQ (model.lastError(), "New loop name \"lead\" in group \"Rock\" already exists.");
    EXPECT_FALSE (model.renameLoop ("riff", "solo"));
    EXPECT_EQ (model.lastError(), "Failed to move loop file from \"" + path ("Rock star3/riff star3 bpm120.gvnloop") + "\" to \""
                                      + path ("Rock star3/solo star3 bpm120.gvnloop") + "\".");
    EXPECT_EQ (rock.getChildFile ("solo star3 bpm120.gvnloop").loadFileAsString(), "theirs");
    EXPECT_EQ (rock.getChildFile ("riff star3 bpm120.gvnloop").loadFileAsString(), "mine");

    for (auto* bad : { "../riff", "a/b", "~riff", "" })
    {
        if (juce::String (bad).isEmpty())
            continue;
        EXPECT_FALSE (model.renameLoop ("riff", bad)) << bad;
        EXPECT_EQ (model.lastError(), "Name \"" + juce::String (bad) + "\" cannot be used as a file name.");
    }
    // Zero, negative, too large, infinite and NaN tempos are refused in an edit, before the file
    // is renamed.
    for (float bad : { 0.0f, -1.0f, 1001.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_FALSE (model.modifyLoop ("riff", "riff", 3, bad)) << bad;
    EXPECT_EQ (rock.getChildFile ("riff star3 bpm120.gvnloop").loadFileAsString(), "mine");

    EXPECT_FALSE (model.modifyLoop ("nope", "x", 3, 120.0f));
    EXPECT_EQ (model.lastError(), "No loop named \"nope\" in group \"Rock\".");
    // A new model has no group selected, which is reported before the loop name is looked up.
    LoopCollectionModel none (f.root);
    EXPECT_FALSE (none.modifyLoop ("riff", "x", 3, 120.0f));
    EXPECT_EQ (none.lastError(), "Cannot operate on loop without any group selected.");
}

TEST_F (LoopEditsTest, DeletingLoops)
{
    f.file ("Rock star3/riff star3 bpm120.gvnloop", "x");
    f.file ("Rock star3/gone star3 bpm120.gvnloop", "x");
    ASSERT_TRUE (model.selectGroup ("Rock"));
    ASSERT_TRUE (model.selectLoop ("riff"));
    ASSERT_TRUE (model.deleteLoop ("riff"));
    EXPECT_FALSE (rock.getChildFile ("riff star3 bpm120.gvnloop").exists());
    EXPECT_TRUE (model.selectedLoop().isEmpty());
    std::int8_t stars = 0;
    float bpm = 0.0f;
    // Deleting the selected loop clears the selection, so this read has nothing to work on and
    // reports that.
    EXPECT_FALSE (model.readSelectedLoop (stars, bpm));
    EXPECT_EQ (model.lastError(), "No loop is selected.");

    rock.getChildFile ("gone star3 bpm120.gvnloop").deleteFile();
    // The rename finds the file missing, fails and drops the entry. That is why the deletion below
    // reports an unknown loop and not a missing file.
    EXPECT_FALSE (model.renameLoop ("gone", "back"));
    EXPECT_EQ (model.lastError(), "Loop file \"" + path ("Rock star3/gone star3 bpm120.gvnloop") + "\" does not exist.");
    EXPECT_FALSE (model.loops().contains ("gone"));
    EXPECT_FALSE (model.deleteLoop ("gone"));
    EXPECT_EQ (model.lastError(), "No loop named \"gone\" in group \"Rock\".");
}
