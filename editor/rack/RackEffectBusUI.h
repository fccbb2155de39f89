#pragma once

#include "RackEffectUI.h"
#include "SmallDisplay.h"

#include <memory>
#include <vector>

class ComponentAction;

namespace EffectRack
{
class RackEffectSystem;
}

/** The process-wide names of the rack GUI's own named methods (built once). */
struct EffectUINames
{
    static const EffectUINames& get();

    const juce::Identifier listItemMoving { "EffectUI::listItemMoving" };
    const juce::Identifier blockMoving { "EffectUI::blockMoving" };
    const juce::Identifier addBlock { "EffectUI::addBlock" };
    const juce::Identifier deleteBlock { "EffectUI::deleteBlock" };
    const juce::Identifier moveBlock { "EffectUI::moveBlock" };
    const juce::Identifier getRackSystem { "EffectUI::getRackSystem" };
    const juce::Identifier getOneOfEffectInsence { "getOneOfEffectInsence" };
};

/** One name of the effect name list; a press on an available name starts a name drag. */
class RackEffectNameListItem : public Component
{
public:
    RackEffectNameListItem (const juce::String& name, int typeID);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Label> label;
    const int typeID;
    bool isOver = false;
    bool isDown = false;
    bool isExhausted = false;
};

/** The left column: one name per effect type in type-ID order, 23 pixels apart. */
class RackEffectNameList : public Component
{
public:
    RackEffectNameList() = default;
    ~RackEffectNameList() override;

    /** Marks each type whose instances are all in the pending chain (read under the chain lock). */
    void refreshAvailability();

    /** Deletes every item (last first). */
    void clearItems();

    void resized() override;

    std::vector<std::unique_ptr<RackEffectNameListItem>> items;
};

/** The floating label that carries a dragged name. */
class MouseDraggingRackEffectName : public Component
{
public:
    MouseDraggingRackEffectName();
    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Label> label;
    juce::Colour backgroundColour { 0xff131b2f };
};

/** The slot column: one `RackEffectUI` per pending-chain entry, in chain order. It shows where a
    dragged name or slot would land and performs the drop. */
class RackEffectUIList : public Component
{
public:
    RackEffectUIList() = default;
    ~RackEffectUIList() override;

    /** Adds the slot of chain entry `index` at list position `index` (end when negative). */
    void addBlock (int index);

    /** Takes the slot's effect out of the chain (when it is still there) and deletes the slot. */
    void removeBlock (RackEffectUI* slot);

    /** Deletes every slot (last first), leaving the chain alone. */
    void clearSlots();

    /** The drop index of a point in list coordinates (0 .. number of slots). */
    int dropIndexAt (int y) const;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<std::unique_ptr<RackEffectUI>> slots;
    bool pendingInsert = false;
    RackEffectNameListItem* insertItem = nullptr;
    bool pendingMove = false;
    RackEffectUI* moveSlot = nullptr;
    int insertionIndex = -1;
};

/** The viewport of the slot column. */
class RackEffectUIViewPort : public juce::Viewport
{
public:
    RackEffectUIViewPort() = default;
};

/** The rack's working area: the name list on the left, the slot column on the right, the
    floating name of a drag, and the one value pop-up of all panels in it.

    It edits the plug-in's pending chain through `RackEffectSystem` (which holds the chain's spin
    lock only for the pointer moves and tells the host afterwards). An edit from a slot (close,
    drag out, move) names the effect the slot shows; the chain refuses it when that entry no
    longer holds that effect, and the column is rebuilt. A chain changed by anyone else (a host
    state load, a preset, the standalone's load or reset) moves the chain's edit counter; the view
    polls it every 50 ms and rebuilds its slots, so it never shows a stale chain.
    Message thread only. */
class RackEffectBusUI : public Component,
                        private juce::Timer
{
public:
    /** `actions` runs the pop-up's fade (the editor's animator); it must outlive the view. */
    explicit RackEffectBusUI (ComponentAction& actions);
    ~RackEffectBusUI() override;

    /** Name list and slots rebuilt from the plug-in. */
    virtual void refresh();

    /** Slots rebuilt from the pending chain. */
    void rebuildSlots();

    /** Rebuilds when the chain's edit counter moved without this view; answers whether it did. */
    bool checkForOutsideEdits();

    /** Shows the floating label for the current drag. */
    void showDraggingName();

    /** The pop-up manager of every panel in the view, made on first use. */
    SmallDisplay::Manager* getSmallDisplayManager();

    /** The plug-in's chain ("getRackManager"), or null. */
    EffectRack::RackEffectSystem* getRack();

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    std::unique_ptr<SmallDisplay::Manager> smallDisplayManager;
    std::unique_ptr<MouseDraggingRackEffectName> draggingName;
    std::unique_ptr<juce::Viewport> nameViewport;
    RackEffectNameList* nameList = nullptr;   ///< owned by nameViewport
    std::unique_ptr<RackEffectUIViewPort> slotViewport;
    RackEffectUIList* slotList = nullptr;     ///< owned by slotViewport
    RackEffectNameListItem* movingListItem = nullptr;
    RackEffectUI* movingBlock = nullptr;
    bool isMoving = false;

    /** The x from which a drag is over the slot column; a slot released left of it is removed. */
    static constexpr int columnX = 221;

    /** Counts an effective edit made by this view (so the poll does not rebuild for it). */
    void countOwnEdit() noexcept { ++seenEdits; }

private:
    ComponentAction& actions;
    uint32_t seenEdits = 0;

    void registerNamedMethods();
    void timerCallback() override { checkForOutsideEdits(); }

    JUCE_DECLARE_NON_COPYABLE (RackEffectBusUI)
};
