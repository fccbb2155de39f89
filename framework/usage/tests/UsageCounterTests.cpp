/*
 * Checks the text format, the record layouts, the life cycle of the two collectors and the
 * live-object counter. The fixture gives each test a temporary user folder and turns storing on,
 * so collectors can load and store real files there. Some tests construct a collector directly to
 * look at its records, while others hold user objects in inner blocks, whose end releases the last
 * user and triggers the store. Expected texts come from a second encoder written here, so a
 * mistake in the tested one cannot hide itself.
 */
#include "UsageCounterFiles.h"
#include "UsageCounters.h"
#include "UserDataFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using prefDetails::PrefInfoCollector;
using EffectRack::fxDetails::EffectInfoCollector;

/** Each test gets its own per-user folder. */
class UsageCounters : public ::testing::Test
{
protected:
    // The root is set before a test body runs, because a collector's constructor already reads and
    // may create its file.
    void SetUp() override
    {
        UserDataFolder::setRootForTesting (juce::File (dir.file ("user")));
        UsageCounterFiles::setStoringAllowedSource ([] { return true; });   // the diagnostics switch is on
    }
    void TearDown() override
    {
        // Both settings are process-wide, so they are put back here; an empty source makes the
        // switch file decide again.
        UsageCounterFiles::setStoringAllowedSource ({});
        UserDataFolder::setRootForTesting ({});
    }

    juce::String fileText (const char* name) { return UsageCounterFiles::fileFor (name).loadFileAsString(); }
    void writeFile (const char* name, const juce::String& text)
    {
        // The folder must exist before the text can be written. ASSERT_TRUE leaves only this
        // helper on failure, so the calling test would still go on.
        UserDataFolder::ensureRoot();
        ASSERT_TRUE (UsageCounterFiles::fileFor (name).replaceWithText (text));
    }

    gvn::test::TempDir dir;
};

/** The memory-block text written out from its definition, independently of JUCE. */
juce::String referenceText (const std::vector<juce::uint8>& bytes)
{
    const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    juce::String text = juce::String ((int) bytes.size()) + ".";
    // The rounding gives one byte 2 characters, (8 + 5) / 6, and 13 bytes 18, 109 / 6. Bits beyond
    // the last byte stay 0 in the final character.
    const size_t chars = (8 * bytes.size() + 5) / 6;
    for (size_t i = 0; i < chars; ++i)
    {
        int v = 0;
        for (int b = 0; b < 6; ++b)
        {
            const size_t bit = 6 * i + (size_t) b;
            if (bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1) != 0)
                v |= 1 << b;
        }
        text += alphabet[v];
    }
    return text;
}

juce::MemoryBlock blockOf (const std::vector<juce::uint8>& bytes) { return { bytes.data(), bytes.size() }; }

/** The bytes of a block (JUCE's own comparison of two empty blocks passes null to memcmp). */
std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return block.getSize() == 0 ? std::vector<juce::uint8> {} : std::vector<juce::uint8> (data, data + block.getSize());
}
} // namespace

TEST_F (UsageCounters, MemoryBlockTextFollowsItsDefinitionAndRejectsMalformedText)
{
    // The blocks cover no bytes, one play record, a single byte whose second character is partly
    // padding, and a length that is no multiple of a record.
    const std::vector<std::vector<juce::uint8>> blocks { {}, { 0x02, 0x03, 0x02, 0x00 }, { 0xff }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 200 } };
    for (const auto& bytes : blocks)
    {
        const auto text = MemoryBlockText::encode (blockOf (bytes));
        EXPECT_EQ (text, referenceText (bytes));
        juce::MemoryBlock back;
        ASSERT_TRUE (MemoryBlockText::decode (text, back)) << text;
        EXPECT_EQ (bytesOf (back), bytes);
    }
    EXPECT_EQ (MemoryBlockText::encode ({}), "0.");

    // Each text fails at a chosen check: no dot, a dot in front, a count that is not all digits,
    // or one with too many digits. The count 4 needs 6 characters and 2 needs 3, so "4.AB" and
    // "2.AAAA" have the wrong length, while "2.!!!" has the right length and fails on its
    // characters, after the output was already sized.
    for (const char* bad : { "", "-1", ".AB", "abc", "4.AB", "2.!!!", "x2.AAA", "2.AAAA", "99999999999.A" })
    {
        juce::MemoryBlock out;
        EXPECT_FALSE (MemoryBlockText::decode (bad, out)) << bad;
        EXPECT_EQ (out.getSize(), 0u);
    }
}

TEST_F (UsageCounters, EffectSecondsEncodeAsTwelveByteRecordsAndRoundTrip)
{
    PooledHashMap<int, long long> map (101);
    map.set (123476, 10);
    map.set (123492, 3);
    juce::String text;
    EffectInfoCollector::encodeCounters (text, map);
    // Two records of 12 bytes make the count in front of the dot 24.
    EXPECT_TRUE (text.startsWith ("24."));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (MemoryBlockText::decode (text, bytes));
    // Slot order: 123476 % 101 = 54, 123492 % 101 = 70; little-endian id then seconds.
    const std::vector<juce::uint8> expected { 0x54, 0xe2, 0x01, 0x00, 10, 0, 0, 0, 0, 0, 0, 0,
                                              0x64, 0xe2, 0x01, 0x00, 3, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (bytesOf (bytes), expected);

    // A collector built directly also reads its file now and stores it when destroyed, both inside
    // the temporary folder.
    EffectInfoCollector collector;
    ASSERT_TRUE (collector.loadFromText (text));
    EXPECT_EQ (collector.effectSeconds[123476], 10);
    EXPECT_EQ (collector.effectSeconds[123492], 3);
    EXPECT_EQ (collector.effectSeconds.size(), 2);

    // Invalid lengths and "0." leave the map empty; a repeated id keeps the later value.
    for (const auto& bad : { juce::String ("0."), MemoryBlockText::encode (blockOf (std::vector<juce::uint8> (13, 1))), juce::String ("junk") })
    {
        // The first rejected text meets a map with two entries, so the size of 0 shows that a
        // failed load also clears. The 13-byte block decodes well and fails only because 13 is no
        // multiple of 12.
        EXPECT_FALSE (collector.loadFromText (bad));
        EXPECT_EQ (collector.effectSeconds.size(), 0);
    }
    std::vector<juce::uint8> twice (expected.begin(), expected.begin() + 12);
    twice.insert (twice.end(), expected.begin(), expected.begin() + 12);
    // Byte 16 is the lowest seconds byte of the second record: 12 bytes of the first record plus 4
    // of the key.
    twice[16] = 99;
    ASSERT_TRUE (collector.loadFromText (MemoryBlockText::encode (blockOf (twice))));
    EXPECT_EQ (collector.effectSeconds[123476], 99);
}

TEST_F (UsageCounters, PlayCountsFollowTheirExamplesAndSaturate)
{
    PrefInfoCollector counts;
    counts.countPluck (2, 3);
    counts.countPluck (2, 3);
    counts.countPluck (0, 3);    // string 0 is never a pluck place
    counts.countPluck (8, 3);
    counts.countPluck (2, 25);
    counts.countOther (7);
    counts.countOther (128);
    // Only three of the seven calls count. String records come before the other counters, so 2, 3,
    // 2, 0 is followed by 0, 7, 1, 0.
    EXPECT_EQ (counts.serializeCounters(), referenceText ({ 2, 3, 2, 0, 0, 7, 1, 0 }));

    // One below the limit, so the first of the five plucks reaches 65531 and the other four change
    // nothing.
    counts.playCounts[(size_t) (1 * 25 + 0)].store (65530);
    for (int i = 0; i < 5; ++i)
        counts.countPluck (1, 0);
    EXPECT_EQ (counts.playCounts[25].load(), 65531);

    // Loading: records outside the table are skipped, a later record wins, entries past 24 stay 0.
    PrefInfoCollector loaded;
    // Of the five records, index 30 and string 9 are out of range. The two for string 3, fret 4
    // hold 1 and then 0x1234, low byte first, and the second one stays.
    ASSERT_TRUE (loaded.loadFromText (referenceText ({ 0, 30, 5, 0, 0, 7, 5, 0, 9, 1, 1, 0, 3, 4, 1, 0, 3, 4, 0x34, 0x12 })));
    EXPECT_EQ (loaded.otherCounts[7].load(), 5);
    EXPECT_EQ (loaded.otherCounts[30].load(), 0);
    EXPECT_EQ (loaded.playCounts[3 * 25 + 4].load(), 0x1234);

    EXPECT_FALSE (loaded.loadFromText (referenceText ({ 1, 2, 3, 4, 5, 6 })));   // 6 bytes: ignored entirely
    // This counter held 5 from the load before, so 0 shows that the rejected text reset it.
    EXPECT_EQ (loaded.otherCounts[7].load(), 0);
}

// Follows the stored files through a first run, the release of a user that is not the last, the
// final store and a reload by new users.
TEST_F (UsageCounters, CollectorsLoadWithTheFirstUserAndStoreWithTheLast)
{
    {
        GlbPerfCounter sampler;
        EffectRack::EffectInfoCounter effect;
        // First run: both files exist holding "-1" and the counters start at zero.
        EXPECT_EQ (fileText (UsageCounterFiles::playCountsFileName), "-1");
        EXPECT_EQ (fileText (UsageCounterFiles::effectSecondsFileName), "-1");
        GlbPerfCounter::get()->countPluck (2, 3);
        GlbPerfCounter::get()->countPluck (2, 3);
        EffectRack::EffectInfoCounter::get()->addSeconds (123480, 7);
        {
            GlbPerfCounter second;   // not the last user: nothing is stored yet
        }
        // The marker is still there although plays were counted, since counting touches only
        // memory.
        EXPECT_EQ (fileText (UsageCounterFiles::playCountsFileName), "-1");
    }

    EXPECT_EQ (fileText (UsageCounterFiles::playCountsFileName), referenceText ({ 2, 3, 2, 0 }));
    // One effect type gives a single 12-byte record.
    EXPECT_TRUE (fileText (UsageCounterFiles::effectSecondsFileName).startsWith ("12."));

    // A later first user loads what the last one stored.
    GlbPerfCounter again;
    EffectRack::EffectInfoCounter effectAgain;
    EXPECT_EQ (GlbPerfCounter::get()->playCounts[2 * 25 + 3].load(), 2);
    EXPECT_EQ (EffectRack::EffectInfoCounter::get()->effectSeconds[123480], 7);
}

TEST_F (UsageCounters, CorruptFilesStartAtZeroAndAreOverwritten)
{
    // This text is well formed, as 6 bytes need (48 + 5) / 6 = 8 characters, and is refused only
    // because 6 is no multiple of 4. The other file's text already fails in the decoder.
    writeFile (UsageCounterFiles::playCountsFileName, "6.AAAAAAAA");
    writeFile (UsageCounterFiles::effectSecondsFileName, "garbage");
    {
        GlbPerfCounter sampler;
        EffectRack::EffectInfoCounter effect;
        EXPECT_EQ (GlbPerfCounter::get()->serializeCounters(), "0.");
        EXPECT_EQ (EffectRack::EffectInfoCounter::get()->effectSeconds.size(), 0);
    }
    // Empty collectors store "0.", not the "-1" marker; loading it later is refused as an empty
    // block and again leaves zeros.
    EXPECT_EQ (fileText (UsageCounterFiles::playCountsFileName), "0.");
    EXPECT_EQ (fileText (UsageCounterFiles::effectSecondsFileName), "0.");
}

TEST_F (UsageCounters, AFailedPlayCountWriteIsReportedAndAFailedEffectWriteIsSilent)
{
    // The per-user root is a file: nothing can be written there.
    const juce::File blocker (dir.file ("blocker"));
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // A folder cannot be created below a regular file, so the writes fail before any file is
    // touched.
    UserDataFolder::setRootForTesting (blocker.getChildFile ("user"));

    int failures = 0;
    PrefInfoCollector::setWriteFailureHandler ([&failures] { ++failures; });
    {
        GlbPerfCounter sampler;
        EffectRack::EffectInfoCounter effect;
        GlbPerfCounter::get()->countOther (1);
    }
    // The handler holds a reference to the local counter, so it must be removed before this test
    // returns.
    PrefInfoCollector::setWriteFailureHandler ({});
    // Both collectors failed to store, but only the play counts call the handler, once, when their
    // last user goes.
    EXPECT_EQ (failures, 1);
}

TEST_F (UsageCounters, NothingIsReadOrStoredWhileTheDiagnosticsSwitchIsOff)
{
    // The fresh folder holds no switch file yet, which counts as off.
    UsageCounterFiles::setStoringAllowedSource ({});   // the real switch file decides
    writeFile (UsageCounterFiles::playCountsFileName, referenceText ({ 2, 3, 9, 0 }));
    {
        GlbPerfCounter sampler;
        EffectRack::EffectInfoCounter effect;
        EXPECT_EQ (GlbPerfCounter::get()->playCounts[2 * 25 + 3].load(), 0);   // a stored file is not read
        GlbPerfCounter::get()->countPluck (4, 5);
        EffectRack::EffectInfoCounter::get()->addSeconds (123480, 7);
    }
    // The stored 9 survives, so the pluck made while the switch was off was not written over it.
    EXPECT_EQ (fileText (UsageCounterFiles::playCountsFileName), referenceText ({ 2, 3, 9, 0 }));
    EXPECT_FALSE (UsageCounterFiles::fileFor (UsageCounterFiles::effectSecondsFileName).exists());

    // "0" or junk in the switch file is off; "1" is on.
    for (const char* text : { "0", "yes", "" })
    {
        writeFile (UsageCounterFiles::diagnosticsSwitchFileName, text);
        EXPECT_FALSE (UsageCounterFiles::storingAllowed()) << text;
    }
    // The reader trims the text, so a line end after the digit does not matter.
    writeFile (UsageCounterFiles::diagnosticsSwitchFileName, "1\n");
    EXPECT_TRUE (UsageCounterFiles::storingAllowed());
    {
        GlbPerfCounter sampler;
        // The file left alone during the off phase is loaded now that the switch is on.
        EXPECT_EQ (GlbPerfCounter::get()->playCounts[2 * 25 + 3].load(), 9);
    }
}

// Uses no fixture, as the live-object counter touches no files.
TEST (UsageCounterInstances, FirstInstanceNamesTheEarliestLivePlugin)
{
    auto& counter = Counter::getInstance();
    // The singleton is shared by the whole process, so counts are compared with its starting value
    // and not with 0.
    const int baseline = counter.liveInstances.load();
    // These made-up addresses are only stored and compared, never dereferenced.
    auto* a = reinterpret_cast<AudioPlugin*> (0x1000);
    auto* b = reinterpret_cast<AudioPlugin*> (0x2000);
    auto* c = reinterpret_cast<AudioPlugin*> (0x3000);

    counter.pluginCreated (a);
    counter.pluginCreated (b);
    counter.pluginCreated (c);
    EXPECT_EQ (counter.firstInstance.load(), a);
    counter.pluginDestroyed (a);
    EXPECT_EQ (counter.liveInstances.load(), baseline + 2);
    EXPECT_EQ (counter.firstInstance.load(), nullptr);   // stays empty while later ones live
    counter.pluginDestroyed (b);
    counter.pluginDestroyed (c);
    EXPECT_EQ (counter.liveInstances.load(), baseline);
}
