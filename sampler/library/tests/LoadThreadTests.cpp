// The loader thread "SampleLoadThread" with scripted dialogs: states, "SamplePath.txt", teardown.
#include "LibraryTestSupport.h"

#include "AppDataFiles.h"
#include "HPerfMapper.h"
#include "StderrCapture.h"
#include "JuceSampleLibraryPrompts.h"
#include "SampleLoadThread.h"
#include "SharedSingleton.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

using gvn::test::LibraryFolder;

namespace
{
/** Answers the loader's dialogs from a script: every box is recorded and closed, every chooser
    takes the next folder of the script (an empty File = cancel). With `silent` nothing answers. */
class ScriptedPrompts : public SampleLibraryPrompts
{
public:
    // Choosers take from the front, and once the queue is empty each further one gets a default
    // File as well, so an empty script cancels every request. Fill it before launching: tests
    // write it without the lock.
    std::deque<juce::File> folders;
    bool silent = false;

    void showWarningAsync (const juce::String& title, const juce::String&, std::function<void()> done) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            log.add ("box:" + title);
            if (silent)
            {
                // Kept but not called: the loader sees a box that stays open, while the log entry
                // already made tells the test that it is up.
                held.push_back (std::move (done));
                return;
            }
        }
        // Called after the guard's scope has ended: the callback may open another prompt, and one
        // thread must not lock this non-recursive mutex twice.
        done();
    }
    void chooseFolderAsync (const juce::String& title, const juce::File&, std::function<void (juce::File)> done) override
    {
        juce::File answer;
        {
            const std::lock_guard<std::mutex> guard (lock);
            log.add ("chooser:" + title);
            if (! folders.empty())
                answer = folders.front(), folders.pop_front();
        }
        // Answer from another thread, as the message thread would.
        std::thread ([done, answer] { done (answer); }).detach();
    }
    juce::StringArray events()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return log;
    }

private:
    std::mutex lock;
    juce::StringArray log;
    std::vector<std::function<void()>> held;
};

/** A per-user folder, a good library, and a patch whose loader uses scripted prompts. */
struct LoaderFixture
{
    gvn::test::TempDir userDir { "gorvanth-loader-user" };
    LibraryFolder good;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<GVNSamplePatch> owner = std::make_unique<GVNSamplePatch>();

    LoaderFixture()
    {
        // Has to precede any use of "SamplePath.txt", or a test would read and overwrite the path
        // stored for the real user.
        UserDataFolder::setRootForTesting (juce::File (juce::String (userDir.path().string())));
        good.add ("str1/opn_solo_first_slow/fret_000_000_024/rr_0.wav", 1);
        good.add ("x/noise/pitch_007/rr_0.wav", 2);
        good.write();
        owner->loaderSettings.prompts = prompts;
        owner->loaderSettings.startWaitSteps = 2;
        owner->loaderSettings.startWaitStepMs = 1;
        owner->loaderSettings.dialogSliceMs = 5;
    }
    ~LoaderFixture()
    {
        // The patch goes first, since its loader may still be using the per-user folder; only then
        // is the folder override lifted.
        owner.reset();
        UserDataFolder::setRootForTesting ({});
    }
    juce::File samplePath() const
    {
        juce::File f;
        getAppDataFile (f, AppData::instrument, "SamplePath.txt");
        return f;
    }
    void storePath (const juce::File& folder) const { ASSERT_TRUE (ConfigOnMyComputer::SetSamplePath (folder.getFullPathName())); }
    /** Starts the loader and waits for the thread to end. */
    SampleLoadThread& runToEnd()
    {
        // Sets owner->loaderThread, which is used right after. A thread that has not ended after
        // 60 seconds fails the test, but the reference is returned all the same; it belongs to the
        // owner and dies with it.
        SampleLoadThread::launch (*owner);
        EXPECT_TRUE (owner->loaderThread->waitForThreadToExit (60000));
        return *owner->loaderThread;
    }
};
} // namespace

TEST (SampleLoadThread, StoredPathLoadsWithoutAnyDialog)
{
    LoaderFixture f;
    f.storePath (f.good.folder());
    auto& thread = f.runToEnd();
    EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::loaded);
    // The counter tells the outcomes in these tests apart: 100 after a finished load, -1 after a
    // failed one, and 0 when no folder was ever chosen.
    EXPECT_EQ (f.owner->loadCounter.load(), 100);
    EXPECT_EQ (f.owner->loadProgress.load(), 1.0f);
    EXPECT_TRUE (f.owner->patch->isLoaded());
    EXPECT_TRUE (f.prompts->events().isEmpty());

    // The first thread has already ended here, so launch must recognise a loader that has
    // finished, not merely one that is running.
    SampleLoadThread::launch (*f.owner);
    EXPECT_EQ (&thread, f.owner->loaderThread.get()) << "a second start does nothing";
    EXPECT_FALSE (thread.isThreadRunning());
}

TEST (SampleLoadThread, MissingPathCancelDamagedCatalogueThenGoodFolder)
{
    LoaderFixture f;
    LibraryFolder damaged;
    damaged.add ("str1/opn_solo_first_slow/fret_000_000_024/rr_0.wav", 1);
    damaged.write (SampleLibraryWriter::Catalogue::packed);
    // The first 17 characters stand where the 17-byte header of a packed catalogue goes, and the
    // rest cannot be inflated, so the folder looks like a library until its catalogue is read.
    damaged.folder().getChildFile ("config").replaceWithText ("seventeen bytes..not a zlib stream");

    // No "SamplePath.txt": box + chooser (cancel), box + chooser (the damaged folder), "Error" box +
    // chooser (the good folder), loaded.
    f.prompts->folders = { juce::File(), damaged.folder(), f.good.folder() };
    auto& thread = f.runToEnd();
    EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::loaded);
    EXPECT_EQ (f.owner->loadCounter.load(), 100);
    EXPECT_EQ (f.prompts->events(), juce::StringArray ({ "box:Sample files are missing!", "chooser:Please choose a new sample library folder.",
                                                         "box:Sample files are missing!", "chooser:Please choose a new sample library folder.",
                                                         "box:Error", "chooser:Please choose a new sample library folder." }));
    EXPECT_EQ (f.samplePath().loadFileAsString(), f.good.folder().getFullPathName()) << "the good folder is stored";
}

TEST (SampleLoadThread, DamagedLibraryForgetsThePathButAMissingMergeFileKeepsIt)
{
    for (bool mergeFileAway : { false, true })
    {
        LoaderFixture f;
        // The catalogue stays intact and only the audio it names is out of reach; the other branch
        // leaves the audio and breaks the catalogue with a merge_file that has no name.
        if (mergeFileAway)
            f.good.folder().getChildFile ("merged/a.wav").moveFileTo (f.good.folder().getChildFile ("merged/a.wav.away"));
        else
            f.good.folder().getChildFile (".audiocat_xml").replaceWithText ("<lib><merge_file/></lib>");
        f.storePath (f.good.folder());
        f.prompts->folders = {};   // every chooser is cancelled
        auto& thread = f.runToEnd();
        EXPECT_EQ (f.owner->loadCounter.load(), -1);
        EXPECT_EQ (f.owner->loadProgress.load(), 0.0f);
        EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::ended);
        // A damaged catalogue makes the loader remove "SamplePath.txt"; a missing merge file
        // leaves it in place.
        EXPECT_EQ (f.samplePath().existsAsFile(), mergeFileAway) << (mergeFileAway ? "merge file away" : "damaged catalogue");
        EXPECT_TRUE (f.prompts->events().contains ("box:Error"));
    }
}

TEST (SampleLoadThread, FiveCancelledRequestsEndTheThread)
{
    LoaderFixture f;
    auto& thread = f.runToEnd();
    EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::ended);
    EXPECT_EQ (thread.getRequestCount(), 5);
    EXPECT_EQ (f.owner->loadCounter.load(), 0);
    EXPECT_EQ (f.prompts->events().size(), 10) << "five boxes and five choosers";
    EXPECT_FALSE (f.owner->patch->isLoaded());
}

TEST (SampleLoadThread, LowMemoryStoresTheSmallPreloadAndGivesUp)
{
    LoaderFixture f;
    // Starting from 200 proves that the 31 read back below was written by the loader.
    ConfigOnMyComputer::SetDFDLengthToSystem (200);
    f.storePath (f.good.folder());
    // The loader has to catch this inside its own thread, since an exception that escapes a thread
    // ends the whole program.
    f.owner->loaderSettings.beforeEachLoad = [] { throw std::bad_alloc(); };
    auto& thread = f.runToEnd();
    EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::ended);
    EXPECT_EQ (ConfigOnMyComputer::GetDFDLengthFromSystem(), 31);
    // One untitled box and no chooser: running out of memory is not blamed on the folder, so no
    // other one is asked for.
    EXPECT_EQ (f.prompts->events(), juce::StringArray ({ "box:" }));
    EXPECT_TRUE (f.samplePath().existsAsFile()) << "the library path is not forgotten";
}

TEST (SampleLoadThread, TeardownStopsAWaitingOrAskingThreadCooperatively)
{
    {
        LoaderFixture f;   // exit during the first second: nothing loaded, no dialog
        // 100000 steps of 1 ms are about 100 seconds, so the reset below reaches the thread while
        // it is still in its start wait.
        f.owner->loaderSettings.startWaitSteps = 100000;
        f.storePath (f.good.folder());
        SampleLoadThread::launch (*f.owner);
        f.owner.reset();
        EXPECT_TRUE (f.prompts->events().isEmpty());
    }
    {
        LoaderFixture f;   // a box nobody answers: teardown stops waiting for it
        f.prompts->silent = true;
        SampleLoadThread::launch (*f.owner);
        while (f.prompts->events().isEmpty())
            juce::Thread::sleep (1);
        // Capture has to begin before the reset, because the text looked for is written during
        // teardown.
        gvn::test::StderrCapture err;
        f.owner.reset();
        err.stop();
        EXPECT_TRUE (err.text().find ("killed good") != std::string::npos) << err.text();
    }
}

TEST (SampleLoadThread, InstancesRegisteringDuringALoadGetConsistentIndexes)
{
    LoaderFixture f;
    // Gives 200 distinct names: i = 0 is rr_0 at velocity 001, i = 199 is rr_19 at velocity 004.
    // Taking i modulo 60 keeps the round robins within the allowed 0 to 63.
    for (int i = 0; i < 200; ++i)
        f.good.add ("str2/mut_solo_first_slow/fret_000_000_024/rr_" + juce::String (i % 60) + "_vel_" + juce::String (1 + i / 60).paddedLeft ('0', 3) + ".wav", 5, 32, "merged/b.wav");
    f.good.write();
    f.storePath (f.good.folder());
    SampleLoadThread::launch (*f.owner);

    // Instances come and go on another thread while the library loads.
    std::vector<SamplePatch::User::Ptr> users;
    // Runs until the load has ended and at least 20 users exist, so some are registered even if
    // the load is over at once; the break caps them at 201.
    while (f.owner->loaderThread->isThreadRunning() || users.size() < 20)
    {
        SamplePatch::User::Ptr user = new SamplePatch::User (*f.owner->patch);
        f.owner->patch->addUser (user.get());
        users.push_back (user);
        if (users.size() > 200)
            break;
    }
    ASSERT_TRUE (f.owner->loaderThread->waitForThreadToExit (60000));
    for (auto& user : users)
    {
        SamplePick pick;
        // The str2 records span notes 57 to 83 (open note 59, two notes lower for fret 0, 24
        // higher for fret 24), so note 60 falls inside them.
        user->pickSample (pick, HPerfMapper::fromString ("mut_solo_first_slow").value, -2, 1, 60, 100);
        EXPECT_NE (pick.sample, nullptr);
        EXPECT_TRUE (user->isIndexBuilt());
    }
}

TEST (GVNSamplePatch, OnePerProcessAndAHeadlessStartEndsWithoutBlocking)
{
    gvn::test::TempDir userDir ("gorvanth-loader-user");
    UserDataFolder::setRootForTesting (juce::File (juce::String (userDir.path().string())));
    {
        // Both users must be gone before the check for nullptr below, because the shared object
        // lives as long as a User holds it. The block also ends before the folder override is
        // lifted.
        SharedSingleton<GVNSamplePatch>::User first, second;
        auto* owner = first.get();
        ASSERT_EQ (owner, second.get());
        owner->loaderSettings.startWaitSteps = 1;
        SampleLoadThread::launch (*owner);
        SampleLoadThread::launch (*second.get());
        // No display, no stored path: the headless prompts cancel five requests and the thread ends.
        ASSERT_TRUE (owner->loaderThread->waitForThreadToExit (60000));
        EXPECT_EQ (owner->loaderThread->getRequestCount(), 5);
        EXPECT_EQ (owner->loadCounter.load(), 0);
    }
    EXPECT_EQ (SharedSingleton<GVNSamplePatch>::getInstance(), nullptr);
    UserDataFolder::setRootForTesting ({});
}

TEST (JuceSampleLibraryPrompts, WithoutADisplayEveryDialogAnswersAtOnce)
{
    // A plug-in scan or a server has no display: nothing may wait for a dialog that never shows.
    const char* display = std::getenv ("DISPLAY");
    // Copied now because unsetenv may invalidate the string that getenv returned.
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv ("DISPLAY");
    ::unsetenv ("WAYLAND_DISPLAY");
    JuceSampleLibraryPrompts prompts;
    bool closed = false, answered = false;
    // The callbacks write to locals that are checked straight after both calls, so each dialog has
    // to answer before its call returns.
    prompts.showWarningAsync ("t", "x", [&] { closed = true; });
    prompts.chooseFolderAsync ("t", {}, [&] (juce::File f) { answered = (f == juce::File()); });
    EXPECT_TRUE (closed);
    EXPECT_TRUE (answered);
    if (display != nullptr)
        ::setenv ("DISPLAY", saved.c_str(), 1);
}

TEST (SampleLoadThread, AChosenFolderIsUsedEvenWhenItsPathCannotBeStored)
{
    LoaderFixture f;
    int notices = 0;
    // The presenter refers to the local notices, so the previous one is put back before the test
    // returns.
    auto previous = AppDataWriteFailure::setPresenter ([&] (const juce::String&, const juce::String&) { ++notices; });
    // A plain file where the per-user folder should be: "SamplePath.txt" cannot be written.
    const auto root = juce::File (juce::String (f.userDir.path().string())).getChildFile ("blocked");
    ASSERT_TRUE (root.replaceWithText ("not a folder"));
    // Replaces the root set by the fixture. No folder can be made where a plain file stands, so
    // storing the path fails while the library itself stays readable.
    UserDataFolder::setRootForTesting (root);

    f.prompts->folders = { f.good.folder() };
    auto& thread = f.runToEnd();
    EXPECT_EQ (thread.getStage(), SampleLoadThread::Stage::loaded);
    EXPECT_EQ (notices, 1);
    AppDataWriteFailure::setPresenter (previous);
}
