#pragma once

#include "GVNSamplePatch.h"

#include <juce_core/juce_core.h>

/** The thread "SampleLoadThread": finds the library folder ("SamplePath.txt" or the user's
    choice), loads it into the shared patch, asks again after a failure, gives up after the
    fifth cancelled request or when memory runs out. One per GVNSamplePatch, started once.

    Dialogs go through the patch's SampleLibraryPrompts and are waited for in slices; the thread
    checks its exit request between slices and after every sample, so it always ends cooperatively. */
class SampleLoadThread : public juce::Thread
{
public:
    /** Where the thread is (for the loading page, diagnostics and tests). */
    enum class Stage { waiting, asking, loading, loaded, ended };

    explicit SampleLoadThread (GVNSamplePatch& owner);
    ~SampleLoadThread() override;

    /** Creates and starts the loader of the patch unless it already has one (running or ended):
        the library is loaded at most once per GVNSamplePatch. Not for the audio thread. */
    static void launch (GVNSamplePatch& owner);

    /** After a failed load (counter negative and the loader ended) replaces the ended loader by
        a new one, which reads the stored folder again; otherwise the same as launch(). Returns
        true when a new loader started. Message thread (the loading page's retry). */
    static bool relaunchAfterFailure (GVNSamplePatch& owner);

    void run() override;

    /** Asks the user for a folder (skipping a stored path equal to excluded); empty when cancelled. */
    juce::String askForSampleFolder (const juce::String& title, const juce::String& text, const juce::String& excluded);

    /** Stores 31 kB as the preload size and shows the low-memory box. */
    void showLowMemoryMessage();

    /** Raises the exit request and the stop flag without waiting. */
    void requestStop();

    Stage getStage() const noexcept { return m_stage.load(); }
    int getRequestCount() const noexcept { return m_requests.load(); }

    std::atomic<std::int32_t> stopFlag { 0 };   ///< 1: the catalogue loader stops after the current sample

    static const juce::String missingTitle, missingText, errorTitle, errorText, chooserTitle, lowMemoryText;

private:
    bool waitForWarning (const juce::String& title, const juce::String& text);
    juce::File waitForFolder (const juce::File& start);
    bool waitForAnswer (const std::function<bool()>& answered);

    juce::CriticalSection m_lock;
    GVNSamplePatch& m_owner;
    SamplePatch::Ptr m_patch;
    std::shared_ptr<SampleLibraryPrompts> m_prompts;
    std::shared_ptr<juce::WaitableEvent> m_wake = std::make_shared<juce::WaitableEvent>();   // answers and stop wake the dialog wait
    SampleLoaderSettings m_settings;
    juce::String m_folder;
    std::atomic<Stage> m_stage { Stage::waiting };
    std::atomic<int> m_requests { 0 };
};
