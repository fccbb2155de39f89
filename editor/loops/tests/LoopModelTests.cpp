// The loop library model: group scan, loop scan, selection, queries, starter loops.

#include "LoopTestSupport.h"

#include "LoopNames.h"
#include "StarterLoops.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using gvn::looptest::LoopsFolder;

namespace
{
// Runs LoopCollectionModel against real folders on disk. The scan and selection tests lay out
// group folders and loop files, build a model, which reads the groups, and then select a group,
// which reads that group's loops; a loop can be selected only after that. Some tests change the
// disk between these calls, because the model's maps hold what was read earlier and are no live
// view. Failures come back as false plus a text in lastError(). The last two tests cover the
// starter loops: their installation, and the pattern text they are made from. The helper here
// copies a model map into an ordered one for lookups.
std::map<juce::String, LoopProps> entries (const LoopPropsMap& map)
{
    // at() of a std::map throws on a missing key, so a group or loop that was not found fails the
    // test instead of reading as a default entry.
    std::map<juce::String, LoopProps> out;
    for (LoopPropsMap::Iterator i (map); i.next();)
        out[i.getKey()] = i.getValue();
    return out;
}
} // namespace

TEST (LoopModel, MissingOrEmptyFolderGivesNoGroups)
{
    // The root below is a child that was never created. That is no error for the constructor: the
    // group map is just empty, and a later request for a named group is what fails.
    gvn::test::TempDir dir;
    LoopCollectionModel missing (juce::File (dir.path().string()).getChildFile ("loops"));
    EXPECT_EQ (missing.groups().size(), 0);
    EXPECT_FALSE (missing.selectGroup ("Rock"));
    EXPECT_EQ (missing.lastError(), "Group \"Rock\" does not exist.");

    LoopsFolder f;
    LoopCollectionModel empty (f.root);
    EXPECT_EQ (empty.groups().size(), 0);
    EXPECT_TRUE (empty.selectedGroup().isEmpty());
    EXPECT_TRUE (empty.selectGroup ("")) << "an empty name clears the selection";
}

TEST (LoopModel, GroupScanFollowsTheNamingScheme)
{
    LoopsFolder f;
    // Five of these seven are groups. "Rock" has no star piece and "Rock stars" has no number
    // after "star". The name is what stands before the last space, so "My  Rock star4" keeps both
    // inner spaces and " star2" gives the empty name.
    for (auto* name : { "Rock", "Rock stars", "Blues star3", "My  Rock star4", " star2", "Jazz star010", ".hidden star1" })
        f.folder (name);
    // The name is well formed, but a plain file must not count as a group; otherwise there would
    // be six entries below.
    f.file ("Metal star5", "a file, not a folder");

    LoopCollectionModel model (f.root);
    const auto groups = entries (model.groups());
    ASSERT_EQ (groups.size(), 5u);
    EXPECT_EQ (groups.at ("Blues").file, "Blues star3");
    EXPECT_EQ (groups.at ("Blues").stars, 3);
    EXPECT_EQ (groups.at ("My  Rock").stars, 4);
    EXPECT_EQ (groups.at ("").file, " star2");
    // The leading 0 of "010" makes the number octal: 1 * 8 + 0 = 8.
    EXPECT_EQ (groups.at ("Jazz").stars, 8);
    EXPECT_EQ (groups.at (".hidden").stars, 1);
}

TEST (LoopModel, TwoFoldersOfOneGroupGiveOneEntry)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    f.folder ("Rock star5");
    LoopCollectionModel model (f.root);
    ASSERT_EQ (model.groups().size(), 1);
    const auto rock = model.groups()["Rock"];
    // Both folders give the key "Rock", and the order of a directory listing is not fixed, so
    // either may win. The file and the stars must still come from the same folder.
    EXPECT_TRUE (rock.file == "Rock star3" || rock.file == "Rock star5");
    EXPECT_EQ (rock.stars, rock.file == "Rock star3" ? 3 : 5);
}

TEST (LoopModel, SelectingAGroupListsItsLoops)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    // Three of these ten become loops: "riff", "a b" and ".h". The others lack the star or the bpm
    // piece, have a tempo that is infinite, too large or not a number, or end in something other
    // than ".gvnloop", whose case matters.
    for (auto* name : { "riff star2 bpm120.gvnloop", "riff bpm120.gvnloop", "riff2 star2.gvnloop", "a b star1 bpm92.5.gvnloop",
                        "x star3 bpminf.gvnloop", "y star3 bpm1e9.gvnloop", "z star3 bpmnan.gvnloop", "w star3 bpm120.mid",
                        ".h star1 bpm60.gvnloop", "u star3 bpm120.GVNLOOP" })
        f.file (juce::String ("Rock star3/") + name, "x");
    // A folder with a valid loop file name must not be listed as a loop.
    f.folder ("Rock star3/sub star1 bpm120.gvnloop");

    LoopCollectionModel model (f.root);
    ASSERT_TRUE (model.selectGroup ("Rock"));
    EXPECT_EQ (model.selectedGroup(), "Rock");
    const auto loops = entries (model.loops());
    juce::StringArray names;
    for (const auto& [name, props] : loops)
        names.add (props.file);
    ASSERT_EQ (loops.size(), 3u) << names.joinIntoString (" | ");
    EXPECT_EQ (loops.at ("riff").stars, 2);
    EXPECT_EQ (loops.at ("riff").bpm, 120.0f);
    EXPECT_EQ (loops.at ("a b").bpm, 92.5f);
    EXPECT_EQ (loops.at ("a b").file, "a b star1 bpm92.5.gvnloop");
    EXPECT_EQ (loops.at (".h").bpm, 60.0f);
}

TEST (LoopModel, NamesThatAreNotUtf8AreLeftOut)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    // The path is kept as a std::string so that the malformed bytes below reach the file system as
    // they are, without passing through a juce::String.
    const auto rock = f.root.getChildFile ("Rock star3").getFullPathName().toStdString();
    for (const std::string name : { "bad\xff\xff\xff\x7f star3 bpm120.gvnloop", "\x93x star1 bpm90.gvnloop", "ok star2 bpm100.gvnloop" })
        std::ofstream (rock + "/" + name) << "x";
    // \xc3 opens a two-byte UTF-8 sequence, but a space follows it, so the folder name is
    // malformed although its star piece is fine.
    std::filesystem::create_directory (f.root.getFullPathName().toStdString() + "/Bad\xc3 star2");

    LoopCollectionModel model (f.root);
    EXPECT_EQ (model.groups().size(), 1);
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // \xff never occurs in UTF-8, and \x93 is a continuation byte with nothing before it. Both
    // names are otherwise complete, so their encoding alone keeps them out.
    ASSERT_EQ (model.loops().size(), 1);
    EXPECT_TRUE (model.loops().contains ("ok"));
}

TEST (LoopModel, FirstListedFileOfALoopNameWins)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    f.file ("Rock star3/riff star2 bpm120.gvnloop", "x");
    f.file ("Rock star3/riff star4 bpm90.gvnloop", "x");
    LoopCollectionModel model (f.root);
    ASSERT_TRUE (model.selectGroup ("Rock"));
    ASSERT_EQ (model.loops().size(), 1);
    const auto riff = model.loops()["riff"];
    // The listing order decides which file wins, so both results are allowed, but only as whole
    // pairs: 2 stars with tempo 90 would mean that two files were mixed into one entry.
    EXPECT_TRUE ((riff.stars == 2 && riff.bpm == 120.0f) || (riff.stars == 4 && riff.bpm == 90.0f));
}

TEST (LoopModel, ReselectingAGroupRescansOnlyAfterAnotherGroup)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    f.folder ("Jazz star1");
    LoopCollectionModel model (f.root);
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // Written after the loops of "Rock" were read, so the model's map is now out of date on
    // purpose.
    f.file ("Rock star3/new star3 bpm100.gvnloop", "x");
    ASSERT_TRUE (model.selectGroup ("Rock"));
    EXPECT_EQ (model.loops().size(), 0) << "the same group is not rescanned";
    ASSERT_TRUE (model.selectGroup ("Jazz"));
    ASSERT_TRUE (model.selectGroup ("Rock"));
    EXPECT_EQ (model.loops().size(), 1);
}

TEST (LoopModel, GroupWhoseFolderWentIsDroppedAndTheSelectionStays)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    f.folder ("Jazz star1");
    LoopCollectionModel model (f.root);
    ASSERT_TRUE (model.selectGroup ("Rock"));
    // The folder goes after the group scan, so the map still lists "Jazz" and the failure comes
    // from the folder check, not from an unknown name. That is why the message differs from the
    // "does not exist" one.
    f.root.getChildFile ("Jazz star1").deleteRecursively();
    EXPECT_FALSE (model.selectGroup ("Jazz"));
    EXPECT_EQ (model.lastError(), "Group directory \"" + f.root.getChildFile ("Jazz star1").getFullPathName()
                                      + "\" not exist, clear this group.");
    EXPECT_FALSE (model.groups().contains ("Jazz"));
    EXPECT_EQ (model.selectedGroup(), "Rock");
}

TEST (LoopModel, LoopSelectionAndQueries)
{
    LoopsFolder f;
    f.folder ("Rock star3");
    f.file ("Rock star3/riff star2 bpm92.5.gvnloop", "x");
    f.file ("Rock star3/lead star5 bpm140.gvnloop", "x");
    LoopCollectionModel model (f.root);

    std::int8_t stars = 0;
    float bpm = 0.0f;
    // With no group selected, each of the three calls fails with its own text, so the messages are
    // compared one by one.
    EXPECT_FALSE (model.selectLoop ("riff"));
    EXPECT_EQ (model.lastError(), "Cannot select loop with no group selected.");
    EXPECT_FALSE (model.getLoopProps ("riff", stars, bpm));
    EXPECT_EQ (model.lastError(), "Cannot operate on loop without any group selected.");
    EXPECT_FALSE (model.readSelectedLoop (stars, bpm));
    EXPECT_EQ (model.lastError(), "No loop is selected.");

    ASSERT_TRUE (model.selectGroup ("Rock"));
    EXPECT_FALSE (model.selectLoop ("solo"));
    EXPECT_EQ (model.lastError(), "Loop \"solo\" does not exist.");
    EXPECT_FALSE (model.getLoopProps ("solo", stars, bpm));
    EXPECT_EQ (model.lastError(), "No loop named \"solo\" in group \"Rock\".");

    // lastError() gives a reference that can be written to, so a marker text shows whether a
    // successful call touches it.
    model.lastError() = "kept";
    ASSERT_TRUE (model.selectLoop ("riff"));
    EXPECT_EQ (model.lastError(), "kept") << "success leaves the last error alone";
    ASSERT_TRUE (model.readSelectedLoop (stars, bpm));
    EXPECT_EQ (stars, 2);
    EXPECT_EQ (bpm, 92.5f);

    // The empty name is a request to clear the loop selection, not a failed lookup.
    ASSERT_TRUE (model.selectLoop (""));
    EXPECT_TRUE (model.selectedLoop().isEmpty());
    // A loop is selected again first, so that the checks below show that clearing the group also
    // clears the loop selection and the loop map.
    ASSERT_TRUE (model.selectLoop ("lead"));
    model.clearGroupSelection();
    EXPECT_TRUE (model.selectedGroup().isEmpty());
    EXPECT_TRUE (model.selectedLoop().isEmpty());
    EXPECT_EQ (model.loops().size(), 0);
}

TEST (LoopModel, StarterLoopsAreInstalledOnlyWhenThereIsNoLoopsFolder)
{
    const auto userRoot = UserDataFolder::root();
    const auto loops = userRoot.getChildFile ("loops");
    // The installation depends on this folder being absent, so it has to go before the model is
    // built.
    loops.deleteRecursively();

    {
        LoopCollectionModel model;
        EXPECT_EQ (model.root(), loops);
        EXPECT_TRUE (model.groups().contains ("Clean"));
        EXPECT_TRUE (model.groups().contains ("Ambients"));
        EXPECT_GE (model.groups().size(), 4);
        for (LoopPropsMap::Iterator g (model.groups()); g.next();)
        {
            // loops() holds the loops of the selected group only, so each group is selected before
            // its loops are counted.
            ASSERT_TRUE (model.selectGroup (g.getKey()));
            EXPECT_GE (model.loops().size(), 3) << g.getKey();
            EXPECT_LE (model.loops().size(), 6) << g.getKey();
            for (LoopPropsMap::Iterator l (model.loops()); l.next();)
            {
                ASSERT_TRUE (model.selectLoop (l.getKey()));
                // Fresh containers for each loop, so the counts below cannot include anything left
                // from the loop before.
                juce::MidiMessageSequence events;
                std::int16_t ticks = 0;
                TSVSerializer settings;
                ASSERT_TRUE (model.getSelectedLoopContent (events, ticks, settings)) << model.lastError();
                EXPECT_EQ (ticks, StarterLoops::ticksPerQuarter);
                EXPECT_GT (events.getNumEvents(), 2);
                EXPECT_EQ (settings.size(), 0);
            }
        }
    }

    // The user's own library is left alone: a deleted group stays deleted.
    loops.getChildFile ("Clean star4").deleteRecursively();
    // The loops folder itself still exists, and that alone decides: no starter loops are written,
    // not even the missing group.
    LoopCollectionModel again;
    EXPECT_FALSE (again.groups().contains ("Clean"));
    loops.deleteRecursively();
}

TEST (LoopModel, StarterPatternsGiveTheirNotes)
{
    const auto events = StarterLoops::eventsOfPattern ("cc1=110@0 0:0.5:E2+B2:90 1:1:F#3 2:1:Bb1 3:1:H2 x");
    // One beat is 480 ticks. "0:0.5:E2+B2:90" starts notes 40 and 47 (28 and 2f in hex) at 0 with
    // velocity 90 (5a) and ends them at 0.5 * 480 = 240. Without a velocity, a note gets 100 (64).
    // "3:1:H2" and "x" cannot be read and add no events, and the items before them still count.
    const std::vector<std::string> expected = {
        "0 b0 01 6e", "0 90 28 5a", "0 90 2f 5a", "240 80 28 00", "240 80 2f 00",
        "480 90 36 64", "960 80 36 00", "960 90 22 64", "1440 80 22 00",
    };
    EXPECT_EQ (gvn::looptest::describe (events), expected);
    for (const auto& loop : StarterLoops::all())
    {
        EXPECT_TRUE (LoopNames::isAcceptedTempo (loop.bpm)) << loop.name;
        int notes = 0;
        for (int i = 0; i < loop.events.getNumEvents(); ++i)
            if (loop.events.getEventPointer (i)->message.isNoteOn())
            {
                ++notes;
                // JUCE sets this link when note-ons and note-offs are matched, so a null here
                // means a note without a known end.
                EXPECT_NE (loop.events.getEventPointer (i)->noteOffObject, nullptr) << loop.name;
            }
        EXPECT_GE (notes, 4) << loop.name << ": every pattern item parsed";
    }
}
