// Catalogue -> patch (groups, units, zones, velocity layers) and the pick with round robin.
#include "LibraryTestSupport.h"

#include "GuitarNeckInfo.h"
#include "HPerfMapper.h"
#include "SampleCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <thread>

using gvn::test::LibraryFolder;
using gvn::test::loadInto;
using gvn::test::tagOf;
using Catalogue = SampleLibraryWriter::Catalogue;

namespace
{
// The numeric value serves both as the index into a patch's groups and as the preferred set handed
// to a pick.
int perfOf (const char* name) { return HPerfMapper::fromString (name).value; }

// Layers count from 0, so string 6 is layer 5. The result is null when the set has no group, when
// the layer lies past the group's last one, or when that layer holds no unit. The group index
// itself is not checked, so the patch must have been loaded first.
const AcousticUnit* unitOf (const SamplePatch& patch, const char* set, int layer)
{
    const auto& group = patch.groups[(size_t) perfOf (set)];
    return group != nullptr && layer < (int) group->layers.size() ? group->layers[(size_t) layer].get() : nullptr;
}

/** A library of one layer for the round-robin and velocity cases. */
struct PickFixture
{
    LibraryFolder lib;
    SamplePatch::Ptr patch = new SamplePatch();
    // Null until load() has run, because a user is created for a patch that already holds its
    // groups here; pick() dereferences it without a check.
    SamplePatch::User::Ptr user;

    // Call this once, after the test has added its samples: the library is written to disk, then
    // loaded, and only then does the user join the patch. It returns void because the ASSERT
    // macros of GoogleTest can only be used in functions that return nothing.
    void load()
    {
        lib.write();
        ASSERT_EQ (loadInto (*patch, lib.folder()), "");
        user = new SamplePatch::User (*patch);
        // A fixed seed makes the sequence of draws the same in each run, so a failing pick can be
        // reproduced.
        user->setSeed (1234);
        patch->addUser (user.get());
    }
    // Each call fills a fresh SamplePick, so nothing carries over from an earlier pick. The tests
    // pass -2 for "no preferred set", and the same value is found in perf when no sample was
    // picked.
    SamplePick pick (const char* set, int layer, int note, int velocity = 100, std::int32_t preferred = -2)
    {
        SamplePick p;
        user->pickSample (p, perfOf (set), preferred, layer, note, velocity);
        return p;
    }
};
} // namespace

// A pitch folder gives key note, low note and high note, with -01 for a bound that is not given.
// The first set leaves all bounds open, so the split falls between the keys; the second gives one
// low note, which then decides where its neighbour ends.
TEST (SamplePatch, ZonesResolveMissingRangesFromNeighbours)
{
    LibraryFolder lib;
    lib.add ("spec/resonance/pitch_040_-01_-01/rr_0.wav", 1);
    lib.add ("spec/resonance/pitch_047_-01_-01/rr_0.wav", 2);
    lib.add ("spec/opnnormalrel/pitch_040_-01_-01/rr_0.wav", 3);
    lib.add ("spec/opnnormalrel/pitch_045_050_-01/rr_0.wav", 4);
    lib.write();
    SamplePatch patch;
    ASSERT_EQ (loadInto (patch, lib.folder()), "");

    const auto* a = unitOf (patch, "resonance", 0);
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (a->zones.size(), 2u);
    EXPECT_EQ (a->zones[0].lowNote, 0);
    // 87 / 2 is 43.5 and integer division drops the half, so note 43 belongs to the lower zone and
    // 44 starts the upper one. The outer bounds stretch to 0 and 127.
    EXPECT_EQ (a->zones[0].highNote, 43) << "(40 + 47) / 2";
    EXPECT_EQ (a->zones[1].lowNote, 44);
    EXPECT_EQ (a->zones[1].highNote, 127);

    const auto* b = unitOf (patch, "opnnormalrel", 0);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->zones[0].highNote, 49) << "the next zone's given low note minus 1";
    EXPECT_EQ (b->noteTable[49], 0);
    EXPECT_EQ (b->noteTable[50], 1);
    // Note 45 is the second zone's own key, yet its given range starts at 50, so the table sends
    // 45 to the first zone.
    EXPECT_EQ (b->noteTable[45], 0) << "a given range is not widened";
}

// Three sets in one library cover separate cases: two velocities with unequal round-robin counts,
// round robins that do not start at 0, and a set that skips a string.
TEST (SamplePatch, VelocityLayersSplitAtMidpointsAndRoundRobinsFillSlots)
{
    LibraryFolder lib;
    lib.add ("str6/opn_solo_first_slow/fret_000_000_005/rr_0_vel_040.wav", 1);
    lib.add ("str6/opn_solo_first_slow/fret_000_000_005/rr_0_vel_100.wav", 2);
    lib.add ("str6/opn_solo_first_slow/fret_000_000_005/rr_1_vel_100.wav", 3);
    lib.add ("str4/mut_solo_first_slow/fret_000_000_005/rr_1.wav", 4);
    lib.add ("str4/mut_solo_first_slow/fret_000_000_005/rr_2.wav", 5);
    lib.add ("str1/idea00/fret_000_000_005/rr_0.wav", 6);
    lib.add ("str3/idea00/fret_000_000_005/rr_0.wav", 7);
    lib.write();
    SamplePatch patch;
    ASSERT_EQ (loadInto (patch, lib.folder()), "");

    // The group list has its full length however few sets have samples; a set without samples is a
    // null entry. The seven files here belong to three sets.
    ASSERT_EQ (patch.groups.size(), 1632u);
    int nonEmpty = 0;
    for (const auto& g : patch.groups)
        nonEmpty += g != nullptr;
    EXPECT_EQ (nonEmpty, 3);

    const auto& zone = unitOf (patch, "opn_solo_first_slow", 5)->zones.at (0);
    EXPECT_EQ (zone.velocityTable[0], 0);
    // The layers were recorded at 40 and 100, and (40 + 100) / 2 = 70: velocity 69 still takes the
    // lower layer and 70 is the first to take the upper one.
    EXPECT_EQ (zone.velocityTable[69], 0);
    EXPECT_EQ (zone.velocityTable[70], 1);
    EXPECT_EQ (zone.velocityTable[127], 1);
    EXPECT_EQ (SampleZone::roundRobinsOf (zone.layerWords[1]), 2);
    // Slots are shared by the layers of a unit: velocity 40 has one round robin and uses slot 0,
    // so velocity 100 starts at slot 1 and fills slots 1 and 2.
    EXPECT_EQ (SampleZone::firstSlotOf (zone.layerWords[1]), 1);
    EXPECT_EQ (SampleZone::velocityOf (zone.layerWords[1]), 100);

    const auto* muted = unitOf (patch, "mut_solo_first_slow", 3);
    ASSERT_EQ (muted->slots.size(), 3u) << "round robins 1 and 2 only: count 3";
    // The round-robin number is the slot's place, so a missing number leaves a null slot and the
    // later samples do not move down. Code that reads slots must expect null.
    EXPECT_EQ (muted->slots[0], nullptr);
    EXPECT_EQ (tagOf (muted->slots[2].get()), 5);

    const auto& idea = *patch.groups[(size_t) perfOf ("idea00")];
    // The highest string with samples sets the length: strings 1 and 3 give three layers, with a
    // null one between them.
    ASSERT_EQ (idea.layers.size(), 3u);
    EXPECT_NE (idea.layers[0], nullptr);
    EXPECT_EQ (idea.layers[1], nullptr) << "no samples on string 2";
    EXPECT_NE (idea.layers[2], nullptr);
}

// The same five records are written in each pairing of catalogue form and sample layout, and the
// loaded patches are compared through their text descriptions.
TEST (SamplePatch, BothCatalogueFormsAndLayoutsLoadIdenticalPatches)
{
    LibraryFolder lib;
    int tag = 1;
    for (const char* name : { "str2/opn_solo_first_slow/fret_000_000_004/rr_0_vel_060.wav",
                              "str2/opn_solo_first_slow/fret_007_005_012/rr_1_vel_060.wav",
                              "str2/opn_solo_first_slow/fret_007_005_012/rr_0_vel_120.wav",
                              "x/noise/pitch_012/rr_0.wav", "str5/foreversolotail/fret_000_000_024/rr_0_loops10_loopl30.wav" })
    {
        // Even tags go to one merge file and odd tags to the other, so neighbouring records
        // alternate between files and each file holds more than one sample.
        lib.add (name, tag, 64, tag % 2 == 0 ? "m/one.wav" : "m/two.wav");
        ++tag;
    }

    std::vector<std::string> descriptions;
    for (auto catalogue : { Catalogue::xml, Catalogue::packed })
        for (auto layout : { qrm::SampleFileFormat::qrms, qrm::SampleFileFormat::riff })
        {
            // A new folder for each pairing keeps files of an earlier form from being found by a
            // later load; copying the writer carries over the same records.
            LibraryFolder copy;
            copy.writer = lib.writer;
            copy.write (catalogue, layout);
            EXPECT_EQ (copy.folder().getChildFile ("m/one.qrmw").existsAsFile(), catalogue == Catalogue::packed);
            SamplePatch patch;
            ASSERT_EQ (loadInto (patch, copy.folder()), "");
            descriptions.push_back (gvn::test::describe (patch));
        }
    // Checked against fixed numbers first, since four patches that were wrong in the same way
    // would still equal each other. The text reads tag 5, length 39, loop start 10.
    EXPECT_NE (descriptions[0].find ("5/39/10"), std::string::npos) << "loop: length 10 + 30 - 1, loop start 10\n" << descriptions[0];
    for (size_t i = 1; i < descriptions.size(); ++i)
        EXPECT_EQ (descriptions[i], descriptions[0]);
}

TEST (SampleCatalogue, Utf16WithAByteOrderMarkLoadsTheSameRecordsAsUtf8)
{
    // A merge file named with a character beyond the 16-bit range (a surrogate pair in UTF-16)
    // and accented letters: the catalogue's text has to reach the file system unchanged.
    LibraryFolder lib;
    const auto merge = juce::String::fromUTF8 ("m/\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB8.wav");
    lib.add ("str2/opn_solo_first_slow/fret_000_000_004/rr_0_vel_060.wav", 1, 64, merge);
    lib.add ("str2/opn_solo_first_slow/fret_007_005_012/rr_1_vel_060.wav", 2, 64, merge);
    lib.add ("x/noise/pitch_012/rr_0.wav", 3, 64, "m/plain.wav");
    lib.write();
    SamplePatch utf8;
    ASSERT_EQ (loadInto (utf8, lib.folder()), "");
    const auto expected = gvn::test::describe (utf8);
    // Guards the reference itself: if the specially named merge file could not be opened here, the
    // forms below could fail in the same way and still match.
    ASSERT_NE (expected.find (" 1/64"), std::string::npos) << "the first sample is loaded\n" << expected;

    // The writer escapes what is not ASCII; the catalogues here hold the characters themselves.
    const auto text = lib.writer.catalogueXml().replace ("&#233;", juce::String::fromUTF8 ("\xC3\xA9"))
                          .replace ("&#127928;", juce::String::fromUTF8 ("\xF0\x9F\x8E\xB8"));
    // Confirms that both replacements took effect. With the escapes still in place the text would
    // be plain ASCII and the encodings below would test much less.
    ASSERT_TRUE (text.contains (merge));
    const std::string raw = text.toStdString();
    const struct
    {
        const char* what;
        // A std::string and not a C string, because UTF-16 text is full of zero bytes that would
        // end a C string early.
        std::string bytes;
        bool packed;
    } forms[] = {
        { "UTF-8", raw, false },
        { "UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + raw, false },
        { "UTF-16LE with a byte-order mark", gvn::test::utf16WithMark (text, false), false },
        { "UTF-16BE with a byte-order mark", gvn::test::utf16WithMark (text, true), false },
        { "UTF-16LE ending in a zero character", gvn::test::utf16WithMark (text, false) + std::string (2, '\0'), false },
        { "UTF-16LE, packed", gvn::test::utf16WithMark (text, false), true },
        { "UTF-16BE, packed", gvn::test::utf16WithMark (text, true), true },
    };
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.what);
        const auto plain = lib.folder().getChildFile (".audiocat_xml");
        const auto config = lib.folder().getChildFile ("config");
        // Both forms are removed before each case. The plain catalogue wins over the packed one,
        // so a plain file left from the case before would be loaded in place of the packed bytes
        // under test.
        plain.deleteFile();
        config.deleteFile();
        if (form.packed)
        {
            // The packed form names its merge files ".qrmw".
            for (const auto& name : { merge, juce::String ("m/plain.wav") })
                ASSERT_TRUE (lib.folder().getChildFile (name).copyFileTo (lib.folder().getChildFile (name.replace (".wav", ".qrmw"))));
            const auto block = gvn::test::packedCatalogue (form.bytes);
            ASSERT_TRUE (config.replaceWithData (block.getData(), block.getSize()));
        }
        else
        {
            ASSERT_TRUE (plain.replaceWithData (form.bytes.data(), form.bytes.size()));
        }
        SamplePatch patch;
        ASSERT_EQ (loadInto (patch, lib.folder()), "");
        EXPECT_EQ (gvn::test::describe (patch), expected);
    }
}

// String n has n round robins, so one library covers counts 1 to 5. The tag 10 * n + r names both
// string and round robin: tag 32 is string 3, round robin 2.
TEST (SamplePick, RoundRobinNeverRepeatsTheRecentHalfOver10000Picks)
{
    PickFixture f;
    for (int n = 1; n <= 5; ++n)
        for (int r = 0; r < n; ++r)
            f.lib.add ("str" + juce::String (n) + "/opn_solo_first_slow/fret_000_000_024/rr_" + juce::String (r) + ".wav", 10 * n + r);
    f.load();

    for (int n = 1; n <= 5; ++n)
    {
        const int note = GuitarNeckInfo::noteAt (n, 3, false);
        // Holds the last n / 2 draws: none for 1 round robin, one for 2 and 3, two for 4 and 5.
        // With a single round robin it is emptied after each push, so that sample may repeat.
        std::deque<int> recent;
        std::vector<int> counts ((size_t) n, 0);
        for (int i = 0; i < 10000; ++i)
        {
            const auto p = f.pick ("opn_solo_first_slow", n - 1, note);
            ASSERT_NE (p.sample, nullptr);
            const int r = tagOf (p.sample) - 10 * n;
            // Also catches a sample taken from another string, and keeps r a valid index into
            // counts.
            ASSERT_TRUE (r >= 0 && r < n);
            for (int held : recent)
                ASSERT_NE (r, held) << "string " << n << " pick " << i << " repeats one of the last " << n / 2;
            recent.push_back (r);
            if ((int) recent.size() > n / 2)
                recent.pop_front();
            ++counts[(size_t) r];
        }
        // The bound is half of an even share: for 5 round robins each is expected about 2000 times
        // and must exceed 1000.
        for (int c : counts)
            EXPECT_GT (c, 10000 / n / 2) << "every round robin is drawn about equally often (string " << n << ")";
    }
}

TEST (SamplePick, EmptySlotsAreRedrawnAndAnAllEmptyLayerEnds)
{
    PickFixture f;
    f.lib.add ("str4/mut_solo_first_slow/fret_000_000_024/rr_1.wav", 1);
    f.lib.add ("str4/mut_solo_first_slow/fret_000_000_024/rr_2.wav", 2);
    // A sample whose region lies outside its file: opened with failure, slot stays empty.
    f.lib.writer.addEntry ("merged/a.wav", "str5/mut_solo_first_slow/fret_000_000_024/rr_0.wav", 1 << 20, 10);
    f.lib.writer.addEntry ("merged/a.wav", "str5/mut_solo_first_slow/fret_000_000_024/rr_1.wav", 1 << 20, 10);
    // load() expects an empty error text, so samples that cannot be opened must not fail the load
    // as a whole.
    f.load();

    // Slot 0 of the three is empty. This many picks make it all but certain that the draw meets
    // it, and each pick must still deliver a sample.
    for (int i = 0; i < 1000; ++i)
    {
        const int tag = tagOf (f.pick ("mut_solo_first_slow", 3, 55).sample);
        ASSERT_TRUE (tag == 1 || tag == 2) << "slot 0 is empty and is drawn again";
    }
    // Both slots of string 5 are empty, so redrawing has to be bounded; a draw that went on until
    // it found a sample would never return.
    const auto none = f.pick ("mut_solo_first_slow", 4, 50);
    EXPECT_EQ (none.sample, nullptr) << "every slot empty: the draw ends with no sample";
    EXPECT_EQ (none.perf, -2);
}

// The zone has key 50 and range 40 to 60, which gives a note to transpose, a note just past the
// edge and a known layer velocity to read back.
TEST (SamplePick, RatioKeyNoteAndVelocityOfThePick)
{
    PickFixture f;
    f.lib.add ("spec/resonance/pitch_050_040_060/rr_0_vel_090.wav", 1);
    f.lib.add ("x/noise/pitch_015/rr_0.wav", 2);
    f.load();

    const auto p = f.pick ("resonance", 0, 52);
    ASSERT_NE (p.sample, nullptr);
    // Note 52 is two semitones above key 50, so the ratio is 2^(2/12), about 1.122.
    EXPECT_NEAR (p.ratio, std::pow (2.0, 2.0 / 12.0), 1e-12);
    EXPECT_EQ (p.keyNote, 50);
    EXPECT_EQ (p.layerVelocity, 90);
    EXPECT_EQ (p.perf, perfOf ("resonance"));

    // The named set has no samples in this library, so the result can only come from the preferred
    // one. Note 15 is the recorded pitch, hence a ratio of exactly 1.
    const auto noise = f.pick ("opn_solo_first_slow", 0, 15, 100, perfOf ("noise"));
    ASSERT_NE (noise.sample, nullptr) << "a preferred set is read on layer 0";
    EXPECT_EQ (noise.ratio, 1.0);
    EXPECT_EQ (noise.perf, perfOf ("noise"));
    EXPECT_EQ (f.pick ("resonance", 0, 61).sample, nullptr) << "note outside every zone";
    // Note 52 was picked successfully above, so only the velocity can be what rejects this call.
    EXPECT_EQ (f.pick ("resonance", 0, 52, 128).sample, nullptr) << "velocity index outside 0..127";
}

// A user may join a patch that has not been loaded, and picking then has to leave the result at
// its "nothing" values. 255 lies outside the 0..127 range of notes and velocities, so it cannot be
// mistaken for a real one.
TEST (SamplePick, NothingBeforeTheFirstLoad)
{
    SamplePatch patch;
    SamplePatch::User::Ptr user = new SamplePatch::User (patch);
    patch.addUser (user.get());
    SamplePick p;
    user->pickSample (p, perfOf ("opn_solo_first_slow"), -2, 0, 64, 100);
    EXPECT_EQ (p.sample, nullptr);
    EXPECT_EQ (p.perf, -2);
    EXPECT_EQ (p.layerVelocity, 255);
    EXPECT_EQ (p.keyNote, 255);
    EXPECT_EQ (p.ratio, 0.0);
}

TEST (SampleFallback, OtherLayersFirstOnlyInSearchModeOne)
{
    PickFixture f;
    // idea00 (search mode 1) and opn_solo_first_slow (mode 2) both only on string 4 (layer 3).
    f.lib.add ("str4/idea00/fret_000_000_024/rr_0.wav", 1);
    f.lib.add ("str4/opn_solo_first_slow/fret_000_000_024/rr_0.wav", 2);
    f.lib.add ("str3/opn_solo_first_slow/fret_000_000_024/rr_0.wav", 3);
    f.load();

    const int note = 60;   // inside both strings' zones
    auto p = f.pick ("idea00", 2, note);
    EXPECT_EQ (tagOf (p.sample), 1) << "layer L + 1 tried in mode 1";
    // String 3 (layer 2) does have a sample for this note, so an empty result shows that the next
    // layer was not tried.
    p = f.pick ("opn_solo_first_slow", 1, note);
    EXPECT_EQ (p.sample, nullptr) << "mode 2 stays on the layer";

    // A chord set with no samples finds its solo twin (value + 8) on the same layer.
    p = f.pick ("opn_chord_first_slow", 2, note);
    // Tag 3 is the sample on string 3, the layer asked for; the one on string 4 has tag 2. perf
    // then reports the set that supplied the sample, not the one requested.
    EXPECT_EQ (tagOf (p.sample), 3);
    EXPECT_EQ (p.perf, perfOf ("opn_solo_first_slow"));

    // A fast set walks its chain to the slow twin.
    p = f.pick ("opn_chord_first_fast", 3, note);
    EXPECT_EQ (tagOf (p.sample), 2);
}

TEST (SamplePatch, CollidingRoundRobinsAreReportedNotSilentlyDropped)
{
    LibraryFolder lib;
    lib.add ("str2/opn_solo_first_slow/fret_000_000_024/rr_00.wav", 1);
    lib.add ("str2/opn_solo_first_slow/fret_000_000_024/rr_08.wav", 2);   // octal: stops at 8, reads 0
    lib.add ("str2/opn_solo_first_slow/fret_000_000_024/rr_010.wav", 3);  // octal 8
    lib.write();
    SamplePatch patch;
    // A collision does not fail the load: the error text stays empty and the patch is usable,
    // while the lost record shows up only in the list of load problems.
    ASSERT_EQ (loadInto (patch, lib.folder()), "");
    const auto problems = patch.getLoadProblems();
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems[0].contains ("rr_08.wav collides with str2/opn_solo_first_slow/fret_000_000_024/rr_00.wav"))
        << problems[0];
    const auto* unit = unitOf (patch, "opn_solo_first_slow", 1);
    EXPECT_EQ (tagOf (unit->slots[0].get()), 1) << "the first record keeps the slot";
    // The octal reading of 010 puts the third record in slot 8, so it does not compete with the
    // other two for slot 0.
    EXPECT_EQ (tagOf (unit->slots[8].get()), 3);
}

TEST (SampleCatalogue, CatalogueChoiceStopFlagAndEmptyLibrary)
{
    // ".audiocat_xml" wins over "config"; a folder named ".audiocat_xml" is ignored.
    LibraryFolder lib;
    lib.add ("x/noise/pitch_001/rr_0.wav", 1);
    lib.write (Catalogue::packed);
    lib.folder().getChildFile (".audiocat_xml").createDirectory();
    SamplePatch patch;
    ASSERT_EQ (loadInto (patch, lib.folder()), "");
    // The noise record is the only one in the library, so this group being filled shows that the
    // packed catalogue was read despite the folder.
    EXPECT_NE (patch.groups[1600], nullptr);

    lib.folder().getChildFile (".audiocat_xml").deleteRecursively();
    // The packed catalogue with its noise record is still there, so an empty patch proves that the
    // plain file was chosen. An empty library still counts as loaded and has the full group list.
    lib.folder().getChildFile (".audiocat_xml").replaceWithText ("<lib/>");
    SamplePatch empty;
    ASSERT_EQ (loadInto (empty, lib.folder()), "");
    EXPECT_TRUE (empty.isLoaded());
    EXPECT_EQ (empty.groups.size(), 1632u);
    EXPECT_EQ (gvn::test::describe (empty), "");

    SamplePatch stopped;
    lib.folder().getChildFile (".audiocat_xml").deleteFile();
    // The same packed catalogue produced a noise group above, so the empty result here is due to
    // the stop argument. A stopped load gives no error text and still leaves the patch marked as
    // loaded.
    ASSERT_EQ (loadInto (stopped, lib.folder(), 1), "");
    EXPECT_TRUE (stopped.isLoaded());
    EXPECT_EQ (stopped.groups.size(), 1632u);
    EXPECT_EQ (gvn::test::describe (stopped), "") << "stopped before the second pass: no records";
}

// Publishing must not block the loading thread, so a message that finds the lock taken is set
// aside and joins the list with a later publish.
TEST (SampleCatalogue, LoadingMessagesKeepTheLast33AndParkWhileTheLockIsHeld)
{
    SamplePatch patch;
    for (int i = 0; i < 34; ++i)
        patch.publishMessage ("m" + juce::String (i));
    auto messages = patch.getLoadingMessages();
    ASSERT_EQ (messages.size(), 33);
    // 34 messages were published for 33 places, so m0 was dropped and m1 is now the oldest.
    EXPECT_EQ (messages[0], "m1");

    {
        const juce::ScopedReadLock reading (patch.loadState->lock);
        // A second thread is needed: a JUCE read-write lock lets its only reader take the write
        // lock as well, so publishing from this thread would not meet a held lock.
        std::thread loader ([&] {
            patch.publishMessage ("p1");
            patch.publishMessage ("p2");
        });
        // The read lock is still held at this point, so a publish that waited for it would hang
        // the join.
        loader.join();
        EXPECT_EQ (patch.loadState->messages.size(), 33) << "the loader never waits for the lock";
    }
    patch.publishMessage ("after");
    messages = patch.getLoadingMessages();
    // From 33 messages one is removed, leaving m2 to m33 at places 0 to 31; the two parked
    // messages and the new one follow, which makes 32 + 3 = 35.
    EXPECT_EQ (messages.size(), 35) << "one publish removes only one old message";
    EXPECT_EQ (messages[32], "p1");
    EXPECT_EQ (messages[33], "p2");
    EXPECT_EQ (messages[34], "after");

    EXPECT_EQ (SampleCatalogue::loadingMessageOf ("str3/opn_solo_first_slow/fret_005_003_007/rr_2_vel_100.wav"),
               "position 005 003 007");
}

// Each sample's tag is its place in the catalogue, so a sample handed to the wrong record shows up
// as a wrong tag even when the names are in order.
TEST (SampleCatalogue, SamplesOpenedSideBySideAreTakenInTheCatalogueOrder)
{
    // Three merge files of 40 samples each, every seventh refused; each sample's frames carry
    // its place in the catalogue.
    LibraryFolder lib;
    std::vector<juce::String> expectedRecords, expectedProblems;
    std::vector<int> expectedTags;
    for (int file = 0; file < 3; ++file)
    {
        const juce::String merge = "merged/" + juce::String (file) + ".wav";
        std::vector<juce::String> names;
        for (int i = 0; i < 40; ++i)
        {
            // Places 3, 10, 17 and so on up to 115 are refused: 17 of the 120 samples, spread over
            // all three merge files. Their velocity of 300 is what gets them refused, and the load
            // carries on without them.
            const bool refuse = (file * 40 + i) % 7 == 3;
            names.push_back ("str" + juce::String (file + 1) + "/opn_solo_first_slow/fret_000_000_024/rr_" + juce::String (i)
                             + (refuse ? "_vel_300" : "") + ".wav");
            lib.add (names.back(), file * 40 + i, 4000, merge);
        }
        for (int i = 0; i < 40; ++i)   // added in order: the file's samples lie in this order
        {
            (names[(size_t) i].contains ("_vel_300") ? expectedProblems : expectedRecords).push_back (names[(size_t) i]);
            if (! names[(size_t) i].contains ("_vel_300"))
                expectedTags.push_back (file * 40 + i);
        }
    }
    lib.write();

    SamplePatch patch;
    ASSERT_EQ (loadInto (patch, lib.folder()), "");
    std::vector<juce::String> records;
    std::vector<int> tags;
    for (const auto& r : patch.loadState->records)
    {
        records.push_back (r.name);
        tags.push_back (tagOf (r.sample.get()));
    }
    EXPECT_EQ (records, expectedRecords);
    EXPECT_EQ (tags, expectedTags) << "each record holds its own sample";
    const auto problems = patch.getLoadProblems();
    ASSERT_EQ (problems.size(), (int) expectedProblems.size());
    // The refusals are compared by position too, so they must be reported in catalogue order and
    // not in the order in which the samples were opened.
    for (int i = 0; i < problems.size(); ++i)
        EXPECT_TRUE (problems[i].startsWith ("sample " + expectedProblems[(size_t) i] + " refused")) << problems[i];

    // Of two records that fail the whole load, the first in the catalogue names the failure,
    // whichever thread opened it.
    LibraryFolder bad;
    // Two records fail the load for different reasons: place 20 has a negative loop start and
    // place 50 an unknown set name. The text of the error therefore tells which of them was
    // reported.
    for (int i = 0; i < 60; ++i)
        bad.add (i == 20   ? "str1/opn_solo_first_slow/fret_000_000_024/rr_0_loops-3.wav"
                 : i == 50 ? "str1/opn_solo_nothing/fret_000_000_024/rr_0.wav"
                           : "str2/opn_solo_first_slow/fret_000_000_024/rr_" + juce::String (i) + ".wav",
                 i, 4000);
    bad.write();
    SamplePatch failed;
    const auto message = loadInto (failed, bad.folder());
    // rfind with position 0 can only match at the very start, so this is a test for the prefix.
    EXPECT_EQ (message.rfind ("wrong loop info", 0), 0u) << message;
    EXPECT_FALSE (failed.isLoaded());
}
