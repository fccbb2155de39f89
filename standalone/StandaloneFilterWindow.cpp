/*
 * Shows the plug-in's editor as the content of a window and runs the options menu in its title
 * bar. The window owns the plug-in holder, and the editor refers to the holder's processor, so the
 * holder is made before the editor and the editor is deleted before the processor. A menu choice
 * goes from the button through an asynchronous menu to a static handler, which calls the matching
 * action. The menu, file choosers and message boxes return at once, so their callbacks must cope
 * with a window that has since gone.
 */
#include "StandaloneFilterWindow.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "TSVSerializer.h"

#include <juce_audio_utils/juce_audio_utils.h>

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                StandalonePluginHolder::Options options)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // The options button is placed inside the title bar, which works only while JUCE draws that
    // bar itself.
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    // The qualified call puts the button on the window itself, beside the content component, so
    // replacing the editor leaves it in place.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // Must come before createEditorComp, which takes the processor from the holder.
    pluginHolder = std::make_unique<StandalonePluginHolder> (std::move (options));
    createEditorComp();

    // Centred on the main display at every start; no position is kept.
    centreWithSize (getWidth(), getHeight());
    setOpaque (true);
}

// Playback stops first, then the editor goes while its processor still exists, and only then the
// holder with the plug-in.
StandaloneFilterWindow::~StandaloneFilterWindow()
{
    pluginHolder->stopPlaying();
    deleteEditorComp();
    pluginHolder.reset();
    setBounds (getX(), getY(), 0, 0);
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    // The button starts at y 6 and ends at the bar's lower edge: a bar 26 pixels high gives a
    // button 20 high.
    optionsButton.setBounds (8, 6, 100, getTitleBarHeight() - 6);
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // Only asks the message loop to end; the window is deleted later, in the application's
    // shutdown.
    juce::JUCEApplicationBase::quit();
}

// The item ids come back as the result in handleMenuResult, so each needs a case there and none
// may be 0, which JUCE returns for a dismissed menu.
juce::PopupMenu StandaloneFilterWindow::createOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, "Audio Settings...");
    menu.addSeparator();
    menu.addItem (saveState, "Save current state...");
    menu.addItem (loadState, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetToDefault, "Reset to default state");
    return menu;
}

void StandaloneFilterWindow::buttonClicked (juce::Button*)
{
    // forComponent watches the window and passes null to the handler if it was deleted while the
    // menu was open.
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options(),
                                       juce::ModalCallbackFunction::forComponent (handleMenuResult, this));
}

void StandaloneFilterWindow::handleMenuResult (int result, StandaloneFilterWindow* window)
{
    if (window == nullptr)
        return;

    switch (result)
    {
        case audioSettings:  window->showAudioSettingsDialog(); break;
        case saveState:      window->askUserToSaveState(); break;
        case loadState:      window->askUserToLoadState(); break;
        case resetToDefault: window->resetToDefaultState(); break;
        default: break;
    }
}

// Needs a live processor and no editor already shown. The window takes ownership of the editor and
// sizes itself to fit it, which is why the constructor centres the window only afterwards.
void StandaloneFilterWindow::createEditorComp()
{
    auto& processor = *pluginHolder->processor;
    juce::AudioProcessorEditor* editor = processor.createEditorIfNeeded();

    // A plug-in without an editor of its own is shown through JUCE's generic one: every host
    // parameter with its control, so the window is usable either way.
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (processor);

    editor->setOpaque (true);
    setContentOwned (editor, true);
}

void StandaloneFilterWindow::deleteEditorComp()
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
    {
        // The processor must forget its active editor before clearContentComponent deletes it, or
        // it would keep a dangling pointer.
        editor->processor.editorBeingDeleted (editor);
        clearContentComponent();
    }
}

void StandaloneFilterWindow::showAudioSettingsDialog()
{
    auto& processor = *pluginHolder->processor;
    const int ins = processor.getTotalNumInputChannels();
    const int outs = processor.getTotalNumOutputChannels();

    // Minimum and maximum are the same for inputs and for outputs, so the user has to pick exactly
    // the plug-in's channel counts. MIDI inputs are offered, MIDI outputs are not.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (pluginHolder->deviceManager, ins, ins, outs, outs,
                                                                          true, false, true, false);
    // The dialog takes its size from its content, so this has to be set before the launch.
    selector->setSize (500, 450);

    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (selector.release());
    o.dialogTitle = "Audio Settings";
    o.dialogBackgroundColour = juce::Colour (pluginHolder->settingsDialogColour);
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.componentToCentreAround = nullptr;
    o.launchAsync();
}

juce::File StandaloneFilterWindow::chooserStartFolder (const juce::File& documents, const juce::File& home)
{
    // Many desktops have no "Documents" folder; a chooser opened on one that is not there shows
    // a name the user cannot find.
    return documents.isDirectory() ? documents : home;
}

void StandaloneFilterWindow::askUserToSaveState()
{
    // Kept in a member because the chooser must outlive this call; destroying it would close the
    // dialog.
    chooser = std::make_unique<juce::FileChooser> ("Save current state",
                                                   chooserStartFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                                      juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
                                                   "", true);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [safe = juce::WeakReference<StandaloneFilterWindow> (this)] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();
        // The callback may run after the window is gone, and a cancelled dialog gives an empty
        // file.
        if (safe != nullptr && file != juce::File())
            safe->saveStateToFile (file);
    });
}

void StandaloneFilterWindow::askUserToLoadState()
{
    // Shares the member with the save dialog, so opening one replaces the other's chooser.
    chooser = std::make_unique<juce::FileChooser> ("Load a saved state",
                                                   chooserStartFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                                      juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
                                                   "", true);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [safe = juce::WeakReference<StandaloneFilterWindow> (this)] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();
        if (safe != nullptr && file != juce::File())
            safe->loadStateFromFile (file);
    });
}

bool StandaloneFilterWindow::saveStateToFile (const juce::File& file)
{
    juce::MemoryBlock data;
    pluginHolder->processor->getStateInformation (data);

    // The state is collected in full before the file is touched. A folder is turned down before
    // any save is tried.
    if (file.isDirectory() || ! AtomicFileSave::save (file, data).ok())
    {
        showError ("Error whilst saving", "Couldn't write to the specified file!");
        return false;
    }
    return true;
}

bool StandaloneFilterWindow::loadStateFromFile (const juce::File& file)
{
    // Read whole and within the cap; then parsed and checked before anything is applied, so a
    // damaged file leaves the plug-in as it was.
    const auto read = BoundedFileRead::read (file, (size_t) maxStateFileBytes);
    bool ok = read.ok();
    if (ok)
    {
        TSVSerializer store;
        // Parameters are loaded only if the whole text parsed; a failed read, parse or load ends
        // in the same message below.
        ok = store.parseText (read.bytes.data(), read.bytes.size()) && pluginHolder->processor->loadParametersFrom (store, -1);
    }

    if (! ok)
        showError ("Error whilst loading", "Couldn't read from the specified file!");
    return ok;
}

// Swaps the plug-in for a new one while the holder, and with it the device manager, stays.
// Playback is stopped across the swap, the old editor goes before its processor, and the new
// editor is made once the new processor exists.
void StandaloneFilterWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    deleteEditorComp();
    pluginHolder->deletePlugin();
    pluginHolder->createPlugin();
    createEditorComp();
    pluginHolder->startPlaying();
}

void StandaloneFilterWindow::showError (const juce::String& title, const juce::String& message)
{
    // Returns before the user closes the box, so the callers report failure without waiting.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}
