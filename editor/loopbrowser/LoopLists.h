#pragma once

#include "LoopBrowserLinks.h"
#include "LoopBrowserWidgets.h"

#include <memory>

/** Sorts names by code point; "Clean" and then "Ambients" move to index 5 (or the end). */
juce::StringArray sortedGroupNames (juce::StringArray names);

/** Sorts names by code point. */
juce::StringArray sortedLoopNames (juce::StringArray names);

/** What the group list and the loop list share: rows of 19 pixels rebuilt from the model on every
    fill, one marked row, the first fill once the list has a parent. `Row` is LoopGroupListItem or
    LoopListItem. */
template <class Row>
class LoopRows : public Component
{
public:
    explicit LoopRows (LoopBrowserLinks& l) : links (l) {}
    ~LoopRows() override { clearRows(); }

    int size() const noexcept { return rows.size(); }
    Row* row (int i) const noexcept { return rows[i]; }
    Row* selected() const noexcept { return selectedRow; }
    /** The first row of exactly that name, or null. */
    Row* find (const juce::String& name) const;
    /** Marks the row of that name, or no row. Calls neither the model nor raises anything. */
    void selectRow (const juce::String& name);

    void resized() override;
    void parentHierarchyChanged() override;

    virtual void refresh() = 0;

    bool needsFill = true;

protected:
    LoopBrowserLinks& links;
    juce::OwnedArray<Row> rows;
    Row* selectedRow = nullptr;

    void clearRows();
    /** Adds a row named `name` (label set without notification), visible. */
    Row& addRow (const juce::String& name);
    void mark (Row* r);
    /** Unmarks and takes out the row; it is destroyed after the event that removed it returned. */
    void removeRow (Row* r);
    /** The row holding `child`, or null. */
    static Row* rowOf (juce::Component* child) { return child != nullptr ? child->findParentComponentOfClass<Row>() : nullptr; }
    void raise (const juce::Identifier& name) { raiseLoopEvent (*this, name); }
};

/** The groups of the library. Answers "loopGroupSelectEvent", "loopGroupRenameEvent",
    "loopGroupRateEvent" and "loopGroupDeleteEvent" from its rows. */
class LoopGroupList : public LoopRows<LoopGroupListItem>
{
public:
    explicit LoopGroupList (LoopBrowserLinks&);

    void refresh() override;
    void selectGroupRow (const juce::String& name) { selectRow (name); }

    void handleSelect (LoopNameBar* sender);
    void handleRename (LoopNameBar* sender, const juce::String& newName);
    void handleRate (LoopStarsBar* sender, int stars);
    void handleDelete (LoopNameBar* sender);
};

/** The loops of the selected group. Answers "loopSelectEvent", "loopRenameEvent",
    "loopRateEvent" and "loopDeleteEvent" from its rows. */
class LoopList : public LoopRows<LoopListItem>
{
public:
    explicit LoopList (LoopBrowserLinks&);

    void refresh() override;
    void selectLoopRow (const juce::String& name) { selectRow (name); }

    void handleSelect (LoopNameBar* sender);
    void handleRename (LoopNameBar* sender, const juce::String& newName);
    void handleRate (LoopStarsBar* sender, int stars);
    void handleDelete (LoopNameBar* sender);
};

/** The group list's scrolling frame: a vertical scroll bar of 13 pixels, always shown. */
class LoopGroupScrollList : public Component
{
public:
    explicit LoopGroupScrollList (LoopBrowserLinks&);
    ~LoopGroupScrollList() override;

    std::unique_ptr<LoopGroupList> list;
    std::unique_ptr<juce::Viewport> viewport;

    void resized() override;
};

/** The loop list's scrolling frame and the window's file-drop target: one dropped MIDI file or
    ".musicloop" archive becomes "new loop" ("new loop (N)" when taken) in the selected group, with
    the user's parameters and the host tempo. A red frame shows while a drag hovers. */
class LoopScrollList : public Component,
                       public juce::FileDragAndDropTarget
{
public:
    explicit LoopScrollList (LoopBrowserLinks&);
    ~LoopScrollList() override;

    /** The file the load button is dragging out; that exact list is not taken back in. */
    juce::StringArray outgoingFiles;
    std::unique_ptr<LoopList> loopList;
    std::unique_ptr<juce::Viewport> viewport;
    bool dragHover = false;

    /** The import of one file; false (and the model's reason shown) when nothing was created. */
    bool importFile (const juce::File& file);

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

private:
    LoopBrowserLinks& links;
};
