#pragma once

#include "SampleLibraryPrompts.h"

/** The sample loader's dialogs on JUCE's message thread: an asynchronous warning box (one "OK"
    button) and an asynchronous folder chooser. Without a message manager or a display every call
    answers at once (box closed, chooser cancelled). Install it from the GUI layer with
    SampleLibraryPrompts::setDefault (std::make_shared<JuceSampleLibraryPrompts>()). */
class JuceSampleLibraryPrompts : public SampleLibraryPrompts
{
public:
    void showWarningAsync (const juce::String& title, const juce::String& text, std::function<void()> done) override;
    void chooseFolderAsync (const juce::String& title, const juce::File& start,
                            std::function<void (juce::File)> done) override;

    /** True when a message manager exists and a display is named in the environment. */
    static bool canShowDialogs();
};
