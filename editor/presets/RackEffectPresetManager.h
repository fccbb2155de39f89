#pragma once

#include "PooledHashMap.h"
#include "PresetPrompts.h"
#include "TSVSerializer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The effect-preset manager: the patch map, the state of the last loaded or saved preset, the
    operations through which every preset widget works on the library and the plug-in, and the
    flows that create, load and save presets.

    Questions are asynchronous (modal loops are off): a flow that may ask takes a completion
    callable and goes on when the answer comes. While a flow waits for an answer the manager is
    busy and the panel's commands do nothing, as they would behind a modal box. A manager deleted
    while a question is open drops the answer.

    Every name becomes a path only through PresetLibrary::presetFile / patchFolder (one safe path
    component inside the library). Message thread only. */
class RackEffectPresetManager
{
public:
    /** Patch name to its preset names, in scan order. */
    using PatchMap = PooledHashMap<juce::String, juce::StringArray>;
    /** The end of a flow: whether it went through. */
    using Done = std::function<void (bool)>;
    /** The end of a flow that settles a name: whether it went through, and the name. */
    using NameDone = std::function<void (bool, const juce::String&)>;

    /** A manager of the library at libraryRoot (PresetLibrary::root() in the editor). */
    explicit RackEffectPresetManager (const juce::File& libraryRoot);
    virtual ~RackEffectPresetManager();

    RackEffectPresetManager (const RackEffectPresetManager&) = delete;
    RackEffectPresetManager& operator= (const RackEffectPresetManager&) = delete;

    //==============================================================================
    // The operations the panel implements, in their fixed order.

    /** The plug-in's effect-state counter; 0 when nobody answers. */
    virtual int getLastEffectStateCounter() = 0;
    /** The effect-rack state of an empty preset: every effect-rack value at its default, no effect. */
    virtual TSVSerializer getDefaultEffectState() = 0;
    /** The current effect-rack state, as a preset file holds it. */
    virtual TSVSerializer getCurrentEffectState() = 0;
    /** Shows the map and checks the current names against it; with selectGiven selects patch (a
        default one when empty) and, when patch is not empty, makes patch and preset current. */
    virtual void refresh (bool selectGiven, const juce::String& patch, const juce::String& preset) = 0;
    /** Makes patch and preset current, marks the row when that patch is shown, rebuilds the effect panels. */
    virtual void presetLoaded (const juce::String& patch, const juce::String& preset) = 0;
    /** Follows a patch folder rename. */
    virtual void patchRenamed (const juce::String& oldName, const juce::String& newName) = 0;
    /** Follows a preset rename. */
    virtual void presetRenamed (const juce::String& patch, const juce::String& oldName, const juce::String& newName) = 0;
    /** Loads an effect-rack state into the plug-in and rebuilds the effect panels. */
    virtual bool applyEffectState (const TSVSerializer& state) = 0;
    /** Whether the state can be loaded, changing nothing. */
    virtual bool checkEffectState (const TSVSerializer& state) = 0;
    /** Shows a new patch in the selector and its presets in the list. */
    virtual void patchCreated (const juce::String& patch) = 0;
    /** The list shows the presets of the patch. */
    virtual void showPatchPresets (const juce::String& patch, const juce::String& preset) = 0;
    virtual juce::String tellMeCurrPatch() = 0;
    virtual juce::String tellMeCurrPreset() = 0;
    virtual void tellYouCurrPatch (const juce::String& name) = 0;
    virtual void tellYouCurrPreset (const juce::String& name) = 0;

    //==============================================================================
    // The flows.

    /** root/patch/preset.gvnFX; an invalid File when a name is not one safe path component. */
    juce::File presetFile (const juce::String& patch, const juce::String& preset) const;

    /** preset, or preset + " (n)" for the first n from 0 that is neither in the patch's list nor
        on disk: a new preset never replaces a file. */
    juce::String uniquePresetName (const juce::String& patch, const juce::String& preset) const;

    /** Whether a preset of that name, compared without ASCII letter case, is in the patch's list
        or on disk in its folder; the preset `except` (its list entry and file) does not count. */
    bool presetNameTaken (const juce::String& patch, const juce::String& name, const juce::String& except) const;

    /** The same among the patch names (and the folders on disk). */
    juce::String uniquePatchName (const juce::String& name) const;

    /** Writes a preset file atomically (creating its patch folder); false on failure. */
    bool writePresetFile (const juce::File& file, const TSVSerializer& state);

    /** Whether the caller may go on: true when the rack equals the last loaded or saved state of
        the current preset, or, with no current preset, when the chain is empty; otherwise asks
        "You have unsaved preset. Do you want to save it first?". "Yes" saves the current preset,
        or a chain that is no preset yet as a new preset "new preset" (numbered) in
        patchForNewPresets(). */
    void askSaveIfModified (Done done);

    /** Creates the patch (name made unique) with its first preset "new preset". */
    void createPatch (const juce::String& name, bool skipQuestion, bool loadAfter, NameDone done);

    /** Creates a preset file (name made unique): the current rack when skipQuestion, else empty.
        Asks about unsaved changes first only when it loads the new preset (loadAfter) and
        skipQuestion is false. */
    void createPreset (const juce::String& patch, const juce::String& preset, bool notify, bool skipQuestion,
                       bool loadAfter, NameDone done);

    /** Loads a preset file into the rack. A missing, unsafe, over-large, unparsable or refused
        file shows "Preset can not be loaded!" and changes nothing. */
    void loadPreset (const juce::String& patch, const juce::String& preset, bool askFirst, Done done);

    /** Saves the rack as a preset (name made unique unless overwrite); preset is updated. */
    bool savePreset (const juce::String& patch, juce::String& preset, bool overwrite, bool showError);

    /** Takes the patch out of the map (the caller deletes the folder). */
    void removePatch (const juce::String& patch);

    //==============================================================================
    /** Patch name to preset names; in step with the disk between scans. */
    PatchMap patchMap;
    /** The rack's state right after the last load or save of a preset; empty when none. The
        flows read and write it through recallLoadedState and rememberLoadedState. */
    TSVSerializer loadedState;

    /** The library folder. */
    const juce::File& getLibraryRoot() const noexcept { return libraryRoot; }

    /** The prompts the flows use (PresetPrompts::getDefault() at construction). */
    void setPrompts (std::shared_ptr<PresetPrompts> p) { prompts = std::move (p); }
    PresetPrompts& getPrompts() const { return *prompts; }

    /** True while a flow waits for an answer. */
    bool isBusy() const noexcept { return busyCount > 0; }

    /** The names of a patch in the map (empty when it is not a key). */
    juce::StringArray presetsOf (const juce::String& patch) const;

protected:
    /** A question with "Yes"/"No"/"Cancel" (the manager is busy until the answer). Drops the answer
        when the manager is gone by then. */
    void ask (const juce::String& title, const juce::String& text, std::function<void (PresetPrompts::Answer)> onAnswer);
    /** A notice with "OK". */
    void tell (const juce::String& text);

    /** The patch a chain that is no preset yet is saved into when the unsaved-changes question
        is answered "Yes" ("new patch" here; the panel gives the patch it shows). */
    virtual juce::String patchForNewPresets();

    /** The state the rack is compared with: the rack's state right after the current preset
        was loaded or saved, empty when there is none. Here loadedState; the panel keeps it in
        the plug-in, where it outlives the panel and the editor and follows a state reload. */
    virtual TSVSerializer recallLoadedState();

    /** Replaces that state (empty: none) for the preset patch/preset. */
    virtual void rememberLoadedState (const TSVSerializer& state, const juce::String& patch, const juce::String& preset);

    /** The number of effects in the chain of an effect-rack state (0 when it names none). */
    static int chainLength (const TSVSerializer& state);

    /** A guard that reads false once the manager is deleted. */
    std::weak_ptr<bool> lifeline() const { return alive; }

private:
    juce::File libraryRoot;
    std::shared_ptr<PresetPrompts> prompts;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    int busyCount = 0;

    void createPresetAfterQuestion (const juce::String& patch, const juce::String& preset, bool notify, bool skipQuestion,
                                    bool loadAfter, NameDone done);

    /** The names a preset name of one patch is checked against, gathered once: the list's and the
        file names in the patch's folder, both without the preset `except`. */
    struct TakenPresetNames
    {
        juce::StringArray listed, files;

        /** Whether `name`, compared without ASCII letter case, is listed or names a file. */
        bool contains (const juce::String& name) const;
    };
    TakenPresetNames takenPresetNames (const juce::String& patch, const juce::String& except) const;
};
