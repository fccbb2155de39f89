#pragma once

#include "LoopCollectionModel.h"
#include "LoopPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPlugin;

/** What the loops window works on: the plug-in's loop library, its preview controller, the
    plug-in itself (parameters saved and restored around a preview) and the host tempo. */
struct LoopBrowserLinks
{
    LoopCollectionModel& model;
    LoopPreviewController& preview;
    AudioPlugin& plugin;
    std::function<float()> hostTempo = [] { return 120.0f; };
};

/** The bytes of the standard MIDI file a loop is exported as: format 1, one track holding the
    events with a track-name event (the loop's name) inserted at time 0 behind the events at
    time 0, running status, end of track; no tempo or other meta event. */
juce::MemoryBlock loopMidiFileBytes (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter);

/** Sorts names by code point; "Clean" and then "Ambients" move to index 5 (or the end). */
juce::StringArray sortedGroupNames (juce::StringArray names);

/** Sorts names by code point. */
juce::StringArray sortedLoopNames (juce::StringArray names);

/** A row's rating: five stars; a click on star k rates k + 1 (a click on the only lit star
    clears it). */
class LoopStarsBar : public juce::Component
{
public:
    int stars = 0;
    std::function<void (int)> onRate;
    void setStars (int s) { if (s != stars) { stars = s; repaint(); } }
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
};

/** A row's name with its in-place rename (pencil) and delete buttons, shown while marked. */
class LoopNameBar : public juce::Component
{
public:
    LoopNameBar();
    ~LoopNameBar() override;

    juce::Label label;
    juce::DrawableButton renameButton { "rename", juce::DrawableButton::ImageFitted };
    juce::DrawableButton deleteButton { "delete", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::TextEditor> editor;
    bool selected = false;

    std::function<void()> onSelect, onDelete;
    std::function<void (const juce::String&)> onRename;

    void setMarked (bool marked);
    void beginRename();
    void endRename (bool commit);

    /** Typed names: at most 127 characters from this set. */
    static const char* const allowedCharacters;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

/** One row of either list: name bar, stars and, for loops, the tempo. */
class LoopRow : public juce::Component
{
public:
    explicit LoopRow (bool isGroup);
    const bool isGroup;
    LoopNameBar nameBar;
    LoopStarsBar starsBar;
    juce::Label tempoLabel;
    juce::String name() const { return nameBar.label.getText(); }
    void resized() override;
};

class LoopsWindow;

/** The group list or the loop list: rows rebuilt from the model on every fill. */
class LoopRowList : public juce::Component
{
public:
    LoopRowList (LoopsWindow& window, bool groups);
    ~LoopRowList() override;

    void refresh();
    void selectRow (const juce::String& name);
    LoopRow* selected() const noexcept { return selectedRow; }
    int size() const noexcept { return rows.size(); }
    LoopRow* row (int i) const noexcept { return rows[i]; }
    LoopRow* find (const juce::String& name) const;

    void handleSelect (LoopRow&);
    void handleRename (LoopRow&, const juce::String& newName);
    void handleRate (LoopRow&, int stars);
    void handleDelete (LoopRow&);

    void resized() override;

private:
    void mark (LoopRow* r);
    void removeRow (LoopRow& r);
    LoopsWindow& window;
    const bool groups;
    juce::OwnedArray<LoopRow> rows;
    LoopRow* selectedRow = nullptr;
};

/** The loop list's frame: scrolls it and takes one dropped MIDI file or ".musicloop" archive. */
class LoopScrollList : public juce::Component,
                       public juce::FileDragAndDropTarget
{
public:
    LoopScrollList (LoopsWindow& window, LoopRowList& list);
    juce::StringArray outgoingFiles;
    bool dragHover = false;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override { dragHover = true; repaint(); }
    void fileDragExit (const juce::StringArray&) override { dragHover = false; repaint(); }
    void filesDropped (const juce::StringArray&, int, int) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    juce::Viewport viewport;

private:
    LoopsWindow& window;
};

/** A two-state picture button (play/stop, sync). */
class LoopToggleButton : public juce::Component
{
public:
    enum Kind { play, sync };
    explicit LoopToggleButton (Kind k) : kind (k) {}
    const Kind kind;
    bool on = false;
    std::function<void()> onToggle;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
};

/** The loops window: the groups, the loops of the selected group, new group, play/stop, sync,
    the drag-out of the selected loop as a MIDI file, load into the player, close. While it
    exists it holds a preview session, so the preview stops and the user's parameters come back
    however the window goes. */
class LoopsWindow : public juce::Component,
                    public juce::DragAndDropContainer
{
public:
    explicit LoopsWindow (LoopBrowserLinks links);
    ~LoopsWindow() override;

    static constexpr int width = 640, height = 420;

    LoopBrowserLinks links;

    /** Shows a failure to the user (an asynchronous box unless replaced, e.g. by tests). */
    std::function<void (const juce::String&)> showMessage;
    /** Called by the close button. */
    std::function<void()> onClose = [] {};
    /** Starts the external drag of the exported file; returns whether it was carried out. On
        Linux the end of a drag counts as carried out. */
    std::function<bool (const juce::StringArray&)> startExternalDrag;

    LoopRowList groupList, loopList;
    juce::Viewport groupViewport;
    LoopScrollList loopScroll;
    LoopToggleButton playButton { LoopToggleButton::play }, syncButton { LoopToggleButton::sync };
    juce::TextButton addGroupButton { "+ group" }, dragButton { "drag MIDI" }, loadButton { "load" }, closeButton { "x" };

    void setPlaying (bool on);
    void syncChanged();
    void checkPlayingState();
    void checkDragActivatedState();
    void refreshPlayButton() { setPlaying (links.preview.getState().playing); }
    void resetLoopList() { loopList.refresh(); }
    void createNewGroup();
    /** Imports one file into the selected group as "new loop (N)". */
    bool importFile (const juce::File& file);
    /** Writes the selected loop's MIDI file; the path, or empty on failure (lastError says why). */
    juce::File exportSelectedLoop();
    /** The export and the drag; after a carried-out drag the loop's settings stay and the preview stops. */
    void dragSelectedLoopOut();

    void paint (juce::Graphics&) override;
    void resized() override;
    void fail() { showMessage (links.model.lastError()); }

private:
    LoopPreviewController::Session session;
};
