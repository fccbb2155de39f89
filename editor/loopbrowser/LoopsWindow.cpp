/*
 * Builds the loops window and joins its lists and buttons to the preview and the model. Widgets
 * raise named events, and the window answers by reading the model's selection or the preview state
 * and bringing the lists, player or buttons into line. The play button starts and stops the
 * preview. The load button writes the selected loop to a MIDI file, drags it out and, once the
 * drag has ended, loads the loop's settings into the plug-in. The widgets refer to the window's
 * own links, so these must outlive them.
 */
#include "LoopsWindow.h"

#include "AudioPlugin.h"
#include "FormWidgets.h"
#include "LoopEvents.h"
#include "ResourcesPool.h"

void LoopBrowserLinks::standardMessage (const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, {}, text, "OK");
}

void LoopBrowserLinks::standardQuestion (const juce::String& text, std::function<void()> onOk)
{
    auto options = juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon).withTitle ({})
                       .withMessage (text).withButton ("OK").withButton ("Cancel");
    // Returns at once, and the answer arrives later, so whatever onOk captures must still be valid
    // then. Any result but 1 drops the callback uncalled.
    juce::AlertWindow::showAsync (options, [ok = std::move (onOk)] (int result)
    {
        if (result == 1)
            ok();
    });
}

// A component inside the window asks through that window's links, so a handler set there is used;
// one outside gets the standard question box. The callback is moved in the branch taken only.
void askLoopQuestion (juce::Component& asker, const juce::String& question, std::function<void()> onOk)
{
    if (auto* window = asker.findParentComponentOfClass<LoopsWindow>())
        window->links.confirm (question, std::move (onOk));
    else
        LoopBrowserLinks::standardQuestion (question, std::move (onOk));
}

juce::MemoryBlock loopMidiFileBytes (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter)
{
    // Unlinked, so the writer's own copy of the track costs no pairing look-ups.
    juce::MidiMessageSequence track;
    LoopEvents::copy (events, track, false);
    track.addEvent (juce::MidiMessage::textMetaEvent (3, name).withTimeStamp (0.0));
    juce::MidiFile file;
    // Keeps the low 16 bits, the width of the division field in a MIDI file header: 960 stays 960,
    // and a negative -1 would be passed on as 65535.
    file.setTicksPerQuarterNote (ticksPerQuarter & 0xffff);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

//==============================================================================
PlayButton::PlayButton (LoopBrowserLinks& l)
    : playingImage (ResourcesPool::get().playing_down), stoppedImage (ResourcesPool::get().playing_up), links (l)
{
}

// `playing` is the button's own copy of the state. The early return keeps a repeated request from
// starting or stopping the preview twice, so refreshPlayButton can call this freely.
void PlayButton::setPlaying (bool on)
{
    if (on == playing)
        return;
    if (on)
        links.preview.startPreview (links.model, links.plugin);
    else
        links.preview.stopPreview (links.plugin);
    playing = on;
    repaint();
}

void PlayButton::mouseDown (const juce::MouseEvent&)
{
    setPlaying (! playing);
}

void PlayButton::paint (juce::Graphics& g)
{
    if (auto& image = playing ? playingImage : stoppedImage; image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
LoadThisLoopButton::LoadThisLoopButton (LoopBrowserLinks& l)
    : inactiveImage (ResourcesPool::get().drag_and_load_dark), normalImage (ResourcesPool::get().drag_and_load_light),
      hoverImage (ResourcesPool::get().drag_and_load_big), links (l)
{
}

// An empty File means nothing was exported. The settings are fetched along with the events but do
// not go into the MIDI file; loadAfterDrag reads them again for the plug-in.
juce::File LoadThisLoopButton::exportSelectedLoop()
{
    auto& model = links.model;
    if (model.selectedLoop().isEmpty())
    {
        model.lastError() = "No loop is selected.";
        return {};
    }
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    if (! model.getSelectedLoopContent (events, tpq, settings))
        return {};
    auto bytes = loopMidiFileBytes (model.selectedLoop(), events, tpq);
    if (! model.exportTempFile().write (bytes.getData(), bytes.getSize(), model.lastError()))
        return {};
    return model.exportTempFile().getFile();
}

void LoadThisLoopButton::exportAndDrag()
{
    auto file = exportSelectedLoop();
    auto* window = findParentComponentOfClass<LoopsWindow>();
    if (file == juce::File() || window == nullptr)
        return;
    const juce::StringArray files (file.getFullPathName());
    // Set before the drag starts, because the pointer may cross the window's own loop list, which
    // compares against this list to refuse the file.
    window->loopScrollList->outgoingFiles = files;
    // The drag can end after the window has closed; the pointer is then null and nothing is
    // loaded.
    juce::Component::SafePointer<LoadThisLoopButton> self (this);
    window->startExternalDrag (files, [self] (bool carriedOut)
    {
        if (self != nullptr && carriedOut)
            self->loadAfterDrag();
    });
}

// Changes the preview state and the plug-in's parameters under one lock, so code that takes the
// same lock never sees them half switched. If the loop's content cannot be read, the parameters
// and the saved copy stay as they are, but the preview stops all the same.
void LoadThisLoopButton::loadAfterDrag()
{
    auto& model = links.model;
    juce::MidiMessageSequence events;
    std::int16_t tpq = 0;
    TSVSerializer settings;
    const bool ok = model.getSelectedLoopContent (events, tpq, settings);
    auto& st = links.preview.getState();
    {
        LoopPreviewState::ScopedLock hold (st);
        if (ok)
        {
            // The saved parameters are dropped first, so that the stop which follows finds none to
            // put back over the loop's settings.
            st.savedParameters = TSVSerializer();
            st.parametersSaved = false;
            LoopPreviewController::resetUndrivenParameters (st, links.plugin);
            links.plugin.loadParametersFrom (settings, -1);
        }
        st.playing = false;
        st.stopPending = true;
    }
    // Raised once the lock is released. refreshPlayButton then finds the playing flag off, and a
    // button still showing play goes through stopPreview.
    raiseLoopEvent (*this, loopBrowserEventNames.updatePlayButtonState);
}

void LoadThisLoopButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void LoadThisLoopButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void LoadThisLoopButton::mouseDown (const juce::MouseEvent&)
{
    if (! active)
        return;
    pressed = true;
    repaint();
    exportAndDrag();
}

void LoadThisLoopButton::mouseUp (const juce::MouseEvent&)
{
    if (! active)
        return;
    pressed = false;
    repaint();
}

void LoadThisLoopButton::paint (juce::Graphics& g)
{
    // The inactive picture wins over hovering, so the button does not light up while no loop is
    // selected.
    if (auto& image = ! active ? inactiveImage : hover ? hoverImage : normalImage; image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
LoopsWindow::LoopsWindow (LoopBrowserLinks l)
    : links (std::move (l)), session (links.preview, links.plugin)
{
    // loadButton is created further down, which is fine because it is looked up when a drag
    // starts, not here. The false tells the target that it may not move the files away.
    startExternalDrag = [this] (const juce::StringArray& files, std::function<void (bool)> onEnd)
    {
        // X11 cannot tell whether a target took the files: the end of the drag counts as done.
        return performExternalDragDropOfFiles (files, false, loadButton.get(), [end = std::move (onEnd)] { end (true); });
    };

    const auto& pool = ResourcesPool::get();
    closeButton.setImages (pool.effect_close, pool.effect_close_light, pool.effect_close_click);
    closeButton.onClick = [this]
    {
        // The preview stops before onClose runs, and nothing here touches the window after that
        // call.
        playButton->setPlaying (false);
        onClose();
    };
    addAndMakeVisible (closeButton);
    // The widgets get the member `links`, not the constructor's argument, since they keep a
    // reference to it. The group list fills itself while its scroll frame is being built.
    groupScrollList = std::make_unique<LoopGroupScrollList> (links);
    addAndMakeVisible (*groupScrollList);
    loopScrollList = std::make_unique<LoopScrollList> (links);
    addAndMakeVisible (*loopScrollList);
    playButton = std::make_unique<PlayButton> (links);
    addButton = std::make_unique<AddButton>();
    syncButton = std::make_unique<SyncButton>();
    syncButton->onToggle = [this] { syncChanged(); };
    loadButton = std::make_unique<LoadThisLoopButton> (links);
    for (juce::Component* c : std::initializer_list<juce::Component*> { playButton.get(), addButton.get(), syncButton.get(), loadButton.get() })
        addAndMakeVisible (c);

    const auto& names = loopBrowserEventNames;
    getRawFunctor (names.resetLoopList) = [this] (auto&) { resetLoopList(); };
    getRawFunctor (names.loopGroupAddEvent) = [this] (auto&) { newGroup(); };
    getRawFunctor (names.updatePlayButtonState) = [this] (auto&) { refreshPlayButton(); };
    getRawFunctor (names.checkPlayingState) = [this] (auto&) { checkPlayingState(); };
    getRawFunctor (names.checkDragActivatedState) = [this] (auto&) { checkDragActivatedState(); };

    // With true the window also hears presses on nested children, which mouseDown needs to close
    // an open name editor wherever the press lands.
    addMouseListener (this, true);
    // Calls resized(), which uses every child widget, so it has to come after all of them exist.
    setSize (width, height);

    // What the model holds from before is shown again: the selection, the sync and play state.
    auto& st = links.preview.getState();
    // The fields are set directly: going through setPlaying would start a preview that is already
    // running.
    syncButton->on = st.syncToHost;
    playButton->playing = st.playing;
    if (links.model.selectedGroup().isNotEmpty())
        groupList().selectGroupRow (links.model.selectedGroup());
    // The refresh comes before the marking, because refilling the rows clears the mark.
    loopList().refresh();
    if (links.model.selectedLoop().isNotEmpty())
        loopList().selectLoopRow (links.model.selectedLoop());
    checkDragActivatedState();
}

// The listener goes first, so no press reaches the lists while they are taken down. The widgets
// follow while `links` and the preview session still exist; the session ends after this body.
LoopsWindow::~LoopsWindow()
{
    removeMouseListener (this);
    loadButton.reset();
    syncButton.reset();
    addButton.reset();
    playButton.reset();
    loopScrollList.reset();
    groupScrollList.reset();
}

void LoopsWindow::resetLoopList()
{
    loopList().refresh();
}

void LoopsWindow::refreshPlayButton()
{
    playButton->setPlaying (links.preview.getState().playing);
}

void LoopsWindow::syncChanged()
{
    links.preview.setSyncToHost (syncButton->on, links.model);
}

void LoopsWindow::checkPlayingState()
{
    // Nothing left to play: the player is emptied, while play (the flag and the button) stays as
    // it is until a loop is handed over again or the user stops it.
    if (links.model.selectedLoop().isEmpty())
        links.preview.clearLoop();
}

void LoopsWindow::checkDragActivatedState()
{
    const bool active = links.model.selectedLoop().isNotEmpty();
    if (active != loadButton->active)
    {
        loadButton->active = active;
        loadButton->repaint();
    }
}

void LoopsWindow::newGroup()
{
    auto& model = links.model;
    juce::String name ("new group");
    // The first name tried is "new group", then "new group (0)", "new group (1)" and so on.
    for (int n = 0; model.groups().contains (name); ++n)
        name = "new group (" + juce::String (n) + ")";
    // The disk is checked as well as the model, since a folder can exist without being a known
    // group. The link test catches a symbolic link whose target is gone, for which exists() gives
    // false.
    const auto folder = model.root().getChildFile (LoopCollectionModel::groupFolderName (name, 3));
    if (folder.exists() || juce::File (folder.getFullPathName()).isSymbolicLink())
    {
        model.lastError() = "Directory for group \"" + name + "\" already exists.";
        return links.showMessage (model.lastError());
    }
    if (! model.createGroup (name, 3))
    {
        // Builds the message around the model's own reason. Cutting at the last dot and adding one
        // gives a single full stop: "Disk full." and "Disk full" both end as "Disk full."
        model.lastError() = "failed to create directory \"" + folder.getFullPathName() + "\" for group \"" + name + "\": "
                            + juce::String (model.lastError()).upToLastOccurrenceOf (".", false, false) + ".";
        return links.showMessage (model.lastError());
    }
    // The row must exist before it can be marked. If selecting fails, the new group stays in the
    // list without a mark.
    groupList().refresh();
    if (! model.selectGroup (name))
        return links.showMessage (model.lastError());
    groupList().selectGroupRow (name);
    loopList().refresh();
    // Called directly, as the window itself answers these events; both read the selection left by
    // the steps above.
    checkPlayingState();
    checkDragActivatedState();
}

void LoopsWindow::paint (juce::Graphics& g)
{
    if (const auto& picture = ResourcesPool::get().loopswindow; picture.isValid())
        g.drawImageAt (picture, 0, 0);
}

void LoopsWindow::resized()
{
    closeButton.setBounds (681, 22, 15, 15);
    groupScrollList->setBounds (28, 65, 261, 333);
    loopScrollList->setBounds (301, 65, 394, 375);
    addButton->setBounds (36, 45, 15, 15);
    playButton->setBounds (28, 405, 67, 37);
    syncButton->setBounds (102, 405, 67, 37);
    loadButton->setBounds (176, 405, 98, 35);
}

void LoopsWindow::mouseDown (const juce::MouseEvent& e)
{
    auto commitOpenRename = [&e] (auto& list)
    {
        // The editor is looked at only while its bar is editing. A press on the editor or on a
        // child inside it leaves the rename open; any other press commits it.
        for (int i = 0; i < list.size(); ++i)
            if (auto& bar = *list.row (i)->nameBar; bar.editing && ! bar.editor->isParentOf (e.originalComponent) && e.originalComponent != bar.editor.get())
                bar.commitRename();
    };
    commitOpenRename (groupList());
    commitOpenRename (loopList());
}
