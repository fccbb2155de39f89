#pragma once

#include "SampleLibraryPrompts.h"
#include "SamplePatch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class SampleLoadThread;

/** How the loader thread of a patch behaves; tests shorten the waits and script the prompts. */
struct SampleLoaderSettings
{
    std::shared_ptr<SampleLibraryPrompts> prompts;   ///< null: SampleLibraryPrompts::getDefault()
    int startWaitSteps = 100;       ///< the thread first waits startWaitSteps x startWaitStepMs
    int startWaitStepMs = 10;
    int dialogSliceMs = 50;         ///< a dialog is waited for in slices, so teardown can stop waiting
    int dialogTimeoutMs = 10 * 60 * 1000;   ///< an unanswered dialog counts as cancelled after this
    int maxRequests = 5;            ///< missing-files requests before the thread gives up
    std::function<void()> beforeEachLoad;   ///< tests: runs on the loader thread before each load attempt
};

/** The process-wide sample library: one per process (held through the framework's counted
    SharedSingleton by the plug-in instances), shared by every instance.

    Fields are public so the plug-in's named methods ("GetLoadingCounter", ...) read them directly.
    Destruction stops the loader thread cooperatively (exit request + stop flag; the loader stops
    after the current sample or dialog slice), waits for it, then destroys the patch: the thread is
    never killed and never outlives the patch it writes. Not for the audio thread. */
class GVNSamplePatch
{
public:
    GVNSamplePatch();
    ~GVNSamplePatch();

    /** The first patch of a process is created silently; only re-creations after a release
        write "CountedSingleton create:" (the release always writes its delete line). */
    static constexpr bool countedSingletonLogsFirstCreation = false;

    juce::CriticalSection launchLock;                   ///< serialises SampleLoadThread::launch
    std::unique_ptr<SampleLoadThread> loaderThread;     ///< none until the first launch
    std::atomic<std::int32_t> loadCounter { 0 };        ///< 0..99 loading, 100 loaded, -1 failed
    std::atomic<float> loadProgress { 0.0f };           ///< 0..1
    SamplePatch::Ptr patch;
    SampleLoaderSettings loaderSettings;                ///< read when the thread is launched

    /** Copies the loading messages for the loading page (only while the counter is 0..99). */
    juce::StringArray fetchLoadingMessages() const;

    JUCE_DECLARE_NON_COPYABLE (GVNSamplePatch)
};
