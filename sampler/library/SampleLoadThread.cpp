/*
 * Loads a sample library on a background thread and answers a failed load by asking for another
 * folder. GVNSamplePatch owns the patch, the progress counters and at most one loader; launch
 * starts it, and run goes back and forth between loadCatalogue and askForSampleFolder until a load
 * succeeds, the requests are used up or a stop comes. Dialog answers may arrive from other
 * threads, through shared state and m_wake. Stopping is cooperative: requestStop raises the flags,
 * and the owner waits for run to return before it lets go of the patch.
 */
#include "SampleLoadThread.h"

#include "FrameworkTrace.h"

#include "AppDataFiles.h"
#include "BoundedFileRead.h"
#include "SampleCatalogue.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex& defaultPromptsLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<SampleLibraryPrompts>& defaultPrompts()
{
    static std::shared_ptr<SampleLibraryPrompts> prompts = std::make_shared<HeadlessSampleLibraryPrompts>();
    return prompts;
}

void logLine (const char* text)
{
    std::fprintf (stderr, "%s\n", text);
    std::fflush (stderr);
}

juce::File samplePathFile()
{
    juce::File file;
    getAppDataFile (file, AppData::instrument, ConfigOnMyComputer::samplePathFile);
    return file;
}
} // namespace

// Hands out a shared copy taken under the lock, so a loader keeps its prompts alive even if
// setDefault replaces them meanwhile.
std::shared_ptr<SampleLibraryPrompts> SampleLibraryPrompts::getDefault()
{
    const std::lock_guard<std::mutex> guard (defaultPromptsLock());
    return defaultPrompts();
}

void SampleLibraryPrompts::setDefault (std::shared_ptr<SampleLibraryPrompts> prompts)
{
    const std::lock_guard<std::mutex> guard (defaultPromptsLock());
    // Null puts the headless prompts back, so getDefault never returns null.
    defaultPrompts() = prompts != nullptr ? std::move (prompts) : std::make_shared<HeadlessSampleLibraryPrompts>();
}

// ---------------------------------------------------------------------------------------------

GVNSamplePatch::GVNSamplePatch() : patch (new SamplePatch()) {}

GVNSamplePatch::~GVNSamplePatch()
{
    std::unique_ptr<SampleLoadThread> thread;
    {
        const juce::ScopedLock guard (launchLock);
        // Taken out under the lock but waited for outside it, so launchLock isn't held for the
        // length of a sample load or a dialog slice.
        thread = std::move (loaderThread);
    }
    if (thread != nullptr)
    {
        // Cooperative stop: the loader ends after the current sample or dialog slice. It must end
        // before the patch it writes goes away, so there is no forced kill and no deadline here.
        thread->requestStop();
        if (! thread->waitForThreadToExit (2000))
        {
            logLine ("SampleLoadThread still busy after 2000 ms; waiting for it to end");
            thread->waitForThreadToExit (-1);
        }
    }
    patch = nullptr;
    thread.reset();
}

juce::StringArray GVNSamplePatch::fetchLoadingMessages() const
{
    const int counter = loadCounter.load();
    // run sets -1 after a failure, and loadCatalogue sets 100 at its end but caps the running
    // value at 99, so 0 to 99 means a load is pending or under way.
    if (counter < 0 || counter > 99)
        return {};
    return patch->getLoadingMessages();
}

// ---------------------------------------------------------------------------------------------

const juce::String SampleLoadThread::missingTitle ("Sample files are missing!");
const juce::String SampleLoadThread::missingText (
    "Gorvanth can't find at least one sample file that is necessary. The reason could be that you changed the directory "
    "name of the sample file or moved the sample library folder. Gorvanth can't work when one or more sample files are "
    "missing. Don't worry, you can choose a new sample directory when the popup window appears :) \n"
    "Attention please: all sample files must be contained in the new directory.");
const juce::String SampleLoadThread::errorTitle ("Error");
const juce::String SampleLoadThread::errorText (
    "Sample files are missing or damaged in your selected directory, please select a directory contains correct "
    "sample files. ");
const juce::String SampleLoadThread::chooserTitle ("Please choose a new sample library folder.");
const juce::String SampleLoadThread::lowMemoryText (juce::CharPointer_UTF8 (
    "Your computer is low on memory. It happens when there is not enough memory on your computer or it has enough "
    "memory but it's running 32bit application. It\xe2\x80\x99s something we don't take responsibility for and could not "
    "fix, try restart GVN might solve the problem."));

SampleLoadThread::SampleLoadThread (GVNSamplePatch& owner)
    : juce::Thread ("SampleLoadThread"), m_owner (owner), m_patch (owner.patch), m_settings (owner.loaderSettings)
{
    m_prompts = m_settings.prompts != nullptr ? m_settings.prompts : SampleLibraryPrompts::getDefault();
}

SampleLoadThread::~SampleLoadThread()
{
    const juce::ScopedLock guard (m_lock);
    requestStop();
    if (waitForThreadToExit (4000))
    {
        pellum::FrameworkTrace::line ("Thread that manage All Samples Loading killed good");
        return;
    }
    // Never killed: a forced stop could leave the patch or the open-stream table half written.
    logLine ("Thread that manage All Samples Loading still running after 4000 ms; waiting for it to end");
    waitForThreadToExit (-1);
}

// Holds launchLock across the check and the creation so that two callers can't both make a loader.
// An existing loader, even an ended one, turns this into a no-op; relaunchAfterFailure is the way
// past that.
void SampleLoadThread::launch (GVNSamplePatch& owner)
{
    const juce::ScopedLock guard (owner.launchLock);
    if (owner.loaderThread != nullptr)
        return;
    owner.loaderThread = std::make_unique<SampleLoadThread> (owner);
    auto& thread = *owner.loaderThread;
    const juce::ScopedLock threadGuard (thread.m_lock);
    if (! thread.isThreadRunning())
        thread.startThread (juce::Thread::Priority::highest);
}

bool SampleLoadThread::relaunchAfterFailure (GVNSamplePatch& owner)
{
    {
        const juce::ScopedLock guard (owner.launchLock);
        if (owner.loaderThread != nullptr)
        {
            // Both conditions are needed: the counter is already -1 while run still asks for a
            // folder, and the ended stage alone also follows a stop.
            if (owner.loadCounter.load() >= 0 || owner.loaderThread->getStage() != Stage::ended)
                return false;
            owner.loaderThread.reset();   // already ended: nothing to wait for
            owner.loadCounter.store (0);
            owner.loadProgress.store (0.0f);
        }
    }
    launch (owner);
    return true;
}

// Three signals for three kinds of waiting: loadCatalogue polls stopFlag between samples, run and
// the dialog loops check the exit flag, and m_wake cuts a dialog slice short.
void SampleLoadThread::requestStop()
{
    stopFlag.store (1);
    signalThreadShouldExit();
    m_wake->signal();
}

// False means a stop or a timeout. The condition is tested again after every wake, so a signal
// left over from an earlier dialog causes no more than an extra check, and the slice length bounds
// the wait when no signal comes.
bool SampleLoadThread::waitForAnswer (const std::function<bool()>& answered)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! answered())
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounterHiRes() - start > m_settings.dialogTimeoutMs)
            return false;
        m_wake->wait (m_settings.dialogSliceMs);
    }
    return true;
}

bool SampleLoadThread::waitForWarning (const juce::String& title, const juce::String& text)
{
    auto closed = std::make_shared<std::atomic<bool>> (false);
    // The callable may run after this thread object is gone: it holds only shared state.
    m_prompts->showWarningAsync (title, text, [closed, wake = m_wake] {
        closed->store (true);
        wake->signal();
    });
    return waitForAnswer ([&] { return closed->load(); });
}

juce::File SampleLoadThread::waitForFolder (const juce::File& start)
{
    struct Answer
    {
        std::mutex lock;
        bool given = false;
        juce::File folder;
    };
    auto answer = std::make_shared<Answer>();
    m_prompts->chooseFolderAsync (chooserTitle, start, [answer, wake = m_wake] (juce::File folder) {
        {
            const std::lock_guard<std::mutex> guard (answer->lock);
            answer->given = true;
            answer->folder = folder;
        }
        wake->signal();
    });
    // Stop, timeout and cancel all come back as an empty File, and askForSampleFolder gives up on
    // each of them.
    if (! waitForAnswer ([&] { const std::lock_guard<std::mutex> g (answer->lock); return answer->given; }))
        return {};
    const std::lock_guard<std::mutex> guard (answer->lock);
    return answer->folder;
}

juce::String SampleLoadThread::askForSampleFolder (const juce::String& title, const juce::String& text,
                                                   const juce::String& excluded)
{
    m_stage = Stage::asking;
    for (;;)
    {
        if (threadShouldExit())
            return {};
        // 1-3. A stored absolute path that exists is used without asking.
        const auto file = samplePathFile();
        juce::String stored;
        if (BoundedFileRead::readText (file, AppData::maxFileBytes, stored))
            stored = stored.trimCharactersAtEnd ("\r\n");
        juce::String candidate;
        // Other text, such as a relative path, leaves candidate empty and leads to the box;
        // juce::File expands a leading ~ to the home folder.
        if (stored.startsWithChar ('/') || stored.startsWithChar ('~'))
            candidate = juce::File (stored).getFullPathName();
        // When called after a failure, excluded is the folder that has just failed. Without this
        // test a setting kept because of a missing merge file would be returned straight away and
        // fail again without the user being asked.
        if (candidate.isNotEmpty() && candidate != excluded && juce::File (candidate).exists())
            return candidate;

        // 4, 5. The box, then the chooser.
        if (! waitForWarning (title, text))
            return {};
        const auto chosen = waitForFolder (juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
        if (chosen == juce::File())
            return {};

        // 6. Store a chosen folder and go round again (the stored path is then used).
        // The chosen folder is used even when storing it fails (the write-failure notice shows).
        if (chosen.isDirectory())
        {
            ConfigOnMyComputer::SetSamplePath (chosen.getFullPathName());
            // Choosing the failed folder again returns empty, which ends run's retry loop and
            // moves on to the counted requests. A choice that isn't a directory skips this block
            // and brings the box back.
            return chosen.getFullPathName() != excluded ? chosen.getFullPathName() : juce::String();
        }
    }
}

void SampleLoadThread::showLowMemoryMessage()
{
    // Set before the box is shown, so the change doesn't depend on the box ever being closed.
    ConfigOnMyComputer::SetDFDLengthToSystem (ConfigOnMyComputer::defaultPreloadKb);
    waitForWarning ({}, lowMemoryText);
}

void SampleLoadThread::run()
{
    m_stage = Stage::waiting;
    // The delay is cut into steps because the exit flag is checked only between them: 10 steps of
    // 100 ms would notice a stop within about 100 ms instead of a second.
    for (int i = 0; i < m_settings.startWaitSteps; ++i)
    {
        wait (m_settings.startWaitStepMs);
        if (threadShouldExit())
        {
            m_stage = Stage::ended;
            return;
        }
    }

    juce::String folder = m_folder;
    for (;;)
    {
        while (folder.isNotEmpty())
        {
            if (threadShouldExit())
            {
                m_stage = Stage::ended;
                return;
            }
            m_stage = Stage::loading;
            const int preload = ConfigOnMyComputer::GetDFDLengthFromSystem() * 1024;
            juce::String failure;
            try
            {
                if (m_settings.beforeEachLoad)
                    m_settings.beforeEachLoad();
                m_patch->loadCatalogue (folder, preload, stopFlag, m_owner.loadCounter, m_owner.loadProgress);
                // loadCatalogue returns normally when it is stopped early as well, so the flag
                // decides which stage this is.
                m_stage = stopFlag.load() == 1 ? Stage::ended : Stage::loaded;
                return;
            }
            catch (const std::bad_alloc&)
            {
                // This handler has to stand before the one for std::exception, from which
                // bad_alloc derives; otherwise low memory would be handled like a damaged library
                // and the stored path deleted.
                showLowMemoryMessage();
                m_stage = Stage::ended;
                return;
            }
            catch (const juce::String& message)
            {
                failure = message;
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            catch (...)
            {
                failure = "unknown failure";
            }
            std::fprintf (stderr, "sample library %s: %s\n", folder.toRawUTF8(), failure.toRawUTF8());
            std::fflush (stderr);

            m_owner.loadCounter.exchange (-1);
            m_owner.loadProgress.exchange (0.0f);
            // A merge file that is missing for the moment (a disk not mounted yet) keeps the user's
            // setting; any other failure (folder gone, no library, damaged catalogue) forgets it.
            const bool mergeFileAway = failure.startsWith ("sample file does not exist")
                                       && SampleCatalogue::looksLikeLibrary (juce::File (folder));
            const auto stored = samplePathFile();
            // With the stored path gone, askForSampleFolder goes on to the box instead of finding
            // the path again.
            if (! mergeFileAway && SampleCatalogue::isRegularFile (stored))
                stored.deleteFile();
            folder = askForSampleFolder (errorTitle, errorText, folder);
        }

        if (threadShouldExit() || m_requests.load() >= m_settings.maxRequests)
            break;
        folder = askForSampleFolder (missingTitle, missingText, {});
        // Counted even when a stored path answers without a dialog, which bounds the rounds
        // through here. With maxRequests at 5, a folder from answers one to four is tried and the
        // fifth ends the loop.
        if (++m_requests >= m_settings.maxRequests)
            break;   // the fifth answer is not used now (a chosen folder is stored for the next start)
    }
    m_stage = Stage::ended;
}
