/*
 * Carries out the rack's preset flows: creating patches and presets, loading, saving, and asking
 * about unsaved work before the rack is replaced. The flows share patchMap, which lists the preset
 * names of each patch, and the state remembered from the last load or save. When a preset is
 * written, the file comes first, and the map and the current names follow only if that succeeded.
 * A question may be answered long after the call returned, so the rest of a flow runs in callbacks
 * that check lifeline() before touching the manager.
 */
#include "RackEffectPresetManager.h"

#include "FolderListing.h"
#include "PresetLibrary.h"

namespace
{
const juce::String newPresetName ("new preset");
const juce::String newPatchName ("new patch");
const juce::String chainKey ("rack_effects_chain_ids");

/** Texts of the flows' boxes. */
namespace text
{
const juce::String unsaved ("You have unsaved preset. Do you want to save it first?");
const juce::String saveFailedTitle ("Warning!");
const juce::String saveFailed ("Save failed. You'll lose unsaved changes if loading new preset, load it anyway?");
const juce::String cannotLoad ("Preset can not be loaded!");
const juce::String cannotSave ("Preset can not be saved.");
} // namespace text

juce::String numbered (const juce::String& name, int n)
{
    return name + " (" + juce::String (n) + ")";
}

bool existsOnDisk (const juce::File& f)
{
    // A symbolic link whose target is missing does not count as existing, yet it still occupies
    // the name.
    return f != juce::File() && (f.exists() || f.isSymbolicLink());
}
} // namespace

RackEffectPresetManager::RackEffectPresetManager (const juce::File& root)
    : libraryRoot (root), prompts (PresetPrompts::getDefault())
{
}

RackEffectPresetManager::~RackEffectPresetManager() = default;

juce::StringArray RackEffectPresetManager::presetsOf (const juce::String& patch) const
{
    // An unknown patch reads as one without presets.
    return patchMap.contains (patch) ? patchMap[patch] : juce::StringArray();
}

void RackEffectPresetManager::ask (const juce::String& title, const juce::String& question,
                                   std::function<void (PresetPrompts::Answer)> onAnswer)
{
    // Raised before the prompt is shown, because prompts may answer inside the call, as the
    // headless ones do.
    ++busyCount;
    auto once = std::make_shared<bool> (false);
    prompts->ask (title, question, [this, life = lifeline(), once, cb = std::move (onAnswer)] (PresetPrompts::Answer a)
    {
        // The lifeline is tested first, as nothing of the manager may be touched once it is gone.
        // The shared flag then drops a second answer, which would lower busyCount twice and run
        // the flow again.
        if (life.expired() || std::exchange (*once, true))
            return;
        // Lowered before the callback, which may ask a further question and raise the count for
        // itself.
        --busyCount;
        cb (a);
    });
}

void RackEffectPresetManager::tell (const juce::String& notice)
{
    prompts->tell ({}, notice);
}

//==============================================================================
juce::File RackEffectPresetManager::presetFile (const juce::String& patch, const juce::String& preset) const
{
    return PresetLibrary::presetFile (libraryRoot, patch, preset);
}

RackEffectPresetManager::TakenPresetNames RackEffectPresetManager::takenPresetNames (const juce::String& patch,
                                                                                    const juce::String& except) const
{
    // Listed names and file names are kept apart because only the latter carry the extension.
    // `except` leaves out the preset being renamed, so turning "lead" into "Lead" does not collide
    // with itself.
    TakenPresetNames taken;
    for (const auto& listed : presetsOf (patch))
        if (listed != except)
            taken.listed.add (listed);
    const auto folder = PresetLibrary::patchFolder (libraryRoot, patch);
    if (folder == juce::File() || ! folder.isDirectory())
        return taken;
    const auto exceptFile = except + PresetLibrary::extension;
    // With an empty `except` no file is left out, not even one named by the bare extension.
    for (const auto& f : FolderListing::children (folder, FolderListing::Kind::all, false))
        if (! (except.isNotEmpty() && f.getFileName() == exceptFile))
            taken.files.add (f.getFileName());
    return taken;
}

bool RackEffectPresetManager::TakenPresetNames::contains (const juce::String& name) const
{
    // Names equal but for ASCII letter case are one preset to the scan (it keeps the older), so
    // such a name is taken: listed, or a file the scan folded away or one made since.
    for (const auto& l : listed)
        if (PresetLibrary::equalsIgnoringAsciiCase (l, name))
            return true;
    const auto fileName = name + PresetLibrary::extension;
    for (const auto& f : files)
        if (PresetLibrary::equalsIgnoringAsciiCase (f, fileName))
            return true;
    return false;
}

bool RackEffectPresetManager::presetNameTaken (const juce::String& patch, const juce::String& name, const juce::String& except) const
{
    return takenPresetNames (patch, except).contains (name);
}

juce::String RackEffectPresetManager::uniquePresetName (const juce::String& patch, const juce::String& preset) const
{
    // The folder is listed once, however many numbered candidates are tried.
    const auto taken = takenPresetNames (patch, {});
    auto candidate = preset;
    // Numbers start at 0 and are added to the requested name, not to the last candidate: "Lead"
    // becomes "Lead (0)", then "Lead (1)".
    for (int n = 0; taken.contains (candidate); ++n)
        candidate = numbered (preset, n);
    return candidate;
}

juce::String RackEffectPresetManager::uniquePatchName (const juce::String& name) const
{
    // The disk is asked as well as the map, so a folder the map does not list is not taken over by
    // a new patch.
    const auto taken = [&] (const juce::String& candidate)
    { return patchMap.contains (candidate) || existsOnDisk (PresetLibrary::patchFolder (libraryRoot, candidate)); };
    auto candidate = name;
    for (int n = 0; taken (candidate); ++n)
        candidate = numbered (name, n);
    return candidate;
}

bool RackEffectPresetManager::writePresetFile (const juce::File& file, const TSVSerializer& state)
{
    if (file == juce::File())
        return false;
    const auto folder = file.getParentDirectory();
    // The first preset written to a new patch creates the patch's folder here; createPatch makes
    // none itself.
    if (! folder.isDirectory() && ! PresetLibrary::createFolderRetried (folder))
        return false;
    // A folder standing where the file goes is no preset: it goes first.
    if (file.isDirectory() && ! PresetLibrary::deleteRetried (file))
        return false;
    return PresetLibrary::writePresetFile (file, state);
}

//==============================================================================
void RackEffectPresetManager::askSaveIfModified (Done done)
{
    // With a current preset the rack is compared with what was last loaded or saved; without one
    // (nothing loaded yet, or the preset it came from is gone) any chain at all is work that no
    // file holds.
    const auto loaded = recallLoadedState();
    const bool hasCurrent = loaded.size() != 0 && tellMeCurrPatch().isNotEmpty() && tellMeCurrPreset().isNotEmpty();
    const auto current = getCurrentEffectState();
    if (hasCurrent ? current.equals (loaded) : chainLength (current) == 0)
    {
        // When nothing would be lost, `done` runs within this call, so a caller cannot rely on it
        // coming later.
        done (true);
        return;
    }
    // The lambda needs no lifeline of its own, since ask() checks one before calling it.
    ask ({}, text::unsaved, [this, done, hasCurrent] (PresetPrompts::Answer a)
    {
        if (a == PresetPrompts::no)
            return done (true);
        if (a != PresetPrompts::yes)
            return done (false);
        // A chain that is no preset yet is saved as a new one, as "save as new" would.
        auto preset = hasCurrent ? tellMeCurrPreset() : newPresetName;
        // No error notice here: a failed save leads to the question below, which already says so.
        if (savePreset (hasCurrent ? tellMeCurrPatch() : patchForNewPresets(), preset, hasCurrent, false))
            return done (true);
        // Only "Yes" gives up the changes; "No" and "Cancel" both stop the flow and leave the rack
        // alone.
        ask (text::saveFailedTitle, text::saveFailed, [done] (PresetPrompts::Answer b) { done (b == PresetPrompts::yes); });
    });
}

TSVSerializer RackEffectPresetManager::recallLoadedState()
{
    TSVSerializer copy;
    copy.copyFrom (loadedState);
    return copy;
}

void RackEffectPresetManager::rememberLoadedState (const TSVSerializer& state, const juce::String&, const juce::String&)
{
    loadedState.copyFrom (state);
}

juce::String RackEffectPresetManager::patchForNewPresets()
{
    return newPatchName;
}

int RackEffectPresetManager::chainLength (const TSVSerializer& state)
{
    // A missing key or a value that is not an array counts as length 0, which askSaveIfModified
    // takes for an empty rack. An "array" of two ids gives 2.
    if (const auto chain = state.getJSON (chainKey))
        if (const auto* ids = chain->getProperty ("array").getArray())
            return ids->size();
    return 0;
}

void RackEffectPresetManager::createPatch (const juce::String& name, bool skipQuestion, bool loadAfter, NameDone done)
{
    // The patch comes into being through its first preset, so its name is settled before
    // createPreset writes the file. If that fails, patchCreated is not called and `done` gets
    // false with the unique name.
    const auto unique = uniquePatchName (name);
    createPreset (unique, newPresetName, false, skipQuestion, loadAfter,
                  [this, unique, done, life = lifeline()] (bool ok, const juce::String&)
    {
        if (life.expired())
            return;
        if (ok)
            patchCreated (unique);
        if (done)
            done (ok, unique);
    });
}

void RackEffectPresetManager::createPreset (const juce::String& patch, const juce::String& preset, bool notify,
                                            bool skipQuestion, bool loadAfter, NameDone done)
{
    // Nothing in the rack is replaced unless the new preset is loaded: only then is there
    // anything to ask about.
    if (skipQuestion || ! loadAfter)
        return createPresetAfterQuestion (patch, preset, notify, skipQuestion, loadAfter, std::move (done));
    // Everything is captured by value, because the reference parameters may be gone when the
    // answer arrives.
    askSaveIfModified ([=, this, life = lifeline()] (bool goOn)
    {
        if (life.expired())
            return;
        if (! goOn)
        {
            if (done)
                done (false, preset);
            return;
        }
        createPresetAfterQuestion (patch, preset, notify, skipQuestion, loadAfter, done);
    });
}

void RackEffectPresetManager::createPresetAfterQuestion (const juce::String& patch, const juce::String& requested, bool notify,
                                                         bool skipQuestion, bool loadAfter, NameDone done)
{
    // Chosen after the question, because answering "Yes" may itself have saved a chain as "new
    // preset" in this patch; a requested "new preset" then becomes "new preset (0)".
    const auto preset = uniquePresetName (patch, requested);
    const auto file = presetFile (patch, preset);
    bool ok = false;
    try
    {
        // skipQuestion also decides the content: true writes what the rack holds now, false the
        // default state. An exception while getting or writing the state counts as a failed write.
        ok = file != juce::File() && writePresetFile (file, skipQuestion ? getCurrentEffectState() : getDefaultEffectState());
    }
    catch (...) { ok = false; }
    if (! ok)
    {
        tell ({});
        if (done)
            done (false, preset);
        return;
    }
    if (! patchMap.contains (patch))
        patchMap.set (patch, {});
    patchMap.getReference (patch).add (preset);
    // Comes after the name is in the map, so that a refresh reading the map finds the new preset.
    refresh (false, {}, {});
    if (notify)
        showPatchPresets (patch, preset);
    if (! loadAfter)
    {
        if (done)
            done (true, preset);
        return;
    }
    // The load's own result is dropped: the file exists either way, so creation is reported as
    // done. Any question was dealt with earlier, hence no asking here.
    loadPreset (patch, preset, false, [done, preset] (bool) { if (done) done (true, preset); });
}

void RackEffectPresetManager::loadPreset (const juce::String& patch, const juce::String& preset, bool askFirst, Done done)
{
    TSVSerializer state;
    const auto file = presetFile (patch, preset);
    bool readable = false;
    try
    {
        // Read and checked before any question, so a file that cannot be loaded neither asks about
        // unsaved work nor changes the rack.
        readable = PresetLibrary::readPresetFile (file, state) == PresetLibrary::ReadResult::ok && checkEffectState (state);
    }
    catch (...) { readable = false; }
    if (! readable)
    {
        tell (text::cannotLoad);
        if (done)
            done (false);
        return;
    }
    // Holds copies of the names and the state that was read, so it can run after this call has
    // returned.
    const auto finish = [this, patch, preset, state, done] (bool goOn)
    {
        if (! goOn)
        {
            if (done)
                done (false);
            return;
        }
        applyEffectState (state);
        // What the rack holds once the file is loaded: a file whose values the plug-in keeps in
        // another form (a choice between two steps, a cabinet slot set from its name, keys of an
        // older version) counts as unchanged until something is changed.
        rememberLoadedState (getCurrentEffectState(), patch, preset);
        presetLoaded (patch, preset);
        tellYouCurrPatch (patch);
        tellYouCurrPreset (preset);
        if (done)
            done (true);
    };
    if (! askFirst)
        return finish (true);
    // If the manager is gone by the time of the answer, nothing more happens and `done` is not
    // called.
    askSaveIfModified ([finish, life = lifeline()] (bool goOn) { if (! life.expired()) finish (goOn); });
}

// `preset` is also an output: it returns the name actually used. Saving "Lead" without overwrite
// while it is taken writes "Lead (0)", and the caller sees that name.
bool RackEffectPresetManager::savePreset (const juce::String& patch, juce::String& preset, bool overwrite, bool showError)
{
    // Only a file the map knows is replaced; any other name is made unique, so nothing the user
    // keeps in the library is ever written over.
    if (! overwrite || ! presetsOf (patch).contains (preset))
        preset = uniquePresetName (patch, preset);
    const auto file = presetFile (patch, preset);
    bool ok = false;
    TSVSerializer state;
    try
    {
        if (file != juce::File())
        {
            state = getCurrentEffectState();
            ok = writePresetFile (file, state);
        }
    }
    catch (...) { ok = false; }
    if (! ok)
    {
        if (showError)
            tell (text::cannotSave);
        return false;
    }
    // The very state that was written is remembered, so an unchanged rack compares equal right
    // after saving.
    rememberLoadedState (state, patch, preset);
    tellYouCurrPatch (patch);
    tellYouCurrPreset (preset);
    if (! patchMap.contains (patch))
        patchMap.set (patch, {});
    // An overwritten preset is listed already; adding it again would show it twice.
    if (! patchMap.getReference (patch).contains (preset))
        patchMap.getReference (patch).add (preset);
    refresh (false, {}, {});
    presetLoaded (patch, preset);
    return true;
}

void RackEffectPresetManager::removePatch (const juce::String& patch)
{
    // Only the entry in the map goes. Nothing on disk is deleted here and no refresh is called.
    patchMap.remove (patch);
}
