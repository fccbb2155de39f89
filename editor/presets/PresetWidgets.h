#pragma once

#include "PresetPanelModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VorlakTextEditor;

/** The in-place name editor of a preset row and of the patch selector: opened with the shown
    name, committed by Return or losing the focus (onCommit gets the typed text), closed by Escape.
    onEditingChanged tells when it opens and closes. */
class PresetNameEditor : private juce::TextEditor::Listener
{
public:
    PresetNameEditor();
    ~PresetNameEditor() override;

    std::unique_ptr<VorlakTextEditor> editor;
    std::function<void (const juce::String&)> onCommit;
    std::function<void (bool editing)> onEditingChanged;

    /** Shows the editor with `text`, all of it selected, and takes the keyboard focus. */
    void begin (const juce::String& text);
    bool isEditing() const noexcept { return editing; }
    /** Hides the editor without committing. */
    void close();

private:
    bool editing = false;

    void textEditorReturnKeyPressed (juce::TextEditor&) override { commit(); }
    void textEditorFocusLost (juce::TextEditor&) override { commit(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close(); }
    void commit();
};

/** The flat text button of the panel's eight commands. */
class PresetButton : public juce::Component
{
public:
    PresetButton();

    /** What a click runs; does nothing until the owner sets it. */
    std::function<void()> m_triggerFun = [] {};

    juce::Label label;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool hover = false, pressed = false;
};

/** The pencil of the active row: three images (normal, hover, pressed). */
class PresetRenameButton : public juce::Component
{
public:
    PresetRenameButton();

    std::function<void()> trigger;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Image normal, lit, down;
    bool hover = false, pressed = false;
};

/** One row of the preset list: the name, an in-place editor for renaming, the pencil. */
class PresetListItem : public juce::Component
{
public:
    PresetListItem (PresetPanelModel& model, int row, const juce::String& name);
    ~PresetListItem() override;

    /** Marks or unmarks the row (the pencil shows on the active row only). */
    void setActive (bool active);
    bool isActive() const noexcept { return active; }
    bool isEditing() const noexcept { return nameEditor.isEditing(); }

    /** Opens the name editor (the pencil's click). */
    void beginRename();

    juce::Label label;
    PresetNameEditor nameEditor;
    PresetRenameButton pencil;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    PresetPanelModel& model;
    int row;
    bool hover = false, active = false;
};

/** The column of rows showing the selected patch's presets. */
class PresetList : public juce::Component
{
public:
    explicit PresetList (PresetPanelModel& model);

    /** Rebuilds the rows when the names or the patch changed, then moves the active mark. */
    void showState();

    int getNumRows() const noexcept { return (int) rows.size(); }
    PresetListItem* getRow (int i) const noexcept { return juce::isPositiveAndBelow (i, (int) rows.size()) ? rows[(size_t) i].get() : nullptr; }

    void resized() override;

private:
    PresetPanelModel& model;
    std::vector<std::unique_ptr<PresetListItem>> rows;
    juce::StringArray shownNames;
    juce::String shownPatch;
};

/** The framed, scrolling area around the list. */
class PresetScrollList : public juce::Component
{
public:
    explicit PresetScrollList (PresetPanelModel& model);
    ~PresetScrollList() override;

    static constexpr int scrollBarThickness = 13;

    PresetList& getList() noexcept { return *list; }
    juce::Viewport& getViewport() noexcept { return *viewport; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<PresetList> list;
};

/** The patch selector: "patch:", the selected patch's name, a menu of all patches on click and
    an in-place editor for renaming the patch on double click. */
class PresetSelectButton : public juce::Component
{
public:
    explicit PresetSelectButton (PresetPanelModel& model);
    ~PresetSelectButton() override;

    /** Shows the model's selector state. */
    void showState();
    /** Opens the name editor (a double click on the name). */
    void beginRename();
    bool isEditing() const noexcept { return nameEditor.isEditing(); }

    juce::Label patchLabel, nameLabel;
    PresetNameEditor nameEditor;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    PresetPanelModel& model;
    juce::int64 lastClickTime = 0;
};

/** The input filter every typed patch or preset name passes: at most 127 characters of the
    allowed set (letters, digits, space and `~!@#$%^&()_-+=,.); shared by every name editor. */
juce::TextEditor::InputFilter& presetNameFilter();
