/*
 * Shows message boxes without blocking and passes each answer to a callback. Both ask and tell
 * build a Request and go through present, which hands it to the installed presenter or, when that
 * is empty, to JUCE's own alert window. The presenter is the only state kept between calls.
 */
#include "EditorDialogs.h"

namespace
{
// Returning a reference to the static lets setPresenter swap the very object that present tests.
EditorDialogs::Presenter& installed()
{
    static EditorDialogs::Presenter p;
    return p;
}

void present (const EditorDialogs::Request& request, EditorDialogs::AnswerCallback onAnswer)
{
    if (auto& p = installed())
    {
        p (request, std::move (onAnswer));
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withTitle (request.title)
                       .withMessage (request.text);
    if (request.question)
    {
        options = options.withIconType (request.warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::QuestionIcon)
                      .withButton ("Yes").withButton ("No").withButton ("Cancel");
    }
    else
    {
        options = options.withIconType (request.warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon)
                      .withButton ("OK");
    }
    // The question flag is copied because request is only a reference, and the caller's temporary
    // is gone by the time the box is answered.
    juce::AlertWindow::showAsync (options, [question = request.question, cb = std::move (onAnswer)] (int result)
    {
        // A notice made by tell has no callback, and calling an empty std::function would throw.
        if (cb)
        {
            // JUCE's box answers 1 for the first button, 2 for the second and 0 for the third,
            // which escape also presses: "Yes", "No", "Cancel" are the answers' own numbers.
            cb (! question ? (int) EditorDialogs::yes
                           : juce::isPositiveAndBelow (result, 3) ? result : (int) EditorDialogs::cancel);
        }
    });
}
} // namespace

void EditorDialogs::ask (const juce::String& title, const juce::String& text, AnswerCallback onAnswer, bool warning)
{
    present ({ true, title, text, warning }, std::move (onAnswer));
}

void EditorDialogs::tell (const juce::String& title, const juce::String& text, bool warning)
{
    present ({ false, title, text, warning }, nullptr);
}

EditorDialogs::Presenter EditorDialogs::setPresenter (Presenter presenter)
{
    return std::exchange (installed(), std::move (presenter));
}
