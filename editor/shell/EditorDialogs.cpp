/*
 * Shows a question or a notice without blocking and passes the answer to a callback. Both kinds go
 * through present(), which prefers an installed presenter and otherwise opens JUCE's native
 * message box.
 */
#include "EditorDialogs.h"

namespace
{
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
        options = options.withIconType (juce::MessageBoxIconType::QuestionIcon)
                      .withButton ("Yes").withButton ("Cancel").withButton ("No");
    }
    else
    {
        options = options.withIconType (juce::MessageBoxIconType::InfoIcon).withButton ("OK");
    }
    juce::NativeMessageBox::showAsync (options, [question = request.question, cb = std::move (onAnswer)] (int result)
    {
        // tell() passes no callback, so an empty one must be skipped here.
        if (cb)
        {
            // The box answers with the index of the button in the order given.
            static constexpr int answers[] = { EditorDialogs::yes, EditorDialogs::cancel, EditorDialogs::no };
            // A notice answers yes whatever the result. For a question, a result outside 0 to 2
            // counts as cancel, so an unexpected value is not taken for a yes or a no.
            cb (! question ? (int) EditorDialogs::yes
                           : juce::isPositiveAndBelow (result, 3) ? answers[result] : (int) EditorDialogs::cancel);
        }
    });
}
} // namespace

void EditorDialogs::ask (const juce::String& title, const juce::String& text, AnswerCallback onAnswer)
{
    present ({ true, title, text }, std::move (onAnswer));
}

void EditorDialogs::tell (const juce::String& title, const juce::String& text)
{
    present ({ false, title, text }, nullptr);
}

EditorDialogs::Presenter EditorDialogs::setPresenter (Presenter presenter)
{
    // The former presenter is returned so that the caller can put it back; an empty one brings
    // back the native box.
    return std::exchange (installed(), std::move (presenter));
}
