#pragma once

#include "LoopBrowserLinks.h"
#include "LoopBrowserWidgets.h"
#include "LoopLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The bytes of the standard MIDI file a loop is exported as: format 1, one track holding the
    events with a track-name event (the loop's name) inserted at time 0 behind the events at
    time 0, running status, end of track; no tempo or other meta event. */
juce::MemoryBlock loopMidiFileBytes (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter);

/** The preview's play button: two images; a press starts or stops the preview. Stopping gives
    the plug-in back the parameters it had before the first previewed loop. Starting with no
    loop selected only sets the preview's playing flag: the player plays what its events still
    hold (nothing once "checkPlayingState" has emptied them) until a loop is selected, which the
    loop list then hands over. */
class PlayButton : public Component
{
public:
    explicit PlayButton (LoopBrowserLinks&);
    juce::Image playingImage, stoppedImage;
    bool playing = false;

    void setPlaying (bool on);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    LoopBrowserLinks& links;
};

/** Takes the selected loop out: a press writes it as a standard MIDI file (whole, before anything
    else) and drags that file out of the editor. When the drag has ended (on Linux the end of a
    drag counts as carried out, whether or not a target took the file; a press without moving is
    such a drag) the loop's stored settings become the plug-in's, the preview stops and
    "updatePlayButtonState" is raised. Active only while a loop is selected. */
class LoadThisLoopButton : public Component
{
public:
    explicit LoadThisLoopButton (LoopBrowserLinks&);
    juce::Image inactiveImage, normalImage, hoverImage;
    bool hover = false, pressed = false, active = false;

    /** Writes the selected loop's MIDI file; its path, or none when the loop cannot be written
        (lastError says why). */
    juce::File exportSelectedLoop();
    /** The export and the drag (what a press on the active button does). */
    void exportAndDrag();
    /** After a carried-out drag: the loop's settings stay, the preview stops. */
    void loadAfterDrag();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    LoopBrowserLinks& links;
};

/** The loops window (719 x 467): the groups, the loops of the selected group, new group,
    play/stop, sync, drag-and-load of the selected loop, close. Its widgets talk through the named
    events of loopBrowserEventNames; the window answers "resetLoopList", "loopGroupAddEvent",
    "updatePlayButtonState", "checkPlayingState" and "checkDragActivatedState". When the selection
    leaves no loop selected ("checkPlayingState") the player is emptied; play stays on if it was.
    While it exists it holds a preview session, so the preview stops and the user's parameters
    come back however the window goes. */
class LoopsWindow : public Component,
                    public juce::DragAndDropContainer
{
public:
    explicit LoopsWindow (LoopBrowserLinks links);
    ~LoopsWindow() override;

    static constexpr int width = 719, height = 467;

    LoopBrowserLinks links;

    /** Called by the close button after the preview has stopped. */
    std::function<void()> onClose = [] {};
    /** Starts the external drag of the exported file; `onEnd` gets whether it was carried out
        when it has ended. False when no drag could start (no window, no pressed mouse). */
    std::function<bool (const juce::StringArray& files, std::function<void (bool carriedOut)> onEnd)> startExternalDrag;

    CloseButton closeButton;
    std::unique_ptr<LoopGroupScrollList> groupScrollList;
    std::unique_ptr<LoopScrollList> loopScrollList;
    std::unique_ptr<PlayButton> playButton;
    std::unique_ptr<AddButton> addButton;
    std::unique_ptr<SyncButton> syncButton;
    std::unique_ptr<LoadThisLoopButton> loadButton;

    LoopGroupList& groupList() noexcept { return *groupScrollList->list; }
    LoopList& loopList() noexcept { return *loopScrollList->loopList; }

    void resetLoopList();
    void newGroup();
    void refreshPlayButton();
    void checkPlayingState();
    void checkDragActivatedState();
    void syncChanged();

    void paint (juce::Graphics&) override;
    void resized() override;
    /** A press anywhere in the window but inside an open name editor commits that rename. */
    void mouseDown (const juce::MouseEvent&) override;

private:
    LoopPreviewController::Session session;
};
