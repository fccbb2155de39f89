#pragma once

#include "Component.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VorlakTextEditor;

/** The loop browser's events: named methods raised on the raising widget's own Object, so they
    travel up to the one list or window that registered the name. */
struct LoopBrowserEventNames
{
    const juce::Identifier loopGroupSelectEvent { "loopGroupSelectEvent" }, loopSelectEvent { "loopSelectEvent" },
        loopGroupRenameEvent { "loopGroupRenameEvent" }, loopRenameEvent { "loopRenameEvent" },
        loopGroupDeleteEvent { "loopGroupDeleteEvent" }, loopDeleteEvent { "loopDeleteEvent" },
        loopGroupRateEvent { "loopGroupRateEvent" }, loopRateEvent { "loopRateEvent" },
        updatePlayButtonState { "updatePlayButtonState" }, checkPlayingState { "checkPlayingState" },
        checkDragActivatedState { "checkDragActivatedState" }, resetLoopList { "resetLoopList" },
        loopGroupAddEvent { "loopGroupAddEvent" };
};
extern const LoopBrowserEventNames loopBrowserEventNames;

/** The input filter of every name editor of the loop browser: at most 127 characters of the 81 in
    " abc...xyz ABC...XYZ1234567890`~!@#$%^&()_-+=,." (no slashes, colons or quotes). */
extern juce::TextEditor::LengthAndCharacterRestriction loopNameRestriction;

/** Raises `name` on `raiser`'s Object with up to two arguments (slots 0 and 1; null for none). */
void raiseLoopEvent (Object& raiser, const juce::Identifier& name, void* first = nullptr, void* second = nullptr);

/** Asks the OK/Cancel question of a delete with the warning icon and an empty title, through the
    loops window that holds `asker` (JUCE's asynchronous box when there is none); `onOk` runs on OK. */
void askLoopQuestion (juce::Component& asker, const juce::String& question, std::function<void()> onOk);

/** Whether a release at `e`'s position counts as inside `c` (its right and bottom edges included). */
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e) noexcept;

/** A push button of three images (normal, hover, pressed) that calls `onClick` after a release
    inside; `onClick` must be set before the button can be clicked (empty: std::bad_function_call). */
class ThreeImageButton : public Component
{
public:
    juce::Image normalImage, hoverImage, pressedImage;
    bool pressed = false, hover = false;
    std::function<void()> onClick;

    void setImages (const juce::Image& normal, const juce::Image& lit, const juce::Image& down);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

/** The loops window's close button. */
class CloseButton : public ThreeImageButton {};
/** A name bar's delete button. */
class DeleteButton : public ThreeImageButton {};
/** A name bar's rename button (the pencil). */
class RenameButton : public ThreeImageButton {};

/** The new-group button: two images (pressed, normal); a release inside raises "loopGroupAddEvent". */
class AddButton : public Component
{
public:
    AddButton();
    juce::Image pressedImage, normalImage;
    bool pressed = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

/** One star of a rating bar; the bar handles its presses. */
class StarButton : public juce::Component
{
public:
    StarButton();
    juce::Image darkImage, lightImage;
    bool lit = false;
    void paint (juce::Graphics&) override;
};

/** A row's rating: five stars. A press on star k raises the rate event with k ("loopGroupRateEvent"
    in the group list, "loopRateEvent" in the loop list) unless k is the rating shown; the list
    stores it and then shows it with setStars. */
class LoopStarsBar : public Component
{
public:
    explicit LoopStarsBar (bool isGroup);
    ~LoopStarsBar() override;

    bool selected = false;
    juce::OwnedArray<StarButton> starButtons;
    const bool isGroup;
    int stars = 0;

    /** Shows `n` stars (0 or less: none lit; 5 or more: all five); raises nothing. */
    void setStars (int n);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

/** A row's name. A press selects the row (raises the select event unless already marked); the
    marked row shows the pencil (in-place rename in a filtered editor) and delete (after an OK/Cancel
    question). The bar never changes its own label: the list does, after the model agreed. */
class LoopNameBar : public Component,
                    private juce::TextEditor::Listener
{
public:
    explicit LoopNameBar (bool isGroup);
    ~LoopNameBar() override;

    juce::Label label;
    std::unique_ptr<VorlakTextEditor> editor;
    RenameButton renameButton;
    DeleteButton deleteButton;
    const bool isGroup;
    bool selected = false, mouseOver = false, editing = false;

    /** Sets or clears the mark: the two buttons show while marked. Nothing when unchanged. */
    void setMarked (bool marked);

    void beginRename();
    /** Raises the rename event when the typed name differs and is not blank, then ends. */
    void commitRename();
    void endRename();
    /** Asks "Are you sure you want to delete group?" (or loop); OK raises the delete event. */
    void confirmDelete();

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commitRename(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { endRename(); }
    void textEditorFocusLost (juce::TextEditor&) override { commitRename(); }
};

/** One row of the group list: name and stars. */
class LoopGroupListItem : public juce::Component
{
public:
    LoopGroupListItem();
    ~LoopGroupListItem() override;
    std::unique_ptr<LoopStarsBar> starsBar;
    std::unique_ptr<LoopNameBar> nameBar;
    juce::String name() const { return nameBar->label.getText(); }
    void resized() override;
};

/** One row of the loop list: name, stars and tempo (whole beats per minute). */
class LoopListItem : public juce::Component
{
public:
    LoopListItem();
    ~LoopListItem() override;
    std::unique_ptr<LoopStarsBar> starsBar;
    std::unique_ptr<LoopNameBar> nameBar;
    juce::Label tempoLabel;
    juce::String name() const { return nameBar->label.getText(); }
    void resized() override;
};

/** The sync button: two images; a press inside flips `on` and calls `onToggle`. */
class SyncButton : public Component
{
public:
    SyncButton();
    juce::Image offImage, onImage;
    bool on = false;
    std::function<void()> onToggle;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};
