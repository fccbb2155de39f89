/*
 * Carries out the preset panel's commands and keeps what the patch selector and the preset list
 * show. The plug-in and the rack page are reached through named calls on link, and the current
 * patch and preset names are asked for that way each time; selectedPatch, the patch on display,
 * may differ from the current one. Deletes and renames change the disk first, then patchMap, then
 * the view, and changed() tells the panel. rescanPresets() fills patchMap, on which the menu and
 * the list rest.
 */
#include "PresetPanelModel.h"

#include "AudioPlugin.h"
#include "FactoryPresets.h"
#include "Object.h"
#include "PresetLibrary.h"
#include "SafeFileName.h"

#include <algorithm>
#include <cstring>

namespace
{
const juce::String newPatchName ("new patch");
const juce::String newPresetName ("new preset");
const juce::String chainKey ("rack_effects_chain_ids");

/** Texts of the commands' boxes. */
namespace text
{
const juce::String emptyQuestion ("All effects in current preset will be removed. Are you sure?");
const juce::String deletePresetQuestion ("Are you sure you want delete preset?");
const juce::String deletePatchQuestion ("Are you sure you want to delete patch?");
const juce::String deleteFailed ("Seems like you want to delete a preset file and the operation has failed for some reason, maybe try again later?");
const juce::String factoryKept ("Factory patch cannot be deleted!");
const juce::String nameTaken ("The name is already taken. Please choose a different name.");
const juce::String renameFailed ("Rename failed.");
} // namespace text

// Asks whoever answers name on the object for an R. The stack holds pointers to the arguments and
// to result, all of which live until the call returns. result starts value-initialised, so an
// unanswered call gives null, 0, false or an empty string rather than garbage.
template <typename R, typename... Args>
R callNamed (Object& on, const char* name, const Args&... args)
{
    R result {};
    helper::DynamicMethodParamStack stack;
    int k = 0;
    (stack.setArg (k++, &args), ...);
    stack.setResult (&result);
    on.callDynamicMethod (juce::Identifier (name), stack);
    return result;
}

// The float's bit pattern as an integer, copied with memcpy because reading it through a cast
// pointer would break the aliasing rules: 1.0f gives 0x3F800000, that is 1065353216.
int32_t bitsOf (float v) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

/** A name the plug-in's state or a caller handed over, usable as one path component. */
bool usable (const juce::String& name)
{
    return SafeFileName::isValid (name);
}
} // namespace

PresetPanelModel::PresetPanelModel (Object& l, const juce::File& root)
    : RackEffectPresetManager (root), link (l)
{
}

PresetPanelModel::~PresetPanelModel() = default;

AudioPlugin* PresetPanelModel::plugin()
{
    return callNamed<AudioPlugin*> (link, "getPlugin");
}

void PresetPanelModel::changed()
{
    if (onStateChanged)
        onStateChanged();
}

void PresetPanelModel::callPage (const char* name)
{
    int scratch = 0;
    helper::DynamicMethodParamStack stack;
    stack.setResult (&scratch);
    link.callDynamicMethod (juce::Identifier (name), stack);
}

void PresetPanelModel::callPage (const char* name, const juce::String& argument)
{
    int scratch = 0;
    helper::DynamicMethodParamStack stack;
    stack.setArg (0, &argument).setResult (&scratch);
    link.callDynamicMethod (juce::Identifier (name), stack);
}

void PresetPanelModel::setListEditing (bool editing)
{
    list.editing = editing;
    if (! editing)
        changed();   // the rows wait for a closed editor before they are rebuilt
}

void PresetPanelModel::setSelectorEditing (bool editing)
{
    selector.editing = editing;
    if (! editing)
        changed();
}

//==============================================================================
// The operations over the plug-in.

int PresetPanelModel::getLastEffectStateCounter()
{
    return callNamed<int> (link, "effect::getLastEffectStateCounter");
}

// Builds a state from the parameters' defaults. The plug-in is only read here; nothing changes
// until the result goes to applyEffectState(). Without a plug-in the state holds just the empty
// chain.
TSVSerializer PresetPanelModel::getDefaultEffectState()
{
    TSVSerializer state;
    if (auto* p = plugin())
    {
        for (int i = 0; i < p->getNumParams(); ++i)
        {
            const auto& r = p->parameter (i);
            if (r.section != 2)
                continue;
            // Mode 1 stores the default's bits twice, under the name and under the name with
            // "_def", plus the controller; mode 2 stores the controller alone, and other modes add
            // nothing. The controller is the one set now, not a default.
            if (r.storeMode == 1)
            {
                state.setInt (r.name, bitsOf (r.defaultValue.load()));
                state.setInt (r.name + "_def", bitsOf (r.defaultValue.load()));
            }
            if (r.storeMode == 1 || r.storeMode == 2)
                state.setInt (r.name + "_cc", r.controller.load());
        }
    }
    auto* empty = new juce::DynamicObject();
    empty->setProperty ("array", juce::Array<juce::var>());
    state.setJSON (chainKey, empty);
    return state;
}

TSVSerializer PresetPanelModel::getCurrentEffectState()
{
    TSVSerializer state;
    if (auto* p = plugin())
        p->saveParametersTo (state, 2);
    return state;
}

bool PresetPanelModel::applyEffectState (const TSVSerializer& state)
{
    bool ok = false;
    if (auto* p = plugin())
        ok = p->loadParametersFrom (state, 2);
    // The page gets this call even when loading failed or no plug-in answered; a caller that cares
    // must look at the result.
    callPage ("PresetPanel::resetEffectUIs");
    return ok;
}

bool PresetPanelModel::checkEffectState (const TSVSerializer& state)
{
    auto* p = plugin();
    return p != nullptr && p->canLoadParametersFrom (state, 2);
}

TSVSerializer PresetPanelModel::recallLoadedState()
{
    // The plug-in keeps it; without one (nobody answers) the manager's own copy stands.
    TSVSerializer held;
    if (callNamed<bool> (link, "effect::getLoadedPresetState", held))
        loadedState.copyFrom (held);
    return RackEffectPresetManager::recallLoadedState();
}

void PresetPanelModel::rememberLoadedState (const TSVSerializer& state, const juce::String& patch, const juce::String& preset)
{
    // Both copies are written, the manager's and the plug-in's, because recallLoadedState()
    // prefers the plug-in's and falls back on the other.
    RackEffectPresetManager::rememberLoadedState (state, patch, preset);
    callNamed<int> (link, "effect::setLoadedPresetState", state, patch, preset);
}

juce::String PresetPanelModel::tellMeCurrPatch() { return callNamed<juce::String> (link, "tellMeCurrPatch"); }
juce::String PresetPanelModel::tellMeCurrPreset() { return callNamed<juce::String> (link, "tellMeCurrPreset"); }
void PresetPanelModel::tellYouCurrPatch (const juce::String& name) { callPage ("tellYouCurrPatch", name); }
void PresetPanelModel::tellYouCurrPreset (const juce::String& name) { callPage ("tellYouCurrPreset", name); }

// The name goes out to its holder and is then read back, so the page is told what the holder now
// reports rather than what was asked for.
void PresetPanelModel::setCurrentPatch (const juce::String& name)
{
    tellYouCurrPatch (name);
    callPage ("PresetPanel::patchNameChange", tellMeCurrPatch());
}

void PresetPanelModel::setCurrentPreset (const juce::String& name)
{
    tellYouCurrPreset (name);
    callPage ("PresetPanel::presetNameChange", tellMeCurrPreset());
}

void PresetPanelModel::clearCurrentNames()
{
    setCurrentPatch ({});
    setCurrentPreset ({});
}

//==============================================================================
// The list and the selector.

void PresetPanelModel::setPresets (const juce::StringArray& names, const juce::String& patch)
{
    // Replaces the rows and clears the highlight, since activeRow is an index into the old names
    // and could point at the wrong preset. A caller that wants a highlight calls setActivePreset()
    // afterwards.
    list.names = names;
    list.patchName = patch;
    list.activeRow = -1;
    list.editing = false;
    changed();
}

void PresetPanelModel::setActivePreset (const juce::String& name)
{
    list.activeRow = list.names.indexOf (name);
    changed();
}

// Rebuilds only the names. label and selectedIndex may still describe the old menu, so
// selectorSetCurrentPatch() has to follow before the index can be relied on.
void PresetPanelModel::refreshPatchMenu()
{
    juce::StringArray keys;
    for (PatchMap::Iterator i (patchMap); i.next();)
        keys.add (i.getKey());
    // compare() minds letter case, so "Zed" sorts before "alpha".
    std::sort (keys.begin(), keys.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    selector.patchNames = keys;
    changed();
}

void PresetPanelModel::selectorSelectPatch (int index)
{
    // Ends the loop between this method, pathSelected() and selectorSetCurrentPatch(). Picking
    // index 1, "B", while index 0, "A", is shown sets selectedIndex to 1 and calls pathSelected
    // ("B"); that sets the label through selectorSetCurrentPatch ("B"), which comes back here with
    // index 1. Now index and label both match, and it returns. selectedIndex must therefore be set
    // before pathSelected() is called.
    if (index == selector.selectedIndex && selector.label == selector.patchNames[index])
        return;
    selector.selectedIndex = index;
    changed();
    if (index != -1)
        pathSelected (selector.patchNames[index]);
}

// The label is set before selectorSelectPatch(), which compares it. A name that is neither in the
// menu nor empty changes nothing, so the selector goes on showing the previous patch.
void PresetPanelModel::selectorSetCurrentPatch (const juce::String& name)
{
    const int i = selector.patchNames.indexOf (name);
    if (i >= 0)
    {
        selector.label = name;
        changed();
        selectorSelectPatch (i);
    }
    else if (name.isEmpty())
    {
        selector.label = {};
        changed();
        selectorSelectPatch (-1);
    }
}

void PresetPanelModel::pathSelected (const juce::String& name)
{
    selectedPatch = name;
    selectorSetCurrentPatch (name);
    if (patchMap.contains (name))
        setPresets (patchMap[name], name);
    // A row is marked only when the patch on display is also the current one; otherwise a preset
    // of the same name in another patch would look loaded.
    if (tellMeCurrPatch() == selectedPatch)
        setActivePreset (tellMeCurrPreset());
}

//==============================================================================
// The manager's view operations.

void PresetPanelModel::refresh (bool selectGiven, const juce::String& patch, const juce::String& preset)
{
    // Works in three steps: bring the menu in line with patchMap, drop names and rows the map no
    // longer backs, then, if selectGiven, choose a patch. The delete commands pass false, to keep
    // the displayed patch where it still exists; rescanPresets() passes true. patchMap must be up
    // to date before the call.
    refreshPatchMenu();
    if (! patchMap.contains (selectedPatch))
    {
        // Must come before selectedPatch is emptied, or the current names of a vanished patch
        // would no longer be recognised.
        if (tellMeCurrPatch() == selectedPatch)
            clearCurrentNames();
        selectedPatch = {};
        selectorSetCurrentPatch ({});
        setPresets ({}, {});
    }
    else
    {
        const auto current = tellMeCurrPatch();
        // A current patch the map does not know (its folder went away) is no current patch.
        if (current.isNotEmpty() && ! presetsOf (current).contains (tellMeCurrPreset()))
        {
            clearCurrentNames();
            setPresets (patchMap[selectedPatch], selectedPatch);
        }
        else if (selectedPatch.isNotEmpty())
        {
            selectorSetCurrentPatch (selectedPatch);
            // Listed explicitly, because selectorSetCurrentPatch() lists nothing when the patch
            // keeps its index, and outdated rows would stay.
            setPresets (patchMap[selectedPatch], selectedPatch);
        }
    }

    if (selectGiven)
    {
        if (patch.isNotEmpty())
        {
            selectedPatch = patch;
            selectorSetCurrentPatch (patch);
            setCurrentPatch (patch);
            setCurrentPreset (preset);
        }
        else
        {
            // No patch was given: the factory patch is preferred, then a newly created one if the
            // map is empty, else whichever key the iterator yields first, which need not be the
            // first in the menu.
            juce::String name;
            if (patchMap.contains (factoryPatch))
                name = factoryPatch;
            else if (patchMap.size() == 0)
            {
                name = uniquePatchName (newPatchName);
                createPatch (name, true, true, nullptr);
            }
            else
            {
                PatchMap::Iterator i (patchMap);
                i.next();
                name = i.getKey();
            }
            selectedPatch = name;
            selectorSetCurrentPatch (name);
        }
    }

    // setPresets() clears the highlight, so it is put back last. The empty test matters because
    // with no current patch and no selection both names are empty and would compare equal.
    if (tellMeCurrPatch().isNotEmpty() && tellMeCurrPatch() == selectedPatch)
        setActivePreset (tellMeCurrPreset());
}

void PresetPanelModel::presetLoaded (const juce::String& patch, const juce::String& preset)
{
    setCurrentPatch (patch);
    setCurrentPreset (preset);
    if (tellMeCurrPatch().isNotEmpty() && tellMeCurrPatch() == selectedPatch)
        setActivePreset (preset);
    callPage ("PresetPanel::resetEffectUIs");
}

void PresetPanelModel::patchRenamed (const juce::String& oldName, const juce::String& newName)
{
    // The list goes on showing the same presets, now in the renamed folder (the selector below
    // lists nothing again when the patch keeps its place in the menu).
    if (list.patchName == oldName)
        list.patchName = newName;
    // patchMap must hold the new name by now. Renaming "A" to "Z" beside "B" moves it from index 0
    // to 1, so the selector call below lists the presets again; renaming it to "AA" leaves it at
    // index 0, and only the menu and the label change.
    refreshPatchMenu();
    if (tellMeCurrPatch() == oldName)
        setCurrentPatch (newName);
    selectedPatch = newName;
    selectorSetCurrentPatch (newName);
}

void PresetPanelModel::presetRenamed (const juce::String&, const juce::String&, const juce::String& newName)
{
    setCurrentPreset (newName);
    if (juce::isPositiveAndBelow (list.activeRow, list.names.size()))
        list.names.set (list.activeRow, newName);
    changed();
}

void PresetPanelModel::patchCreated (const juce::String& patch)
{
    refreshPatchMenu();
    selectedPatch = patch;
    selectorSetCurrentPatch (patch);
}

void PresetPanelModel::showPatchPresets (const juce::String& patch, const juce::String&)
{
    if (patchMap.contains (patch))
        setPresets (patchMap[patch], patch);
}

//==============================================================================
// The scan.

void PresetPanelModel::rescanPresets()
{
    const auto& root = getLibraryRoot();
    // Comes before the scan, so that files installed here are found in the same pass.
    if (installFactory)
        FactoryPresets::installIfMissing (root);

    patchMap.clear();
    const auto found = PresetLibrary::scan (root);
    if (found.empty())
        createPatch (newPatchName, false, false, nullptr);
    for (const auto& p : found)
        patchMap.set (p.name, p.presets);

    // Names from the plug-in's state are used only when they name a patch the scan found; an
    // unknown patch means no current patch.
    auto patch = tellMeCurrPatch();
    auto preset = tellMeCurrPreset();
    if (! usable (patch) || ! patchMap.contains (patch))
    {
        if (patch.isNotEmpty() || preset.isNotEmpty())
            clearCurrentNames();
        patch = preset = {};
    }
    else if (! usable (preset))
    {
        // The patch is known but the preset name cannot be a file name: the patch is kept and
        // selected with no preset.
        preset = {};
    }
    refresh (true, patch, preset);
}

//==============================================================================
// The commands.

void PresetPanelModel::newPatch()
{
    if (isRenameGuarded())
        return;
    createPatch (newPatchName, tellMeCurrPreset().isEmpty(), true, nullptr);
}

void PresetPanelModel::newPreset()
{
    if (isRenameGuarded())
        return;
    // Without a current preset the command does what "save as new" does, instead of calling
    // createPreset().
    if (tellMeCurrPreset().isEmpty())
        return saveAsNewPreset();
    if (selectedPatch.isEmpty())
        return saveAsNewPreset();
    createPreset (selectedPatch, newPresetName, true, false, true, nullptr);
}

void PresetPanelModel::savePresetCommand()
{
    if (isRenameGuarded())
        return;
    auto preset = tellMeCurrPreset();
    if (preset.isEmpty())
        return saveAsNewPreset();
    // Goes to the current patch, which browsing another patch in the selector does not change.
    savePreset (tellMeCurrPatch(), preset, true, true);
}

juce::String PresetPanelModel::patchForNewPresets()
{
    return selectedPatch.isNotEmpty() ? selectedPatch : newPatchName;
}

void PresetPanelModel::saveAsNewPreset()
{
    if (isRenameGuarded())
        return;
    auto preset = newPresetName;
    if (selectedPatch.isNotEmpty())
    {
        savePreset (selectedPatch, preset, false, true);
        return;
    }
    // With nothing selected the preset goes to "new patch", which becomes the selection only after
    // savePreset() reports success.
    if (savePreset (newPatchName, preset, false, true))
    {
        selectedPatch = newPatchName;
        selectorSetCurrentPatch (newPatchName);
    }
}

void PresetPanelModel::deletePreset()
{
    if (isRenameGuarded() || tellMeCurrPreset().isEmpty())
        return;
    // Copied now, because the current names may have changed by the time the answer comes; the
    // lambda works on what the question named.
    const auto patch = tellMeCurrPatch();
    const auto preset = tellMeCurrPreset();
    // Only inside a patch the scan found, and only a name that is one path component.
    if (! patchMap.contains (patch) || presetFile (patch, preset) == juce::File())
        return;
    // The box's title names what goes; the question is the usual one.
    ask ("\"" + preset + "\"", text::deletePresetQuestion, [this, patch, preset] (PresetPrompts::Answer a)
    {
        if (a != PresetPrompts::yes)
            return;
        if (! PresetLibrary::deleteRetried (presetFile (patch, preset)))
        {
            tell (text::deleteFailed + ": " + preset);
            return;
        }
        applyEffectState (getDefaultEffectState());
        // refresh() checks the current preset against the map, so the entry must go before that
        // call. contains() is asked first because getReference() adds an empty entry for a missing
        // key, which would bring back a patch that has gone.
        if (patchMap.contains (patch))
            patchMap.getReference (patch).removeString (preset);
        refresh (false, {}, {});
        if (patch == tellMeCurrPatch() && preset == tellMeCurrPreset())
        {
            tellYouCurrPatch ({});
            tellYouCurrPreset ({});
        }
        // The preset it came from is gone: nothing is left to ask about before the next load.
        rememberLoadedState ({}, {}, {});
    });
}

void PresetPanelModel::deletePatch()
{
    if (isRenameGuarded())
        return;
    const auto patch = selectedPatch;
    if (patch.isEmpty() || ! patchMap.contains (patch))
        return;
    if (patch == factoryPatch)
    {
        tell (text::factoryKept);
        return;
    }
    // Decides whether unsaved changes are asked about and whether the chain is emptied; deleting a
    // patch that is only on display leaves the chain alone.
    const bool isCurrent = patch == tellMeCurrPatch();
    ask ("\"" + patch + "\"", text::deletePatchQuestion, [this, patch, isCurrent] (PresetPrompts::Answer a)
    {
        if (a != PresetPrompts::yes)
            return;
        const auto proceed = [this, patch, isCurrent] (bool goOn)
        {
            if (! goOn)
                return;
            if (! PresetLibrary::deleteRetried (PresetLibrary::patchFolder (getLibraryRoot(), patch)))
            {
                tell (text::deleteFailed + ": " + patch);
                return;
            }
            if (isCurrent)
                applyEffectState (getDefaultEffectState());
            // The map changes first, so that refresh() finds the selected patch missing and
            // empties the selector and the list.
            removePatch (patch);
            refresh (false, {}, {});
            if (tellMeCurrPatch() == patch)
            {
                tellYouCurrPatch ({});
                tellYouCurrPreset ({});
                rememberLoadedState ({}, {}, {});
            }
        };
        if (! isCurrent)
            return proceed (true);
        // The answer may come after the model is gone; life has then expired, and proceed, which
        // uses this, is not run.
        askSaveIfModified ([proceed, life = lifeline()] (bool goOn) { if (! life.expired()) proceed (goOn); });
    });
}

void PresetPanelModel::openInExternal()
{
    const auto& root = getLibraryRoot();
    const auto patch = tellMeCurrPatch();
    const auto preset = tellMeCurrPreset();
    auto folder = root;
    // The patch folder of the current preset when the scan found that patch, else the library.
    if (patch.isNotEmpty() && preset.isNotEmpty() && patchMap.contains (patch))
    {
        // An unsafe name gives an invalid File, which is no directory, so the library folder stays
        // chosen.
        const auto patchDir = PresetLibrary::patchFolder (root, patch);
        if (patchDir.isDirectory())
            folder = patchDir;
    }
    if (folder.isDirectory())
        PresetLibrary::openFolder (folder);
}

void PresetPanelModel::emptyPreset()
{
    if (isBusy())
        return;
    ask ({}, text::emptyQuestion, [this] (PresetPrompts::Answer a)
    {
        // Only the plug-in's state is emptied; the preset file and the current names stay as they
        // are.
        if (a == PresetPrompts::yes)
            applyEffectState (getDefaultEffectState());
    });
}

void PresetPanelModel::presetActivated (int row)
{
    // The row is checked because the list may have changed since it was drawn. Choosing the marked
    // row does nothing; it does not reload the file.
    if (isBusy() || ! juce::isPositiveAndBelow (row, list.names.size()) || row == list.activeRow)
        return;
    loadPreset (selectedPatch, list.names[row], true, nullptr);
}

//==============================================================================
// Renaming.

void PresetPanelModel::renamePreset (int row, const juce::String& newName)
{
    if (isBusy() || ! juce::isPositiveAndBelow (row, list.names.size()))
        return;
    const auto patch = list.patchName;
    const auto oldName = list.names[row];
    if (newName == oldName || newName.trim().isEmpty())
        return;
    // Also a name equal but for letter case to another preset, listed or on disk: the scan
    // would show only one of the two.
    if (presetNameTaken (patch, newName, oldName))
    {
        tell (text::nameTaken);
        return;
    }
    const auto from = presetFile (patch, oldName);
    const auto to = presetFile (patch, newName);
    if (! patchMap.contains (patch) || from == juce::File() || to == juce::File())
    {
        tell (text::renameFailed);
        return;
    }
    // The file moves first, and both failures return before patchMap is touched, so the map keeps
    // the old name as the disk does.
    switch (PresetLibrary::moveRetried (from, to))
    {
        case PresetLibrary::MoveResult::targetExists: tell (text::nameTaken); return;
        case PresetLibrary::MoveResult::failed: tell (text::renameFailed); return;
        case PresetLibrary::MoveResult::moved: break;
    }
    auto& names = patchMap.getReference (patch);
    if (const int i = names.indexOf (oldName); i >= 0)
        names.set (i, newName);
    presetRenamed (patch, oldName, newName);
}

void PresetPanelModel::renamePatch (const juce::String& newName)
{
    if (isBusy())
        return;
    const auto oldName = selector.label;
    if (newName == oldName || newName.trim().isEmpty())
        return;
    if (patchMap.contains (newName))
    {
        tell (text::nameTaken);
        return;
    }
    const auto& root = getLibraryRoot();
    const auto from = PresetLibrary::patchFolder (root, oldName);
    const auto to = PresetLibrary::patchFolder (root, newName);
    if (from == juce::File() || to == juce::File() || ! patchMap.contains (oldName) || ! from.isDirectory())
    {
        tell (text::renameFailed);
        return;
    }
    // A folder the scan left out can still hold the new name; moveRetried() then reports
    // targetExists, which ends here as a plain failure.
    if (PresetLibrary::moveRetried (from, to) != PresetLibrary::MoveResult::moved)
    {
        tell (text::renameFailed);
        return;
    }
    // const auto takes a copy, needed because remove() drops the entry; the same presets then go
    // in under the new name without a new scan.
    const auto presets = presetsOf (oldName);
    patchMap.remove (oldName);
    patchMap.set (newName, presets);
    patchRenamed (oldName, newName);
}
