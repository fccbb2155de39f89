#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's message boxes, all asynchronous (modal loops are off): a call returns at once
    and the answer arrives later on the message thread. Callers hand in a callable that holds
    safe pointers to whatever it touches, so a box answered after its owner went away does
    nothing. Tests replace the presenter to see and answer the boxes. Message thread only. */
namespace EditorDialogs
{
/** The answers of a question box, as JUCE's yes/no/cancel box gives them. */
enum Answer { cancel = 0, yes = 1, no = 2 };

/** One box: a question ("Yes", "No", "Cancel", escape answering cancel; the answer goes to onAnswer) or a notice with one
    "OK" button (onAnswer is called with yes when it is closed). */
struct Request
{
    bool question = false;
    juce::String title, text;
    bool warning = false;   ///< the warning icon (else the question or information icon)
};

using AnswerCallback = std::function<void (int answer)>;
using Presenter = std::function<void (const Request&, AnswerCallback)>;

/** Asks a yes/no/cancel question with the question icon (the warning icon with `warning`). */
void ask (const juce::String& title, const juce::String& text, AnswerCallback onAnswer, bool warning = false);

/** Shows a notice with the information icon (the warning icon with `warning`) and one "OK" button. */
void tell (const juce::String& title, const juce::String& text, bool warning = false);

/** Installs a presenter (an empty one restores JUCE's own boxes); returns the previous one. */
Presenter setPresenter (Presenter presenter);
} // namespace EditorDialogs
