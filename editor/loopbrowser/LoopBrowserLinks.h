#pragma once

#include "LoopCollectionModel.h"
#include "LoopPreview.h"

#include <functional>

class AudioPlugin;

/** What the loop browser works on: the plug-in's loop library, its preview controller, the
    plug-in itself (parameters saved and restored around a preview) and the host tempo, handed to
    the window and its lists when they are built (the plug-in of the editor that shows them). */
struct LoopBrowserLinks
{
    LoopCollectionModel& model;
    LoopPreviewController& preview;
    AudioPlugin& plugin;
    std::function<float()> hostTempo = [] { return 120.0f; };

    /** Shows a failure: an asynchronous box with the warning icon, an empty title and "OK" unless
        replaced (tests). */
    std::function<void (const juce::String&)> showMessage = standardMessage;
    /** Asks an OK/Cancel question with the warning icon and an empty title; `onOk` runs on OK. */
    std::function<void (const juce::String&, std::function<void()> onOk)> confirm = standardQuestion;

    static void standardMessage (const juce::String& text);
    static void standardQuestion (const juce::String& text, std::function<void()> onOk);
};
