#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The questions and notices of the preset panel, behind a small seam: the editor installs
    prompts that open its asynchronous message boxes; without them (no display, a test that does
    not script them) every question is answered "Cancel" and every notice is closed at once.

    Both calls return before or after answering; the answer comes once, on the message thread. */
class PresetPrompts
{
public:
    /** The answers of a question. */
    enum Answer { cancel = 0, yes = 1, no = 2 };

    virtual ~PresetPrompts() = default;

    /** A question with the warning icon and the buttons "Yes", "No" and "Cancel". */
    virtual void ask (const juce::String& title, const juce::String& text, std::function<void (Answer)> onAnswer) = 0;

    /** A notice with the warning icon and the one button "OK". */
    virtual void tell (const juce::String& title, const juce::String& text) = 0;

    /** The prompts new panels use. */
    static std::shared_ptr<PresetPrompts> getDefault();
    /** The prompts installed with setDefault, or null when none were. */
    static std::shared_ptr<PresetPrompts> getInstalled();
    /** Replaces them (null restores the headless ones). */
    static void setDefault (std::shared_ptr<PresetPrompts> prompts);
};

/** Answers every question "Cancel" and closes every notice at once. */
class HeadlessPresetPrompts : public PresetPrompts
{
public:
    void ask (const juce::String&, const juce::String&, std::function<void (Answer)> onAnswer) override { onAnswer (cancel); }
    void tell (const juce::String&, const juce::String&) override {}
};
