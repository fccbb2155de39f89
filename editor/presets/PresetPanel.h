#pragma once

#include "Component.h"
#include "PresetPanelModel.h"
#include "PresetWidgets.h"

#include <array>
#include <memory>

/** The preset column of the rack page (177 x 465 at 897, 90): eight command buttons, the patch
    selector and the scrolling list of the selected patch's presets, over a PresetPanelModel.

    The rack page owns it, calls rescanPresets() whenever it refreshes, and answers the names the
    panel raises on its own Object ("PresetPanel::resetEffectUIs", "PresetPanel::patchNameChange",
    "PresetPanel::presetNameChange"); the plug-in answers the rest. The panel answers
    "getRackEffectPresetManager" (the model), "PresetPanel::pathSelected" (a patch name) and
    "PresetPanel::presetActived" (a row index). Message thread only. */
class PresetPanel : public Component,
                    private juce::AsyncUpdater
{
public:
    /** A panel over the library at libraryRoot (PresetLibrary::root() by default). */
    explicit PresetPanel (const juce::File& libraryRoot = {});
    ~PresetPanel() override;

    /** The library scan (the rack page's refresh). */
    void rescanPresets();

    PresetPanelModel& getModel() noexcept { return *model; }
    PresetButton& getButton (int index) noexcept { return *buttons[(size_t) index]; }
    PresetSelectButton& getSelector() noexcept { return *selector; }
    PresetScrollList& getScrollList() noexcept { return *list; }

    /** Brings the widgets up to the model's state now (otherwise on the next message-loop turn). */
    void showStateNow();

    /** The command buttons' texts, in order. */
    static constexpr std::array<const char*, 8> buttonTexts { "new patch", "new preset", "delete patch", "delete preset",
                                                             "save preset", "save as new", "open in ext.", "empty preset" };

    void resized() override;

private:
    std::unique_ptr<PresetPanelModel> model;
    std::array<std::unique_ptr<PresetButton>, 8> buttons;
    std::unique_ptr<PresetSelectButton> selector;
    std::unique_ptr<PresetScrollList> list;

    void handleAsyncUpdate() override;
};

/** The preset panel's questions and notices as the editor's asynchronous boxes (EditorDialogs,
    with the warning icon). */
class EditorPresetPrompts : public PresetPrompts
{
public:
    void ask (const juce::String& title, const juce::String& text, std::function<void (Answer)> onAnswer) override;
    void tell (const juce::String& title, const juce::String& text) override;
};
