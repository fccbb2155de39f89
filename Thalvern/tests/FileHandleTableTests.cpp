// The open-stream table: one shared stream per file while any of its samples lives; exact
// (case-sensitive) path keys; no entry for a file that cannot be opened.

#include "DFD/DFDSample.h"
#include "QrmException.h"
#include "SampleTestData.h"
#include "TempDir.h"
#include "Wav24/Wav24FileHandleManager.h"

#include <gtest/gtest.h>

#include <cstring>

using qrm::impl::SafeWav24FileHandleManager;

TEST (OpenStreamTable, SamplesOfOneFileShareOneStream)
{
    gvn::test::TempDir dir;
    const juce::File merged (juce::String (dir.file ("merged.qrmw")));
    qrm::SampleFileWriter writer;
    const auto a = writer.addSample (gvn::test::ramp24 (3000, 1));
    const auto b = writer.addSample (gvn::test::ramp24 (5000, 2));
    ASSERT_TRUE (writer.writeTo (merged, qrm::SampleFileFormat::qrms).wasOk());

    auto& table = SafeWav24FileHandleManager::getInstance();
    const int before = table.getNumEntries();
    {
        qrm::DFDSample::Ptr first = new qrm::DFDSample (merged, a, 3000, 0, -1);
        qrm::DFDSample::Ptr second = new qrm::DFDSample (merged, b, 5000, 0, -1);
        EXPECT_EQ (table.getNumEntries(), before + 1);
        EXPECT_EQ (table.getUseCount (merged), 2);
        EXPECT_TRUE (first->getWav24File().usesSharedHandle());

        int32_t value = 0;
        int32_t* out = &value;
        int64_t pos = 0;
        int count = 1;
        second->readInt (out, pos, count);
        EXPECT_EQ (value, gvn::test::ramp24 (5000, 2)[0]);

        first = nullptr;
        EXPECT_EQ (table.getUseCount (merged), 1);
    }
    EXPECT_EQ (table.getUseCount (merged), 0);
    EXPECT_EQ (table.getNumEntries(), before);
}

TEST (OpenStreamTable, AFileOpenedAheadHandsItsUseToTheSampleAndAHeadBlockIsTakenOnlyWhenLargeEnough)
{
    // The library loader opens a sample's file and makes its head block on a helper thread,
    // then builds the sample from both: the table use moves with the file, and a block too
    // small for the head is never written past (the sample makes its own).
    gvn::test::TempDir dir;
    const juce::File merged (juce::String (dir.file ("ahead.qrmw")));
    qrm::SampleFileWriter writer;
    const auto start = writer.addSample (gvn::test::ramp24 (20000, 3));
    ASSERT_TRUE (writer.writeTo (merged, qrm::SampleFileFormat::qrms).wasOk());
    auto& table = SafeWav24FileHandleManager::getInstance();

    const int preloadBytes = 6000;
    const size_t needed = qrm::DFDSample::headBytesFor (preloadBytes, 20000);
    ASSERT_EQ (needed, (size_t) qrm::DFDSample::preloadFramesFor (preloadBytes, 20000) * 3);
    const qrm::DFDSample plain (merged, start, 20000, preloadBytes, -1);
    for (const size_t given : { needed, needed - 3, size_t (0) })
    {
        SCOPED_TRACE (given);
        qrm::impl::Wav24File opened (merged);
        EXPECT_EQ (table.getUseCount (merged), 2);
        juce::HeapBlock<uint8_t> head (given > 0 ? given : 1);
        const uint8_t* const block = head.get();
        qrm::DFDSample sample (std::move (opened), start, 20000, preloadBytes, -1, std::move (head), given);
        EXPECT_EQ (table.getUseCount (merged), 2) << "the moved-from file gave its use to the sample, none twice";
        EXPECT_EQ (sample.getPreloadData() == block, given == needed);
        ASSERT_EQ (sample.getPreloadLength(), plain.getPreloadLength());
        EXPECT_EQ (std::memcmp (sample.getPreloadData(), plain.getPreloadData(), needed), 0);
    }
    EXPECT_EQ (table.getUseCount (merged), 1);
}

TEST (OpenStreamTable, PathsCompareExactly)
{
    gvn::test::TempDir dir;
    const juce::File lower (juce::String (dir.file ("take.wav")));
    const juce::File upper (juce::String (dir.file ("Take.wav")));
    ASSERT_TRUE (qrm::SampleFileWriter::writeFile (lower, qrm::SampleFileFormat::riff, { 1, 2, 3 }).wasOk());

    // Only the lower-case spelling exists: the other is a different, missing file.
    EXPECT_THROW (qrm::DFDSample (upper, 0, -1, 0, -1), qrm::Exception);
    EXPECT_EQ (SafeWav24FileHandleManager::getInstance().getUseCount (upper), 0);

    ASSERT_TRUE (qrm::SampleFileWriter::writeFile (upper, qrm::SampleFileFormat::riff, { 7, 8 }).wasOk());
    qrm::DFDSample a (lower, 0, -1, 0, -1);
    qrm::DFDSample b (upper, 0, -1, 0, -1);
    EXPECT_EQ (a.getLengthFrames(), 3);
    EXPECT_EQ (b.getLengthFrames(), 2);
    EXPECT_EQ (SafeWav24FileHandleManager::getInstance().getUseCount (lower), 1);
    EXPECT_EQ (SafeWav24FileHandleManager::getInstance().getUseCount (upper), 1);
}

TEST (OpenStreamTable, FailedOpenLeavesNoEntryAndIsRetried)
{
    gvn::test::TempDir dir;
    const juce::File later (juce::String (dir.file ("later.wav")));
    auto& table = SafeWav24FileHandleManager::getInstance();

    EXPECT_FALSE (table.acquire (later));
    EXPECT_EQ (table.getUseCount (later), 0);

    ASSERT_TRUE (qrm::SampleFileWriter::writeFile (later, qrm::SampleFileFormat::riff, { 1 }).wasOk());
    EXPECT_TRUE (table.acquire (later));
    EXPECT_EQ (table.getUseCount (later), 1);
    table.release (later);
    EXPECT_EQ (table.getUseCount (later), 0);
    table.release (later);   // a release without a use changes nothing
    EXPECT_EQ (table.getUseCount (later), 0);
}

TEST (OpenStreamTable, IsAnEntryOfTheShutdownChainAtPriority50000)
{
    // Objects destroyed at exit after the table's first use must still be able to release into
    // it: it lives in the module's shutdown chain, not in a function-local static.
    using Node = pellum::details::UniptrThatDeleteFromLastCreation<SafeWav24FileHandleManager::Holder::Holder>::TypeWithPtr;
    auto& table = SafeWav24FileHandleManager::getInstance();
    const Node* found = nullptr;
    for (auto* node = pellum::details::ShutdownChain::module().head(); node != nullptr; node = node->next)
        if (const auto* n = dynamic_cast<const Node*> (node))
            found = n;
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->priority, 50000);
    EXPECT_EQ (&found->object.object, &table);
}
