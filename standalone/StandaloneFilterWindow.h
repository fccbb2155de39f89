#pragma once

#include "Component.h"
#include "StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standalone application's only window: the plug-in's editor as its content, an "options"
    button in its own title bar, and the plug-in holder, so that the plug-in, its editor and the
    audio devices live exactly as long as the window.

    The options menu has four actions: the audio and MIDI device dialog, saving the plug-in's
    state to a file of the user's choice, loading such a file, and resetting the instrument to its
    default state by building a new plug-in. Menus, file choosers, the device dialog and the error
    boxes are all asynchronous; their callbacks find the window through a weak reference.

    A state file is outside input: it is read only up to maxStateFileBytes, and a file that cannot
    be read, does not parse or is refused by the plug-in's state check changes nothing and brings
    up the loading error box. Saving replaces the chosen file atomically (a failed save keeps the
    old file). Message thread only. */
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public ObjectTreeMember,
                               private juce::Button::Listener
{
public:
    /** The menu's item ids. */
    enum MenuItem
    {
        audioSettings = 1,
        saveState = 2,
        loadState = 3,
        resetToDefault = 4
    };

    /** The largest state file loaded (a whole state is a few ten kilobytes). */
    static constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024;

    /** Where the state choosers open: the documents folder, or the home folder where there is
        no documents folder. */
    static juce::File chooserStartFolder (const juce::File& documents, const juce::File& home);

    /** Builds the window, the holder (plug-in, devices, playing) and the plug-in's editor, and
        centres the window on the main display. */
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                            StandalonePluginHolder::Options options = {});

    /** Stops audio, deletes the editor, then the holder (which writes the device settings). */
    ~StandaloneFilterWindow() override;

    void resized() override;

    /** Asks the application to quit; its shutdown deletes the window. */
    void closeButtonPressed() override;

    /** The menu's callback: nothing for 0 (dismissed) or a window that is gone. */
    static void handleMenuResult (int result, StandaloneFilterWindow* window);

    /** Puts the plug-in's editor into the window (the window owns it and takes its size). */
    void createEditorComp();

    /** Tells the plug-in its editor goes, then deletes it. */
    void deleteEditorComp();

    /** The four actions of the menu. */
    void showAudioSettingsDialog();
    void askUserToSaveState();
    void askUserToLoadState();
    void resetToDefaultState();

    /** The file steps of saving and loading (what the choosers run on the chosen file). Both show
        their error box on failure and return false. */
    bool saveStateToFile (const juce::File& file);
    bool loadStateFromFile (const juce::File& file);

    /** The holder (plug-in, device manager, player). */
    StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }

    /** The options button in the title bar. */
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }

    /** The options menu as the button shows it. */
    static juce::PopupMenu createOptionsMenu();

    /** The chooser currently open (null when none): tests answer it. */
    juce::FileChooser* getOpenChooser() noexcept { return chooser.get(); }

    // ObjectTreeMember
    Object& getTreeObject() noexcept override { return treeObject; }
    Object& getTreeBroadcastObject() noexcept override { return treeBroadcastObject; }

private:
    void buttonClicked (juce::Button*) override;
    void showError (const juce::String& title, const juce::String& message);

    Object treeObject, treeBroadcastObject;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    juce::TextButton optionsButton { "options" };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneFilterWindow)
    JUCE_DECLARE_NON_COPYABLE (StandaloneFilterWindow)
};
