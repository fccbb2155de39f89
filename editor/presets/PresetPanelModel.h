#pragma once

#include "RackEffectPresetManager.h"

class Object;
class AudioPlugin;

/** What the preset column does, without its widgets: the manager's operations over the plug-in,
    the library scan, the eight commands, the patch selector's and the preset list's state and
    the two renames. The panel (PresetPanel) draws this state and forwards clicks and typed names
    to it; tests drive it directly with the real plug-in and a temp folder as the library.

    It reaches the plug-in and the rack page only through named methods called on `link` (the
    panel's own Object, whose calls bubble up to the rack page, the editor and the plug-in):
    "getPlugin", "effect::getLastEffectStateCounter", "tellMeCurrPatch", "tellMeCurrPreset",
    "tellYouCurrPatch", "tellYouCurrPreset", "effect::getLoadedPresetState",
    "effect::setLoadedPresetState", "PresetPanel::resetEffectUIs", "PresetPanel::patchNameChange",
    "PresetPanel::presetNameChange". Message thread only. */
class PresetPanelModel : public RackEffectPresetManager
{
public:
    /** The patch that cannot be deleted and is selected when no patch is current. */
    static constexpr const char* factoryPatch = "factory";

    PresetPanelModel (Object& link, const juce::File& libraryRoot);
    ~PresetPanelModel() override;

    //==============================================================================
    /** The patch selector: the names in menu order, the selected index (-1 none) and the name it shows. */
    struct Selector
    {
        juce::StringArray patchNames;
        int selectedIndex = -1;
        juce::String label;
        bool editing = false;
    };
    /** The preset list: the names of its rows, the patch they belong to, the active row (-1 none). */
    struct List
    {
        juce::StringArray names;
        juce::String patchName;
        int activeRow = -1;
        bool editing = false;
    };

    const Selector& getSelector() const noexcept { return selector; }
    const List& getList() const noexcept { return list; }
    const juce::String& getSelectedPatch() const noexcept { return selectedPatch; }

    /** Called after every change of the selector's or the list's state (the panel redraws). */
    std::function<void()> onStateChanged;

    /** The widgets tell when a name editor opens or closes (the commands wait meanwhile). */
    void setListEditing (bool editing);
    void setSelectorEditing (bool editing);

    /** Installs the factory patch when it is missing (on by default; tests of an empty library turn it off). */
    void setInstallsFactoryPatch (bool install) noexcept { installFactory = install; }

    //==============================================================================
    /** The library scan: rebuilds the map from the disk, then refresh with the plug-in's names. */
    void rescanPresets();

    // The commands of the eight buttons.
    void newPatch();
    void newPreset();
    void deletePatch();
    void deletePreset();
    void savePresetCommand();
    void saveAsNewPreset();
    void openInExternal();
    void emptyPreset();

    /** A menu choice of the selector (index into its names). */
    void selectorSelectPatch (int index);
    /** The selector shows a patch by name. */
    void selectorSetCurrentPatch (const juce::String& name);
    /** "PresetPanel::pathSelected": shows a patch's presets. */
    void pathSelected (const juce::String& name);
    /** "PresetPanel::presetActived": a click on a row that is not active loads that preset. */
    void presetActivated (int row);

    /** The committed rename of a row's preset; does nothing for an unchanged or blank name. */
    void renamePreset (int row, const juce::String& newName);
    /** The committed rename of the selected patch; does nothing for an unchanged or blank name. */
    void renamePatch (const juce::String& newName);

    /** True while a name is being edited or a question waits: the guarded commands do nothing. */
    bool isRenameGuarded() const noexcept { return list.editing || selector.editing || isBusy(); }

    //==============================================================================
    // The manager's operations, over the plug-in.
    int getLastEffectStateCounter() override;
    TSVSerializer getDefaultEffectState() override;
    TSVSerializer getCurrentEffectState() override;
    void refresh (bool selectGiven, const juce::String& patch, const juce::String& preset) override;
    void presetLoaded (const juce::String& patch, const juce::String& preset) override;
    void patchRenamed (const juce::String& oldName, const juce::String& newName) override;
    void presetRenamed (const juce::String& patch, const juce::String& oldName, const juce::String& newName) override;
    bool applyEffectState (const TSVSerializer& state) override;
    bool checkEffectState (const TSVSerializer& state) override;
    void patchCreated (const juce::String& patch) override;
    void showPatchPresets (const juce::String& patch, const juce::String& preset) override;
    juce::String tellMeCurrPatch() override;
    juce::String tellMeCurrPreset() override;
    void tellYouCurrPatch (const juce::String& name) override;
    void tellYouCurrPreset (const juce::String& name) override;

    /** Makes the plug-in's patch current and tells the rack page ("PresetPanel::patchNameChange"). */
    void setCurrentPatch (const juce::String& name);
    /** The same for the preset ("PresetPanel::presetNameChange"). */
    void setCurrentPreset (const juce::String& name);
    /** Refills the selector's names from the map, sorted by code point. */
    void refreshPatchMenu();

protected:
    /** The patch shown in the list, or "new patch" when none is shown. */
    juce::String patchForNewPresets() override;
    /** The plug-in's ("effect::getLoadedPresetState"), so that a new panel, a new editor and a
        reloaded state compare with the preset as it was loaded. */
    TSVSerializer recallLoadedState() override;
    /** Also into the plug-in ("effect::setLoadedPresetState"). */
    void rememberLoadedState (const TSVSerializer& state, const juce::String& patch, const juce::String& preset) override;

private:
    Object& link;
    Selector selector;
    List list;
    juce::String selectedPatch;
    bool installFactory = true;

    AudioPlugin* plugin();
    void changed();
    void setPresets (const juce::StringArray& names, const juce::String& patch);
    void setActivePreset (const juce::String& name);
    void callPage (const char* name);
    void callPage (const char* name, const juce::String& argument);
    void clearCurrentNames();
};
