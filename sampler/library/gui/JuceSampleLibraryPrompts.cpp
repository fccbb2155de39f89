/*
 * Shows the loader's warning box and folder chooser by posting them to JUCE's message thread. Each
 * request returns without waiting, and its answer arrives through done.
 */
#include "JuceSampleLibraryPrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

bool JuceSampleLibraryPrompts::canShowDialogs()
{
    // Only the presence of a variable counts. The manager is looked up without creating one, which
    // would otherwise happen as a side effect of asking.
    const bool display = std::getenv ("DISPLAY") != nullptr || std::getenv ("WAYLAND_DISPLAY") != nullptr;
    return display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

void JuceSampleLibraryPrompts::showWarningAsync (const juce::String& title, const juce::String& text,
                                                 std::function<void()> done)
{
    // Captures are copies because the caller's references may be gone when the message thread runs
    // this.
    auto show = [title, text, done] {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (text)
                                          .withButton ("OK"),
                                      [done] (int) { done(); });
    };
    // If posting fails too, done runs right here on the calling thread, before this method
    // returns.
    if (! canShowDialogs() || ! juce::MessageManager::callAsync (show))
        done();
}

void JuceSampleLibraryPrompts::chooseFolderAsync (const juce::String& title, const juce::File& start,
                                                  std::function<void (juce::File)> done)
{
    auto show = [title, start, done] {
        auto chooser = std::make_shared<juce::FileChooser> (title, start);
        // The chooser keeps itself alive through its callback until it answers.
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [chooser, done] (const juce::FileChooser& c) { done (c.getResult()); });
    };
    // An empty File stands for a cancelled chooser.
    if (! canShowDialogs() || ! juce::MessageManager::callAsync (show))
        done (juce::File());
}
