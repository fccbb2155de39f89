// ".gvnloop" files: writing a new loop, reading the selected loop, damaged files.

#include "LoopTestSupport.h"

#include "FileSizeLimit.h"
#include "FormatCharacterNames.h"
#include "LoopFile.h"
#include "MidiShapes.h"
#include "ReadOnlyFolder.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

using gvn::looptest::describe;
using gvn::looptest::LoopsFolder;
using gvn::looptest::sampleLoop;

namespace
{
// Checks how loops are stored and read back: the model writes a loop into the selected group's
// folder, and the tests then inspect the bytes, select the loop and read it again. A loop file is
// a four-byte length, a MIDI file of that length and then the settings as text, and the damage
// tests break each of these parts in turn. Other tests cover the cache, refused names, failed
// writes and the temporary export file. The settings built here give the round trips a few entries
// to compare.
TSVSerializer someSettings()
{
    TSVSerializer s;
    s.setString ("master vol.", "0.5");
    s.setString ("currPatch", "factory");
    s.setInt ("x", 7);
    return s;
}

/** The loop file LoopFile::encode writes for these events. */
juce::MemoryBlock encoded (const juce::MidiMessageSequence& events, int ticks, const TSVSerializer& settings)
{
    juce::MemoryBlock bytes;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ (LoopFile::encode (events, ticks, settings, bytes), LoopEvents::Result::ok);
    return bytes;
}

struct LoopFileTest : ::testing::Test
{
    LoopsFolder f;
    juce::File rock = f.folder ("Rock star3");
    LoopCollectionModel model { f.root };

    // New loops go into the selected group, so each test needs this selection first. It is made in
    // SetUp because a fatal failure there skips the test body, and ASSERT macros can't be used in
    // a constructor.
    void SetUp() override { ASSERT_TRUE (model.selectGroup ("Rock")); }

    // Reads whichever loop is selected, so a test has to call selectLoop first.
    bool read (juce::MidiMessageSequence& events, std::int16_t& ticks, TSVSerializer& settings)
    {
        return model.getSelectedLoopContent (events, ticks, settings);
    }
};
} // namespace

TEST_F (LoopFileTest, WrittenLoopReadsBackWithTheSameEventsTimeBaseAndSettings)
{
    auto events = sampleLoop();
    // These two events are added to show what is left out of a stored loop: neither a program
    // change nor a meta event comes back when it is read.
    events.addEvent (juce::MidiMessage::programChange (1, 5), 10);
    events.addEvent (juce::MidiMessage::textMetaEvent (3, "name"), 0);
    const auto settings = someSettings();

    ASSERT_TRUE (model.createLoop ("riff", events, 480, settings, 120.0f)) << model.lastError();
    // createLoop takes no rating, and a new loop gets three stars.
    const auto file = rock.getChildFile ("riff star3 bpm120.gvnloop");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (model.loops()["riff"].stars, 3);
    EXPECT_EQ (model.loops()["riff"].bpm, 120.0f);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // The length is stored lowest byte first: bytes 16, 1, 0, 0 would mean 16 + 256 = 272 bytes of
    // MIDI.
    const auto n = (int) (b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24));
    // Strictly less, because the settings text must still follow the MIDI part.
    ASSERT_LT (4 + n, (int) bytes.getSize());
    EXPECT_EQ (std::string ((const char*) b + 4, 4), "MThd");
    EXPECT_EQ (b[4 + 9], 1) << "format 1";
    EXPECT_EQ (b[4 + 11], 1) << "one track";
    // MIDI headers store the time base highest byte first, the opposite of the length prefix: 480
    // is the bytes 1 and 224, as 256 + 224 = 480.
    EXPECT_EQ ((b[4 + 12] << 8) | b[4 + 13], 480);
    // Everything after the prefix and the MIDI part is settings text, with no length of its own;
    // the end of the file ends it.
    EXPECT_EQ (std::string ((const char*) b + 4 + n, bytes.getSize() - 4 - (size_t) n), settings.toText());

    ASSERT_TRUE (model.selectLoop ("riff"));
    juce::MidiMessageSequence readEvents;
    std::int16_t ticks = 0;
    TSVSerializer readSettings;
    ASSERT_TRUE (read (readEvents, ticks, readSettings)) << model.lastError();
    // The comparison uses a fresh sample without the two added events, so it fails both when they
    // survive and when filtering loses anything else.
    EXPECT_EQ (describe (readEvents), describe (sampleLoop())) << "program change and meta event filtered";
    EXPECT_EQ (ticks, 480);
    EXPECT_TRUE (readSettings.equals (settings));
    for (int i = 0; i < readEvents.getNumEvents(); ++i)
    {
        // Note-ons must be linked to their note-offs again after reading, since the MIDI bytes
        // hold no such links.
        if (readEvents.getEventPointer (i)->message.isNoteOn())
        {
            EXPECT_NE (readEvents.getEventPointer (i)->noteOffObject, nullptr);
        }
    }
}

TEST_F (LoopFileTest, ImportedShapesReadBackExactlyAsTheyWereStored)
{
    using namespace gvn::midishapes;
    const auto oneTrack = [] (const std::string& events) { return smf (0, 96, { trackChunk (events) }); };
    // The last column is the number of events expected after import, which can differ from the
    // number in the file: 20000 note-ons of one key at one tick leave 1, and 500 on/off pairs of
    // one key leave 501. A value of -1 means the count is not checked, but the round trip still
    // is.
    const struct { const char* name; std::string file; int events; } shapes[] = {
        { "20000 note-ons of one key at one tick", oneTrack (oneKeyAtOneTick (20000)), 1 },
        { "program changes, then one key at one tick", oneTrack (programChangesThenOneKeyAtOneTick (500, 500)), 1 },
        { "on/off pairs of one key at one tick", oneTrack (onOffPairsAtOneTick (500, 1)), 500 + 1 },
        { "on/off pairs of 128 keys at one tick", oneTrack (onOffPairsAtOneTick (500, 128)), 500 + 128 },
        { "one key retriggered every tick", oneTrack (oneKeyRetriggeredEveryTick (500)), 2 * 500 - 1 },
        { "every key held around controllers", oneTrack (allKeysHeldAroundControllers (300)), 2 * 2048 + 300 },
        { "retriggers among other keys' note-ons", oneTrack (gvn::looptest::ev (0, { 0x90, 60, 100 }) + gvn::looptest::ev (5, { 0x90, 62, 100 })
                                                             + gvn::looptest::ev (0, { 0xB0, 1, 5 }) + gvn::looptest::ev (0, { 0x90, 60, 90 })
                                                             + gvn::looptest::ev (0, { 0x90, 60, 80 }) + gvn::looptest::ev (0, { 0x80, 62, 0 })), 6 },
        { "a realistic song", realisticSong (60000), -1 },
    };
    int n = 0;
    for (const auto& shape : shapes)
    {
        // The false tells the stream not to copy the data. It reads directly from shape.file,
        // which outlives it.
        juce::MemoryInputStream in (shape.file.data(), shape.file.size(), false);
        juce::MidiMessageSequence imported;
        std::int16_t ticks = 0;
        juce::String error;
        ASSERT_TRUE (LoopCollectionModel::readMidiContent (in, imported, ticks, error)) << shape.name << ": " << error;
        if (shape.events >= 0)
        {
            EXPECT_EQ (imported.getNumEvents(), shape.events) << shape.name;
        }

        // Numbered names keep the loops apart in one group, while the descriptive name is used
        // only in failure messages.
        const auto name = "shape " + juce::String (n++);
        ASSERT_TRUE (model.createLoop (name, imported, ticks, someSettings(), 100.0f)) << shape.name << ": " << model.lastError();
        ASSERT_TRUE (model.selectLoop (name));
        juce::MidiMessageSequence back;
        std::int16_t backTicks = 0;
        TSVSerializer settings;
        ASSERT_TRUE (read (back, backTicks, settings)) << shape.name << ": " << model.lastError();
        EXPECT_EQ (back.getNumEvents(), imported.getNumEvents()) << shape.name;
        // The count can match while order or content differs, so the events are compared as well,
        // and the note pairing separately after that.
        EXPECT_EQ (describe (back), describe (imported)) << shape.name;
        EXPECT_EQ (gvn::looptest::pairsOf (back), gvn::looptest::pairsOf (imported)) << shape.name;
        EXPECT_EQ (backTicks, ticks) << shape.name;

        // Written again, what was read gives the same file byte for byte.
        juce::MemoryBlock stored;
        // The file name is taken from the table, so the test doesn't depend on how a tempo of 100
        // is written.
        ASSERT_TRUE (rock.getChildFile (model.loops()[name].file).loadFileAsData (stored));
        EXPECT_TRUE (encoded (back, backTicks, settings) == stored) << shape.name;
    }
}

TEST_F (LoopFileTest, CreateRefusesMoreEventsThanALoopHolds)
{
    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // With the note-on at tick 0 this makes maxEvents + 1 events, one too many. The mask keeps
    // controller values within 0 to 127, so 128 becomes 0.
    for (int i = 1; i <= LoopEvents::maxEvents; ++i)
        events.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 0x7F), i);
    EXPECT_FALSE (model.createLoop ("big", events, 96, {}, 120.0f));
    EXPECT_EQ (model.lastError(), "Loop to create \"big\" has too many events (at most " + juce::String (LoopEvents::maxEvents) + ").");
    EXPECT_FALSE (model.loops().contains ("big"));
    // The count is checked before a file is made, so not even a temporary one may appear.
    EXPECT_EQ (rock.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "nothing written";

    // Dropping the last event leaves exactly maxEvents, the largest size allowed. The false keeps
    // deleteEvent from removing a matching note-off as well.
    events.deleteEvent (events.getNumEvents() - 1, false);
    ASSERT_TRUE (model.createLoop ("big", events, 96, {}, 120.0f)) << model.lastError();
    ASSERT_TRUE (model.selectLoop ("big"));
    juce::MidiMessageSequence back;
    std::int16_t ticks = 0;
    TSVSerializer settings;
    ASSERT_TRUE (read (back, ticks, settings)) << model.lastError();
    // Reading has to accept the same limit as writing, and the count must not grow even though the
    // note-on at tick 0 has no note-off.
    EXPECT_EQ (back.getNumEvents(), LoopEvents::maxEvents);
}

TEST_F (LoopFileTest, ContentIsReadOncePerSelection)
{
    ASSERT_TRUE (model.createLoop ("a", sampleLoop(), 96, someSettings(), 100.0f));
    ASSERT_TRUE (model.createLoop ("b", sampleLoop(), 96, {}, 100.0f));
    ASSERT_TRUE (model.selectLoop ("a"));
    juce::MidiMessageSequence e;
    std::int16_t t = 0;
    TSVSerializer s;
    ASSERT_TRUE (read (e, t, s));
    EXPECT_TRUE (model.isPreloaded());

    const auto file = rock.getChildFile ("a star3 bpm100.gvnloop");
    // Damaging the file makes the source of the next answer visible: a successful read can only
    // come from the cache.
    ASSERT_TRUE (file.replaceWithText ("junk"));
    ASSERT_TRUE (read (e, t, s)) << "the cache answers";
    EXPECT_EQ (t, 96);
    ASSERT_TRUE (model.selectLoop ("a"));
    EXPECT_TRUE (model.isPreloaded()) << "selecting the same loop keeps the cache";

    // Choosing another loop drops the cached content at once, before anything new is read.
    ASSERT_TRUE (model.selectLoop ("b"));
    EXPECT_FALSE (model.isPreloaded());
    ASSERT_TRUE (read (e, t, s));
    EXPECT_EQ (s.size(), 0) << "empty settings read back empty";
    ASSERT_TRUE (model.selectLoop ("a"));
    // Going to "b" and back discarded the content of "a", so the damaged file is read now. Its
    // four bytes taken as a length give about 1.8 billion, far more than the file holds.
    EXPECT_FALSE (read (e, t, s)) << "read again from disk after another selection";
}

TEST_F (LoopFileTest, DamagedFilesGiveTheirReasons)
{
    const auto good = encoded (sampleLoop(), 480, someSettings());
    // Cuts the MIDI part out of a good file by removing the four length bytes in front and the
    // settings text behind, so the cases can join it to wrong lengths.
    const auto midiPart = std::string ((const char*) good.getData() + 4, good.getSize() - 4 - someSettings().toText().size());
    // Writes a length the way the file stores it, lowest byte first: 20 becomes 20, 0, 0, 0, and
    // -5 becomes 251, 255, 255, 255.
    const auto le = [] (std::int32_t v) { return std::string { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; };

    // Two kinds of damage are told apart. A length that is negative or runs past the end fails
    // while reading "part1"; a file too short to hold a length, a zero length or bytes that aren't
    // MIDI fail in parsing. "cut" states the full length but lacks the last three bytes. The "%"
    // stands for the file's path.
    const struct { const char* name; std::string bytes; const char* reason; } cases[] = {
        { "empty", "", "Failed to parse MIDI part from loop file \"%\": Failed to read MIDI content." },
        { "short", "ab", "Failed to parse MIDI part from loop file \"%\": Failed to read MIDI content." },
        { "zero", le (0) + "k\tv\n", "Failed to parse MIDI part from loop file \"%\": Failed to read MIDI content." },
        { "negative", le (-5) + midiPart, "Failed to read part1 from loop file \"%\"." },
        { "toolong", le (0x7fffffff) + midiPart, "Failed to read part1 from loop file \"%\"." },
        { "cut", le ((std::int32_t) midiPart.size()) + midiPart.substr (0, midiPart.size() - 3), "Failed to read part1 from loop file \"%\"." },
        { "notmidi", le (20) + std::string (20, 'x'), "Failed to parse MIDI part from loop file \"%\": Failed to read MIDI content." },
    };
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.name);
        f.file ("Rock star3/" + name + " star1 bpm100.gvnloop", c.bytes);
    }
    f.folder ("Rock star3/dir star1 bpm100.gvnloop");
    // SetUp selected Rock before these files existed. Leaving the group and coming back makes the
    // model list its folder again.
    ASSERT_TRUE (model.selectGroup (""));
    ASSERT_TRUE (model.selectGroup ("Rock"));

    for (const auto& c : cases)
    {
        // A damaged loop can be listed and selected; the damage shows only when its content is
        // read.
        ASSERT_TRUE (model.selectLoop (c.name));
        juce::MidiMessageSequence e;
        // The outputs start with values that a read would change, one event and 77 ticks, so the
        // checks below can show that a failed read leaves them as they were.
        e.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0);
        std::int16_t t = 77;
        TSVSerializer s;
        EXPECT_FALSE (read (e, t, s)) << c.name;
        const auto path = rock.getChildFile (juce::String (c.name) + " star1 bpm100.gvnloop").getFullPathName();
        EXPECT_EQ (model.lastError(), "Failed to preload content for loop \"" + juce::String (c.name) + "\", reason: \n"
                                          + juce::String (c.reason).replace ("%", path))
            << c.name;
        EXPECT_EQ (e.getNumEvents(), 1) << "outputs untouched";
        EXPECT_EQ (t, 77);
        // A failed read must not count as cached content, or the next read would answer from it.
        EXPECT_FALSE (model.isPreloaded());
    }
}

TEST_F (LoopFileTest, DamagedSettingsKeepTheEntriesBeforeTheBadLine)
{
    // Encoded with empty settings, so the text appended below starts right behind the MIDI part
    // and the length prefix stays correct.
    const auto good = encoded (sampleLoop(), 480, {});
    std::string bytes ((const char*) good.getData(), good.getSize());
    bytes += "a\t1\nb\t2\nno tab here\nc\t3\n";
    f.file ("Rock star3/s star3 bpm90.gvnloop", bytes);
    ASSERT_TRUE (model.selectGroup (""));
    ASSERT_TRUE (model.selectGroup ("Rock"));
    ASSERT_TRUE (model.selectLoop ("s"));
    juce::MidiMessageSequence e;
    std::int16_t t = 0;
    TSVSerializer s;
    gvn::test::StderrCapture quiet;
    // Damage in the settings doesn't fail the read as damage in the MIDI part does: the loop is
    // still usable, with the entries "a" and "b" from before the line without a tab.
    ASSERT_TRUE (read (e, t, s)) << model.lastError();
    EXPECT_EQ (s.size(), 2);
    EXPECT_TRUE (s.contains ("b"));
    EXPECT_FALSE (s.contains ("c"));
}

TEST_F (LoopFileTest, CreateRefusesWhatWouldReplaceOrLeaveTheGroup)
{
    LoopCollectionModel none (f.root);
    EXPECT_FALSE (none.createLoop ("riff", sampleLoop(), 480, {}, 120.0f));
    EXPECT_EQ (none.lastError(), "Cannot create loop without any group selected.");

    ASSERT_TRUE (model.createLoop ("riff", sampleLoop(), 480, {}, 120.0f));
    // The tempo of 90 would give a different file name, so it is the listed loop name that blocks
    // this and not a file on disk.
    EXPECT_FALSE (model.createLoop ("riff", sampleLoop(), 480, {}, 90.0f));
    EXPECT_EQ (model.lastError(), "Loop to create \"riff\" already exists.");

    // An unlisted file of another rating and tempo is left alone; one of the same name is never replaced.
    f.file ("Rock star3/solo star5 bpm90.gvnloop", "theirs");
    f.file ("Rock star3/lead star3 bpm120.gvnloop", "theirs");
    // The new file is "solo star3 bpm120", so it doesn't collide with "solo star5 bpm90" and both
    // stay in the folder.
    ASSERT_TRUE (model.createLoop ("solo", sampleLoop(), 480, {}, 120.0f));
    EXPECT_EQ (gvn::test::TempDir::read (rock.getChildFile ("solo star5 bpm90.gvnloop").getFullPathName().toStdString()), "theirs");
    // Here name, rating and tempo all match the unlisted file, so the write would land on it. The
    // model has no entry for it, and the refusal has to come from the disk.
    EXPECT_FALSE (model.createLoop ("lead", sampleLoop(), 480, {}, 120.0f));
    EXPECT_EQ (model.lastError(), "Loop to create \"lead\" already exists.");
    EXPECT_EQ (gvn::test::TempDir::read (rock.getChildFile ("lead star3 bpm120.gvnloop").getFullPathName().toStdString()), "theirs");
    EXPECT_FALSE (model.loops().contains ("lead"));

    for (auto* bad : { "../up", "a/b", "~home", "tab\there" })
    {
        EXPECT_FALSE (model.createLoop (bad, sampleLoop(), 480, {}, 120.0f)) << bad;
        EXPECT_EQ (model.lastError(), "Name \"" + juce::String (bad) + "\" cannot be used as a file name.");
        EXPECT_FALSE (model.loops().contains (bad));
    }
    // "../up" joined to the group folder would have put the loop here, in the root.
    EXPECT_FALSE (f.root.getChildFile ("up star3 bpm120.gvnloop").exists());

    // Joiners and direction marks are part of a name; what reorders or hides text is refused.
    for (const auto& c : gvn::test::formatCharacterNames)
    {
        const auto name = juce::String::fromUTF8 (c.utf8);
        const auto file = rock.getChildFile (name + " star3 bpm120.gvnloop");
        EXPECT_EQ (model.createLoop (name, sampleLoop(), 480, {}, 120.0f), c.accepted) << c.character << ": " << model.lastError();
        EXPECT_EQ (file.existsAsFile(), c.accepted) << c.character;
        if (c.accepted)
        {
            // A model that scans the folder afresh shows that the accepted name can be read back
            // from the file name and selected.
            LoopCollectionModel scanned (f.root);
            ASSERT_TRUE (scanned.selectGroup ("Rock"));
            EXPECT_TRUE (scanned.loops().contains (name)) << c.character;
            EXPECT_TRUE (scanned.selectLoop (name)) << c.character;
        }
        else
        {
            EXPECT_EQ (model.lastError(), "Name \"" + name + "\" cannot be used as a file name.") << c.character;
            EXPECT_FALSE (model.loops().contains (name)) << c.character;
        }
    }

    // Host tempos that are no tempo give 120.
    ASSERT_TRUE (model.createLoop ("fast", sampleLoop(), 480, {}, std::numeric_limits<float>::infinity()));
    EXPECT_TRUE (rock.getChildFile ("fast star3 bpm120.gvnloop").existsAsFile());
    // Creating replaces an unusable tempo with 120, whereas modifyLoop refuses the same values.
    ASSERT_TRUE (model.createLoop ("zero", sampleLoop(), 480, {}, 0.0f));
    EXPECT_TRUE (rock.getChildFile ("zero star3 bpm120.gvnloop").existsAsFile());
}

TEST_F (LoopFileTest, FailedWriteLeavesNoFileAndNoEntry)
{
    gvn::test::ReadOnlyFolder readOnly (rock.getFullPathName().toStdString());
    // Where the folder can't be made read-only the write would not fail, so the test is skipped
    // with the helper's reason.
    if (! readOnly.problem().empty())
        GTEST_SKIP() << readOnly.problem();
    EXPECT_FALSE (model.createLoop ("riff", sampleLoop(), 480, {}, 120.0f));
    // The folder is made writable again before its contents are checked.
    readOnly.restore();
    EXPECT_EQ (model.lastError(), "Failed to open output file \"" + rock.getChildFile ("riff star3 bpm120.gvnloop").getFullPathName() + "\".");
    EXPECT_FALSE (model.loops().contains ("riff"));
    EXPECT_EQ (rock.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    // The count above ignores hidden files and this one includes them, so a temporary file with a
    // hidden name would be found too.
    EXPECT_EQ (rock.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "no temporary file left";
}

TEST_F (LoopFileTest, WriteErrorsLeaveNoPartialFileAndNoEntry)
{
    {
        // Ten bytes are less than the length prefix and MIDI header together, 4 + 14 = 18, so the
        // file can be opened but not completed. The braces end the limit before the checks and the
        // second attempt.
        gvn::test::FileSizeLimit limit (10);
        EXPECT_FALSE (model.createLoop ("riff", sampleLoop(), 480, {}, 120.0f));
    }
    EXPECT_EQ (model.lastError(), "Failed to write output file \"" + rock.getChildFile ("riff star3 bpm120.gvnloop").getFullPathName() + "\".");
    EXPECT_FALSE (model.loops().contains ("riff"));
    EXPECT_EQ (rock.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "no temporary file left";
    // A leftover file or table entry from the failed attempt would make this fail as "already
    // exists".
    ASSERT_TRUE (model.createLoop ("riff", sampleLoop(), 480, {}, 120.0f)) << "the name is free for the next try";

    LoopExportFile exportFile;
    juce::String error;
    {
        // Two of the six bytes fit, so this write breaks off partway, and the partial export must
        // be removed.
        gvn::test::FileSizeLimit limit (2);
        EXPECT_FALSE (exportFile.write ("abcdef", 6, error));
    }
    EXPECT_EQ (error, "Failed to write temp file \"" + exportFile.getFile().getFullPathName() + "\".");
    EXPECT_FALSE (exportFile.getFile().exists());
}

TEST (LoopExportFile, LivesInAPrivateFolderAndNeverFollowsALink)
{
    gvn::test::TempDir target;
    const auto victim = juce::File (target.path().string()).getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    juce::String error;
    juce::File file;
    {
        // The inner scope ends the export's life before the last check, while the path copied into
        // file outlives it.
        LoopExportFile exportFile;
        file = exportFile.getFile();
        EXPECT_TRUE (file.getFileName().startsWith ("temp_"));
        EXPECT_TRUE (file.getFileName().endsWith (".mid"));
        ASSERT_TRUE (exportFile.write ("abc", 3, error)) << error;
        struct stat info {};
        ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
        // Only the owner may list, enter or change the folder; group and others get no permission
        // bits.
        EXPECT_EQ (info.st_mode & 0777, 0700u);
        // A second write replaces the first whole: "abc" must not remain in front of "second".
        ASSERT_TRUE (exportFile.write ("second", 6, error));
        EXPECT_EQ (file.loadFileAsString(), "second");

        // A link put where the export goes is replaced, not followed.
        file.deleteFile();
        // The link has the export's exact path and points at the victim file. Opening that path
        // for writing would follow it and overwrite "keep".
        ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        ASSERT_TRUE (exportFile.write ("new", 3, error)) << error;
        EXPECT_EQ (victim.loadFileAsString(), "keep");
        // After the write the path has to be a regular file again, which shows that the link
        // itself was replaced.
        EXPECT_FALSE (file.isSymbolicLink());
        EXPECT_TRUE (file.existsAsFile());
    }
    EXPECT_FALSE (file.exists()) << "removed with its owner";
}
