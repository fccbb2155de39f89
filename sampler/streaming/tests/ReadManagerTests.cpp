// The disk-reading thread's life: shared by every engine of the process, cooperative stop,
// and no reader outliving its owner (the thread releases readers whose owners let go).

#include "StderrCapture.h"
#include "StreamingTestFiles.h"

#include <gtest/gtest.h>

using qrm::AsyncFileReadManager;
using qrm::DFDSampleReader;

TEST (SampleReadingThread, SharedByEveryUserAndLoggedOnce)
{
    const int liveBefore = DFDSampleReader::getNumLiveReaders();
    gvn::test::StderrCapture capture;
    {
        auto first = std::make_unique<AsyncFileReadManager::User>();
        AsyncFileReadManager::User second;
        EXPECT_EQ (&first->get(), &second.get());
        first.reset();   // the thread goes on for the second user
        DFDSampleReader::Ptr reader = new DFDSampleReader (second.get());
        EXPECT_EQ (second->getNumReaders(), 1);
    }
    capture.stop();
    EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore);
    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 3u) << capture.text();
    EXPECT_TRUE (lines[0].starts_with ("CountedSingleton create:") && lines[0].ends_with ("N3qrm20AsyncFileReadManagerE")) << lines[0];
    EXPECT_EQ (lines[1], "Async SampleReadingThread safe exit");
    EXPECT_TRUE (lines[2].starts_with ("CountedSingleton delete:") && lines[2].ends_with ("N3qrm20AsyncFileReadManagerE")) << lines[2];
}

TEST (SampleReadingThread, ReadersOfAGoneEngineAreReleasedWhileAnotherRuns)
{
    const int liveBefore = DFDSampleReader::getNumLiveReaders();
    AsyncFileReadManager::User otherEngine;
    otherEngine->setPassInterval (1);

    gvn::test::TempDir dir;
    const auto file = gvn::test::writeSampleFile (dir, "s.qrms", qrm::SampleFileFormat::qrms, gvn::test::ramp24 (80000));
    qrm::DFDSample::Ptr sample = new qrm::DFDSample (file, 0, -1, 0, 0);

    {
        // One engine's voices: idle readers, a streaming one and one that never was served.
        AsyncFileReadManager::User engine;
        std::vector<DFDSampleReader::Ptr> voices;
        for (int i = 0; i < 12; ++i)
            voices.push_back (new DFDSampleReader (engine.get()));
        ASSERT_TRUE (engine->waitForPasses (3, 10000));
        voices[3]->setSample (sample, 0, 0);
        std::vector<float> out (1024);
        voices[3]->read (out.data(), 1024);
        voices.push_back (new DFDSampleReader (engine.get()));
        EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore + 13);
    }

    // The engine and its readers are gone while the thread runs on for the other engine
    // (the last reader was let go before the thread ever served it).
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (DFDSampleReader::getNumLiveReaders() != liveBefore && juce::Time::getMillisecondCounterHiRes() < deadline)
        otherEngine->waitForPasses (1, 100);
    EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore);
    EXPECT_EQ (otherEngine->getNumReaders(), 0);
    EXPECT_EQ (sample->getReferenceCount(), 1);   // no reader keeps the sample either
}

TEST (SampleReadingThread, LastUserReleasesReadersStillQueued)
{
    const int liveBefore = DFDSampleReader::getNumLiveReaders();
    {
        AsyncFileReadManager::User engine;
        engine->setPaused (true);   // the thread never gets to look at them
        std::vector<DFDSampleReader::Ptr> voices;
        for (int i = 0; i < 64; ++i)
            voices.push_back (new DFDSampleReader (engine.get()));
    }
    EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore);
}

TEST (SampleReadingThread, IdleReadersCauseNoFileAccessAndStopIsPrompt)
{
    auto engine = std::make_unique<AsyncFileReadManager::User>();
    (*engine)->setPassInterval (1);
    std::vector<DFDSampleReader::Ptr> voices;
    for (int i = 0; i < 32; ++i)
        voices.push_back (new DFDSampleReader (engine->get()));
    ASSERT_TRUE ((*engine)->waitForPasses (10, 10000));
    EXPECT_EQ ((*engine)->getBytesRead(), 0u);

    // Sleeping out a long pause between passes, the thread still stops at once when asked.
    const auto passesBefore = (*engine)->getPassCount();
    (*engine)->setPassInterval (60000);
    for (int i = 0; i < 10000 && (*engine)->getPassCount() == passesBefore; ++i)
        juce::Thread::sleep (1);   // the pass that the change woke up, then the long pause
    ASSERT_GT ((*engine)->getPassCount(), passesBefore);
    voices.clear();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    engine.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST (SampleReadingThread, OwnerMayTakeItsReferenceLateWithoutLosingTheReader)
{
    // Registration happens in the constructor, before any owner's reference: however long the
    // owner takes to claim it, the thread keeps the reader (it releases by ownership, not by
    // time). The wait is longer than any grace time a timed release would use.
    const int liveBefore = DFDSampleReader::getNumLiveReaders();
    AsyncFileReadManager::User engine;
    engine->setPassInterval (1);
    auto* raw = new DFDSampleReader (engine.get());
    juce::Thread::sleep (1500);
    ASSERT_TRUE (engine->waitForPasses (3, 10000));
    ASSERT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore + 1);
    EXPECT_EQ (engine->getNumReaders(), 1);

    DFDSampleReader::Ptr owner = raw;   // claimed now
    ASSERT_TRUE (engine->waitForPasses (3, 10000));
    EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore + 1);

    owner = nullptr;   // let go: the thread releases it at its next pass
    for (int i = 0; i < 100 && DFDSampleReader::getNumLiveReaders() != liveBefore; ++i)
        engine->waitForPasses (1, 1000);
    EXPECT_EQ (DFDSampleReader::getNumLiveReaders(), liveBefore);
    EXPECT_EQ (engine->getNumReaders(), 0);
}
