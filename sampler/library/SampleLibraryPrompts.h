#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The dialogs of the sample loader, behind a small seam: the GUI layer shows JUCE's asynchronous
    warning box and folder chooser on the message thread (JuceSampleLibraryPrompts), headless runs
    answer at once (HeadlessSampleLibraryPrompts), tests script the answers.

    Both calls return at once and answer later through the callable, on any thread, at most once.
    The loader waits for the answer in short slices, so a teardown can stop waiting; an answer
    that comes after the loader stopped waiting is dropped harmlessly. */
class SampleLibraryPrompts
{
public:
    virtual ~SampleLibraryPrompts() = default;

    /** A warning box with one "OK" button; done() when it closes (or cannot be shown). */
    virtual void showWarningAsync (const juce::String& title, const juce::String& text, std::function<void()> done) = 0;

    /** A chooser of one folder starting in start; done(folder), or done(juce::File()) on cancel. */
    virtual void chooseFolderAsync (const juce::String& title, const juce::File& start,
                                    std::function<void (juce::File)> done) = 0;

    /** The prompts new sample patches use (headless until the GUI layer installs its own). */
    static std::shared_ptr<SampleLibraryPrompts> getDefault();
    static void setDefault (std::shared_ptr<SampleLibraryPrompts> prompts);
};

/** Answers every box at once and cancels every chooser: no display, a plug-in scan, a test. */
class HeadlessSampleLibraryPrompts : public SampleLibraryPrompts
{
public:
    void showWarningAsync (const juce::String&, const juce::String&, std::function<void()> done) override { done(); }
    void chooseFolderAsync (const juce::String&, const juce::File&, std::function<void (juce::File)> done) override
    {
        done (juce::File());
    }
};
