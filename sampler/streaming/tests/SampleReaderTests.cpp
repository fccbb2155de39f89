// The streaming reader against real files and the real disk thread: bit-exact streaming
// after the preload, loops, late data, failures, and the real-time rules of its audio side.

#include "AllocationCounter.h"
#include "StderrCapture.h"
#include "StreamingTestFiles.h"
#include "Wav24/Wav24FileHandleManager.h"

#include <gtest/gtest.h>

using qrm::DFDSample;
using qrm::DFDSampleReader;
using qrm::SampleFileFormat;

namespace
{
constexpr int defaultPreloadBytes = 31 * 1024;   // the preload size a new installation uses

class StreamingReader : public ::testing::TestWithParam<SampleFileFormat>
{
protected:
    void SetUp() override
    {
        disk = std::make_unique<qrm::AsyncFileReadManager::User>();
        disk->get().setPassInterval (1);
    }

    void TearDown() override
    {
        reader = nullptr;
        disk.reset();
    }

    gvn::test::TempDir dir;
    std::unique_ptr<qrm::AsyncFileReadManager::User> disk;
    DFDSampleReader::Ptr reader;
};

::testing::AssertionResult sameFrames (const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "got " << got.size() << " frames, expected " << expected.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return ::testing::AssertionFailure() << "frame " << i << ": " << got[i] << " != " << expected[i];
    return ::testing::AssertionSuccess();
}

std::vector<float> directFloats (const DFDSample& sample, int64_t first, int64_t count)
{
    std::vector<uint8_t> bytes ((size_t) count * 3);
    int64_t got = 0;
    sample.readFrames (first, count, bytes.data(), &got);
    std::vector<float> out ((size_t) got);
    qrm::Sample24::toFloats (bytes.data(), out.data(), got);
    return out;
}
} // namespace

TEST_P (StreamingReader, LongSampleStreamsBitExactAgainstDirectRead)
{
    const auto data = gvn::test::ramp24 (150001);
    const auto file = gvn::test::writeSampleFile (dir, "long." + gvn::test::formatName (GetParam()), GetParam(), data);

    // A region of the file, so the disk offsets include a start frame.
    DFDSample::Ptr sample = new DFDSample (file, 1, 150000, defaultPreloadBytes, -1);
    ASSERT_LT (sample->getPreloadLength(), 150000 / 4);

    reader = new DFDSampleReader (disk->get());
    reader->setSample (sample, 0, 0);
    int status = -1;
    const auto streamed = gvn::test::streamAll (*reader, 150000, status);
    EXPECT_EQ (status, DFDSampleReader::ended);   // the last block ends exactly on the last frame
    EXPECT_TRUE (sameFrames (streamed, directFloats (*sample, 0, 150000)));
    EXPECT_TRUE (sameFrames (streamed, gvn::test::expectedFrames (data, 1, 150000, -1, 0, 150000)));

    // After the end: silence and "ended".
    float after[8];
    EXPECT_EQ (reader->read (after, 8), DFDSampleReader::ended);
    EXPECT_EQ (after[7], 0.0f);
}

TEST_P (StreamingReader, LoopingSampleWrapsOverSeveralLoops)
{
    const auto data = gvn::test::ramp24 (70000, 7);
    const auto file = gvn::test::writeSampleFile (dir, "loop." + gvn::test::formatName (GetParam()), GetParam(), data);

    // 60000 frames from frame 5000, looping from its frame 20000: five passes through the loop.
    DFDSample::Ptr sample = new DFDSample (file, 5000, 60000, 0, 20000);
    reader = new DFDSampleReader (disk->get());
    reader->setSample (sample, 0, 0);

    const int64_t total = 60000 + 5 * 40000;
    int status = -1;
    const auto streamed = gvn::test::streamAll (*reader, total, status, 3);
    EXPECT_EQ (status, DFDSampleReader::delivered);   // a loop never ends
    EXPECT_TRUE (sameFrames (streamed, gvn::test::expectedFrames (data, 5000, 60000, 20000, 0, total)));
    EXPECT_TRUE (sameFrames (streamed, directFloats (*sample, 0, total)));
}

TEST_P (StreamingReader, RestartAndStartOffsetsStreamFromTheRightFrame)
{
    const auto data = gvn::test::ramp24 (90000, 3);
    const auto file = gvn::test::writeSampleFile (dir, "restart." + gvn::test::formatName (GetParam()), GetParam(), data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, 0, -1);
    reader = new DFDSampleReader (disk->get());

    // Start frame plus offset; then the same sample again mid-stream restarts it.
    reader->setSample (sample, 1000, 500);
    EXPECT_EQ (reader->getPlayPosition(), 1500);
    int status = -1;
    auto first = gvn::test::streamAll (*reader, 30000, status);
    EXPECT_TRUE (sameFrames (first, gvn::test::expectedFrames (data, 0, 90000, -1, 1500, 30000)));

    reader->setSample (sample, 0, -20);   // a negative offset counts as 0
    auto again = gvn::test::streamAll (*reader, 90000, status);
    EXPECT_EQ (status, DFDSampleReader::ended);
    EXPECT_TRUE (sameFrames (again, gvn::test::expectedFrames (data, 0, 90000, -1, 0, 90000)));

    // A start past the preload still streams the right frames (from disk first).
    reader->setSample (sample, 50000, 0);
    auto late = gvn::test::streamAll (*reader, 40000, status);
    EXPECT_EQ (status, DFDSampleReader::ended);
    EXPECT_TRUE (sameFrames (late, gvn::test::expectedFrames (data, 0, 90000, -1, 50000, 40000)));
}

INSTANTIATE_TEST_SUITE_P (BothLayouts, StreamingReader,
                          ::testing::Values (SampleFileFormat::qrms, SampleFileFormat::riff),
                          [] (const auto& info) { return gvn::test::formatName (info.param); });

class ReaderStatus : public StreamingReader
{
};

TEST_F (ReaderStatus, SampleInsidePreloadNeverTouchesTheDisk)
{
    const auto data = gvn::test::ramp24 (4000);
    const auto file = gvn::test::writeSampleFile (dir, "short.wav", SampleFileFormat::riff, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, defaultPreloadBytes, -1);
    ASSERT_EQ (sample->getPreloadLength(), 4000);

    reader = new DFDSampleReader (disk->get());
    float none[4] = { 1, 1, 1, 1 };
    EXPECT_EQ (reader->read (none, 4), DFDSampleReader::ended);   // no sample yet
    EXPECT_EQ (none[3], 0.0f);

    const auto bytesBefore = disk->get().getBytesRead();
    reader->setSample (sample, 0, 0);
    std::vector<float> out (4000);
    EXPECT_EQ (reader->read (out.data(), 3000), DFDSampleReader::delivered);
    EXPECT_EQ (reader->read (out.data() + 3000, 1000), DFDSampleReader::ended);   // ends exactly on the last frame
    EXPECT_TRUE (sameFrames (out, gvn::test::expectedFrames (data, 0, 4000, -1, 0, 4000)));
    EXPECT_EQ (reader->read (out.data(), 0), DFDSampleReader::ended);

    ASSERT_TRUE (disk->get().waitForPasses (3, 10000));
    EXPECT_EQ (disk->get().getBytesRead(), bytesBefore);
}

TEST_F (ReaderStatus, PausedDiskThreadGivesLateDataThenContinues)
{
    const auto data = gvn::test::ramp24 (100000);
    const auto file = gvn::test::writeSampleFile (dir, "late.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, 0, -1);
    const int preload = sample->getPreloadLength();

    reader = new DFDSampleReader (disk->get());
    ASSERT_TRUE (disk->get().waitForPasses (2, 10000));   // the reader is known to the thread
    disk->get().setPaused (true);
    ASSERT_TRUE (disk->get().waitForPasses (0, 10000));

    reader->setSample (sample, 0, 0);
    std::vector<float> out ((size_t) preload + 1000, 1.0f);
    EXPECT_EQ (reader->read (out.data(), preload + 1000), DFDSampleReader::dataLate);
    EXPECT_TRUE (sameFrames ({ out.begin(), out.begin() + preload }, gvn::test::expectedFrames (data, 0, 100000, -1, 0, preload)));
    for (int i = preload; i < preload + 1000; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);
    EXPECT_EQ (reader->getPlayPosition(), preload);   // the gap is not skipped over
    EXPECT_EQ (reader->read (out.data(), 16), DFDSampleReader::dataLate);

    disk->get().setPaused (false);
    int status = -1;
    const auto rest = gvn::test::streamAll (*reader, 100000 - preload, status);
    EXPECT_EQ (status, DFDSampleReader::ended);
    EXPECT_TRUE (sameFrames (rest, gvn::test::expectedFrames (data, 0, 100000, -1, preload, 100000 - preload)));
}

// Offline, a reader whose data is late reads it on its own thread rather than wait for the disk
// thread: with the thread paused throughout, a long sample, a long loop and a 100-frame loop
// (continued across its end within one read) still stream bit-exact, and a file deleted
// mid-stream ends in a failure, not a hang.
TEST_F (ReaderStatus, OfflineReaderReadsLateDataItselfWhileTheDiskThreadIsPaused)
{
    const auto data = gvn::test::ramp24 (120000, 5);
    const auto file = gvn::test::writeSampleFile (dir, "offline.qrms", SampleFileFormat::qrms, data);
    struct Case
    {
        const char* what;
        int64_t start, length, loopStart, total;
    };
    const Case cases[] = {
        { "long sample", 0, 120000, -1, 120000 },
        { "long loop", 2000, 90000, 30000, 250000 },
        { "100-frame loop", 0, 1100, 1000, 60000 },
    };
    auto& manager = disk->get();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DFDSample::Ptr sample = new DFDSample (file, c.start, c.length, 0, c.loopStart);
        reader = new DFDSampleReader (manager);
        ASSERT_TRUE (manager.waitForPasses (2, 10000));
        manager.setPaused (true);
        const auto passes = manager.getPassCount();
        const auto servedBefore = manager.getReadsServedByCaller();

        reader->setSample (sample, 0, 0);
        int status = -1;
        const auto streamed = gvn::test::streamAll (*reader, c.total, status, 11);
        EXPECT_EQ (status, c.loopStart >= 0 ? DFDSampleReader::delivered : DFDSampleReader::ended);
        EXPECT_TRUE (sameFrames (streamed, gvn::test::expectedFrames (data, c.start, c.length, c.loopStart, 0, c.total)));
        EXPECT_GT (manager.getReadsServedByCaller(), servedBefore);
        EXPECT_EQ (manager.getPassCount(), passes);   // nothing came from the disk thread

        manager.setPaused (false);
        reader = nullptr;
    }

    gvn::test::StderrCapture capture;
    const auto doomed = gvn::test::writeSampleFile (dir, "doomed.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr sample = new DFDSample (doomed, 0, -1, 0, -1);
    reader = new DFDSampleReader (manager);
    ASSERT_TRUE (manager.waitForPasses (2, 10000));
    manager.setPaused (true);
    reader->setSample (sample, 0, 0);
    int status = -1;
    gvn::test::streamAll (*reader, sample->getPreloadLength() + 20000, status);
    ASSERT_EQ (status, DFDSampleReader::delivered);
    ASSERT_TRUE (doomed.deleteFile());
    gvn::test::streamAll (*reader, 120000, status);
    EXPECT_EQ (status, DFDSampleReader::diskFailure);
    manager.setPaused (false);
}

// The timed pass is a minute apart here: every byte after the preload comes from passes that
// the reader's own requests woke (a new sample, a ring running low, late data), or offline from
// the millisecond passes its asks keep going.
TEST_F (ReaderStatus, RequestsWakeTheDiskThreadBetweenItsTimedPasses)
{
    constexpr int total = 200000;   // several ring refills
    const auto data = gvn::test::ramp24 (total);
    const auto file = gvn::test::writeSampleFile (dir, "woken.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, defaultPreloadBytes, -1);
    const auto expected = gvn::test::expectedFrames (data, 0, total, -1, 0, total);
    auto& manager = disk->get();

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "waiting for the disk (offline)" : "real time: late data is retried");
        reader = new DFDSampleReader (manager);
        ASSERT_TRUE (manager.waitForPasses (2, 10000));
        manager.setPassInterval (60000);

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        reader->setSample (sample, 0, 0);
        std::vector<float> out;
        int status = -1;
        if (offline)
        {
            out = gvn::test::streamAll (*reader, total, status);
        }
        else
        {
            out.assign ((size_t) total + 512, 1.0f);
            int64_t position = 0;
            while (position < total && juce::Time::getMillisecondCounterHiRes() < deadline)
            {
                status = reader->read (out.data() + position, (int) std::min<int64_t> (512, total - position));
                position = reader->getPlayPosition();
                if (status == DFDSampleReader::dataLate)
                    juce::Thread::sleep (1);
                else if (status != DFDSampleReader::delivered)
                    break;
            }
            out.resize ((size_t) position);
        }
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes(), deadline);
        EXPECT_EQ (status, DFDSampleReader::ended);
        EXPECT_TRUE (sameFrames (out, expected));
        if (offline)
        {
            // Offline asks made the thread poll; without them it goes back to its timed passes.
            while (manager.isPollingForOfflineReaders() && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::sleep (5);
            EXPECT_FALSE (manager.isPollingForOfflineReaders());
            const auto passes = manager.getPassCount();
            juce::Thread::sleep (100);
            EXPECT_EQ (manager.getPassCount(), passes);
        }

        manager.setPassInterval (1);
        reader = nullptr;
    }
}

TEST_F (ReaderStatus, DeletedFileGivesFailureAndOneErrorLine)
{
    const auto data = gvn::test::ramp24 (100000);
    const auto file = gvn::test::writeSampleFile (dir, "gone.wav", SampleFileFormat::riff, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, 0, -1);
    const int preload = sample->getPreloadLength();
    reader = new DFDSampleReader (disk->get());

    gvn::test::StderrCapture capture;
    reader->setSample (sample, 0, 0);
    std::vector<float> out (20000);
    int status = -1;
    // Stream a little past the preload, then delete the file mid-stream.
    const auto head = gvn::test::streamAll (*reader, preload + 5000, status);
    ASSERT_EQ (status, DFDSampleReader::delivered);
    ASSERT_TRUE (file.deleteFile());

    for (int tries = 0; tries < 2000 && status != DFDSampleReader::diskFailure; ++tries)
    {
        status = reader->read (out.data(), 256);
        if (status == DFDSampleReader::dataLate)
            disk->get().waitForPasses (1, 1000);
    }
    ASSERT_EQ (status, DFDSampleReader::diskFailure);
    EXPECT_EQ (reader->read (out.data(), 256), DFDSampleReader::diskFailure);   // it stays failed
    EXPECT_EQ (out[255], 0.0f);

    ASSERT_TRUE (disk->get().waitForPasses (5, 10000));
    capture.stop();
    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 2u) << capture.text();
    EXPECT_EQ (lines[0], "failed to open file " + file.getFullPathName().toStdString());
    EXPECT_EQ (lines[1], "reason: No such file or directory");

    // A new start of the same sample still plays its preload (the disk thread held back so
    // it cannot fail the new request first), then fails again.
    disk->get().setPaused (true);
    ASSERT_TRUE (disk->get().waitForPasses (0, 1000));
    reader->setSample (sample, 0, 0);
    std::vector<float> again ((size_t) preload);
    EXPECT_EQ (reader->read (again.data(), preload), DFDSampleReader::delivered);
    EXPECT_TRUE (sameFrames (again, gvn::test::expectedFrames (data, 0, 100000, -1, 0, preload)));
    disk->get().setPaused (false);
    status = DFDSampleReader::dataLate;
    for (int tries = 0; tries < 2000 && status == DFDSampleReader::dataLate; ++tries)
    {
        status = reader->read (out.data(), 256);
        if (status == DFDSampleReader::dataLate)
            disk->get().waitForPasses (1, 1000);
    }
    EXPECT_EQ (status, DFDSampleReader::diskFailure);
}

TEST_F (ReaderStatus, AudioSideNeitherAllocatesNorFreesSamples)
{
    const auto data = gvn::test::ramp24 (120000);
    const auto file = gvn::test::writeSampleFile (dir, "rt.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, -1, 0, -1);
    const auto otherFile = gvn::test::writeSampleFile (dir, "rt2.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr other = new DFDSample (otherFile, 100, 5000, 0, 200);
    reader = new DFDSampleReader (disk->get());
    std::vector<float> out (512);

    {
        gvn::test::AllocationCounter counter;
        for (int note = 0; note < 20; ++note)
        {
            reader->setSample (note % 2 == 0 ? sample : other, 0, note);
            for (int block = 0; block < 8; ++block)
                reader->read (out.data(), 512);
        }
        reader->setSample (nullptr, 0, -1);
        reader->read (out.data(), 512);
        if (gvn::test::AllocationCounter::available())
        {
            EXPECT_EQ (counter.count(), 0u);
        }
    }

    // The reader's last reference to a replaced sample is dropped by the disk thread, not here.
    auto& table = qrm::impl::SafeWav24FileHandleManager::getInstance();
    ASSERT_TRUE (disk->get().waitForPasses (3, 10000));
    sample = nullptr;
    EXPECT_EQ (table.getUseCount (file), 0);
    reader->setSample (other, 0, 0);
    other = nullptr;
    EXPECT_EQ (table.getUseCount (otherFile), 1);   // still held by the reader
    reader->setSample (nullptr, 0, -1);
    EXPECT_EQ (table.getUseCount (otherFile), 1);   // handed to the disk thread, not freed here
    ASSERT_TRUE (disk->get().waitForPasses (3, 10000));
    EXPECT_EQ (table.getUseCount (otherFile), 0);
}

TEST_F (ReaderStatus, AudioSideNeverDeletesASampleEvenWithEveryHandOffSlotTaken)
{
    // More sample changes than hand-off slots while the disk thread is held: samples whose only
    // reference is the reader's are never deleted on the audio side.
    const auto file = gvn::test::writeSampleFile (dir, "many.qrms", SampleFileFormat::qrms, gvn::test::ramp24 (2000));
    auto& table = qrm::impl::SafeWav24FileHandleManager::getInstance();
    reader = new DFDSampleReader (disk->get());
    ASSERT_TRUE (disk->get().waitForPasses (2, 10000));
    disk->get().setPaused (true);

    constexpr int changes = DFDSampleReader::retiredSlots + 20;
    std::vector<DFDSample::Ptr> samples;
    for (int i = 0; i < changes; ++i)
        samples.push_back (new DFDSample (file, 0, -1, 0, -1));
    ASSERT_EQ (table.getUseCount (file), changes);

    std::vector<float> out (64);
    for (auto& s : samples)
    {
        reader->setSample (s, 0, 0);
        s = nullptr;   // the reader's reference is the only one left
        reader->read (out.data(), 64);
    }
    reader->setSample (nullptr, 0, -1);
    EXPECT_EQ (table.getUseCount (file), changes);   // nothing freed on this side

    disk->get().setPaused (false);
    ASSERT_TRUE (disk->get().waitForPasses (3, 10000));
    EXPECT_EQ (table.getUseCount (file), 0);
}

TEST_F (ReaderStatus, HundredFrameLoopPacedAtRealTimeNeverGoesLate)
{
    // A loop of 100 frames after a short head; each disk pass is followed by the frames that one
    // pass interval (50 ms at 48 kHz) plays. The disk thread is stepped pass by pass, so nothing
    // depends on the machine's speed.
    const auto data = gvn::test::ramp24 (3000);
    const auto file = gvn::test::writeSampleFile (dir, "loop.qrms", SampleFileFormat::qrms, data);
    DFDSample::Ptr sample = new DFDSample (file, 0, 1100, 0, 1000);
    ASSERT_TRUE (sample->isLooping());
    reader = new DFDSampleReader (disk->get());
    ASSERT_TRUE (disk->get().waitForPasses (2, 10000));
    disk->get().setPaused (true);

    reader->setSample (sample, 0, 0);
    constexpr int framesPerPass = 2400;
    std::vector<float> out (framesPerPass);
    int64_t played = 0;
    for (int pass = 0; pass < 40; ++pass)
    {
        disk->get().setPaused (false);
        ASSERT_TRUE (disk->get().waitForPasses (1, 10000));
        disk->get().setPaused (true);

        ASSERT_EQ (reader->read (out.data(), framesPerPass), DFDSampleReader::delivered) << "pass " << pass;
        const auto expected = gvn::test::expectedFrames (data, 0, 1100, 1000, played, framesPerPass);
        ASSERT_TRUE (sameFrames (out, expected)) << "pass " << pass;
        played += framesPerPass;
    }
}
