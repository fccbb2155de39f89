// The plug-in state's own keys (the effect chain, the chained effects' extra state, the names of
// the current effect-chain preset), the effect-chain preset files and the default preset.

#include "VorlakPlugin.h"

#include "AppDataFiles.h"
#include "BoundedFileRead.h"
#include "SafeFileName.h"
#include "TSVSerializer.h"
#include "UserDataFolder.h"

#include <algorithm>

namespace
{
const juce::String chainKey ("rack_effects_chain_ids");
const juce::String patchKey ("currPatch");
const juce::String presetKey ("currPreset");

bool coversRack (int section) noexcept { return section == 2 || section == -1; }

/** What a whole-state load on this thread tells its own later steps (a state load runs on one
    thread from its check to its end; hosts and tests may load on several at once): the names
    its last check read, and whether it is trying the named preset. */
struct StateLoadOnThisThread
{
    const VorlakPlugin* checkedBy = nullptr;    ///< the plug-in whose check read the names
    juce::String patch, preset;
    const VorlakPlugin* tryingIn = nullptr;     ///< the plug-in trying the named preset
};
thread_local StateLoadOnThisThread stateLoad;

bool tryingPresetIn (const VorlakPlugin* plugin) noexcept
{
    return stateLoad.tryingIn == plugin;
}

/** The chain positions of a state: false when the JSON does not parse to an object or an element
    is not an integer. An object without an "array" array is an empty chain. */
bool chainPositionsOf (const TSVSerializer& store, std::vector<int>& out)
{
    out.clear();
    const auto object = store.getJSON (chainKey);
    if (object == nullptr)
        return false;
    const auto& value = object->getProperty ("array");
    const auto* array = value.getArray();
    if (array == nullptr)
        return true;
    for (const auto& element : *array)
    {
        if (! (element.isInt() || element.isInt64()))
            return false;
        const auto v = (juce::int64) element;
        if (v < 0 || v > std::numeric_limits<int>::max())
            return false;
        out.push_back ((int) v);
    }
    return true;
}

/** A preset name as the state keeps it: display text without control characters (a line end
    or tab would break the state's text), at most maxPresetNameLength characters. */
juce::String cappedName (const juce::String& name)
{
    juce::String clean;
    for (auto c : name)
    {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            continue;
        clean += c;
        if (clean.length() >= VorlakPlugin::maxPresetNameLength)
            break;
    }
    return clean;
}
} // namespace

//==============================================================================
void VorlakPlugin::beginStateLoad (int section)
{
    // The trial load of the named preset (followLoadedPresetState) runs inside this one: the
    // rack stays silent until the whole state is in.
    if (tryingPresetIn (this))
        return;
    if (coversRack (section))
        rack->setStateLoading (true);
    if (section == -1)
        followLoadedPresetState();
}

void VorlakPlugin::endStateLoad (int section)
{
    if (tryingPresetIn (this))
        return;
    if (coversRack (section))
        rack->setStateLoading (false);
}

void VorlakPlugin::saveExtraState (int section, TSVSerializer& store)
{
    if (! coversRack (section))
        return;

    const auto chain = rack->readChain();
    juce::Array<juce::var> positions;
    for (int i = 0; i < chain.count; ++i)
        positions.add (chain.entries[(size_t) i]->getIndexInSystem());
    auto* object = new juce::DynamicObject();
    object->setProperty ("array", positions);
    store.setJSON (chainKey, object);

    {
        const EffectRack::RackEffectSystem::ScopedLock lock (*rack);
        for (int i = 0; i < chain.count; ++i)
            chain.entries[(size_t) i]->saveExtraState (store);
    }

    if (section == -1)
    {
        store.setString (patchKey, getCurrentPatchName());
        store.setString (presetKey, getCurrentPresetName());
    }
}

void VorlakPlugin::saveResetExtraState (int section, TSVSerializer& store)
{
    if (! coversRack (section))
        return;
    auto* object = new juce::DynamicObject();
    object->setProperty ("array", juce::Array<juce::var>());
    store.setJSON (chainKey, object);
    if (section == -1)
    {
        store.setString (patchKey, {});
        store.setString (presetKey, {});
    }
}

bool VorlakPlugin::canLoadExtraState (int section, const TSVSerializer& store)
{
    if (! coversRack (section))
        return true;
    if (section == -1 && ! (store.contains (patchKey) && store.contains (presetKey)))
        return false;
    if (section == -1)
    {
        // The last check of a load, right before beginStateLoad: the names it will keep.
        stateLoad.checkedBy = this;
        stateLoad.patch = cappedName (store.getString (patchKey));
        stateLoad.preset = cappedName (store.getString (presetKey));
    }
    if (! store.contains (chainKey))
        return false;

    std::vector<int> positions;
    if (! chainPositionsOf (store, positions) || (int) positions.size() > EffectRack::RackEffectSystem::maxChainLength)
        return false;

    std::vector<bool> used ((size_t) rack->getNumRegistered(), false);
    for (int p : positions)
    {
        if (p >= rack->getNumRegistered() || used[(size_t) p])
            return false;
        used[(size_t) p] = true;
    }

    const EffectRack::RackEffectSystem::ScopedLock lock (*rack);
    for (int p : positions)
        if (! rack->getRegistered (p)->acceptsExtraState (store))
            return false;
    return true;
}

void VorlakPlugin::loadExtraState (int section, const TSVSerializer& store)
{
    if (! coversRack (section))
        return;

    std::vector<int> positions;
    if (! chainPositionsOf (store, positions))
        positions.clear();

    // Rebuilding the chain re-announces each joining effect's switch as 0 or 1. The state may
    // hold any value a host wrote (0.8 reads as on): put back what was loaded, so that a state
    // loads to exactly what was saved.
    std::vector<std::pair<int, float>> switches;
    for (int p : positions)
        if (auto* effect = rack->getRegistered (p); effect != nullptr && effect->hasOnOffSwitch())
            switches.emplace_back (effect->getParamIndex (0), parameter (effect->getParamIndex (0)).value.load());
    rack->replaceChain (positions);
    for (const auto& [index, value] : switches)
        if (parameter (index).value.load() != value)
            setParameterValue (index, true, true, value);

    // The extra state goes to the effects of the chain as it now stands.
    {
        const auto chain = rack->readChain();
        const EffectRack::RackEffectSystem::ScopedLock lock (*rack);
        for (int i = 0; i < chain.count; ++i)
            chain.entries[(size_t) i]->loadExtraState (store);
    }

    if (section == -1)
    {
        setPresetName (true, store.getString (patchKey));
        setPresetName (false, store.getString (presetKey));
        // A state without a current preset (also the factory reset's) has nothing to compare with.
        if (getCurrentPatchName().isEmpty() || getCurrentPresetName().isEmpty())
            setLoadedPresetState ({}, {}, {});
    }
}

//==============================================================================
TSVSerializer VorlakPlugin::getLoadedPresetState() const
{
    TSVSerializer copy;
    const std::lock_guard<std::mutex> lock (nameLock);
    copy.copyFrom (loadedPresetState);
    return copy;
}

void VorlakPlugin::setLoadedPresetState (const TSVSerializer& state, const juce::String& patch, const juce::String& preset)
{
    const std::lock_guard<std::mutex> lock (nameLock);
    loadedPresetState.copyFrom (state);
    loadedPresetPatch = state.size() != 0 ? patch : juce::String();
    loadedPresetName = state.size() != 0 ? preset : juce::String();
}

void VorlakPlugin::followLoadedPresetState()
{
    // The names of the state being loaded, as loadExtraState will keep them (canLoadExtraState,
    // the last check of the load, read them).
    const bool checked = stateLoad.checkedBy == this;
    const auto patch = checked ? stateLoad.patch : juce::String();
    const auto preset = checked ? stateLoad.preset : juce::String();
    stateLoad = {};
    if (patch.isEmpty() || preset.isEmpty())
        return setLoadedPresetState ({}, {}, {});
    {
        // The same preset as before (a loop preview giving the rack back, a host reloading this
        // instance's own state): what it was loaded as still holds.
        const std::lock_guard<std::mutex> lock (nameLock);
        if (loadedPresetState.size() != 0 && loadedPresetPatch == patch && loadedPresetName == preset)
            return;
    }
    TSVSerializer asLoaded;
    if (! presetStateAsLoaded (patch, preset, asLoaded))
        asLoaded.clear();
    setLoadedPresetState (asLoaded, patch, preset);
}

bool VorlakPlugin::presetStateAsLoaded (const juce::String& patch, const juce::String& preset, TSVSerializer& out)
{
    // The file of the preset, read as the preset column reads it: one plain name each inside the
    // library, a regular file of at most 16 MB that parses and that the rack accepts.
    const auto folder = SafeFileName::childOf (effectPresetFolder(), patch);
    const auto file = folder != juce::File() ? SafeFileName::childOf (folder, preset + ".gvnFX") : juce::File();
    if (file == juce::File())
        return false;
    const auto read = BoundedFileRead::read (file, TSVSerializer::maxFileBytes);
    TSVSerializer presetState;
    if (! read.ok() || ! presetState.parseText (read.bytes.data(), read.bytes.size())
        || ! canLoadParametersFrom (presetState, 2))
        return false;

    // What the rack holds once the preset is loaded (a choice between two steps, a cabinet slot
    // set again from its name and keys missing from an older file all take the rack's own form):
    // the preset is loaded into the rack and its section saved. The whole state loads over it
    // right after, inside the same silent load. The MIDI controllers go back as they were first:
    // the preset's may have taken slots from parameters that the state does not set.
    std::vector<int> controllers ((size_t) getNumParams());
    for (int i = 0; i < getNumParams(); ++i)
        controllers[(size_t) i] = parameter (i).controller.load();
    stateLoad.tryingIn = this;
    const bool loaded = loadParametersFrom (presetState, 2);
    if (loaded)
        saveParametersTo (out, 2);
    stateLoad.tryingIn = nullptr;
    for (int i = 0; i < getNumParams(); ++i)
        if (parameter (i).controller.load() != controllers[(size_t) i])
            assignController (controllers[(size_t) i], i, false);
    return loaded;
}

//==============================================================================
juce::String VorlakPlugin::getCurrentPatchName() const
{
    const std::lock_guard<std::mutex> lock (nameLock);
    return currentPatch;
}

juce::String VorlakPlugin::getCurrentPresetName() const
{
    const std::lock_guard<std::mutex> lock (nameLock);
    return currentPreset;
}

void VorlakPlugin::setPresetName (bool patch, const juce::String& name)
{
    const auto capped = cappedName (name);
    const std::lock_guard<std::mutex> lock (nameLock);
    (patch ? currentPatch : currentPreset) = capped;
}

void VorlakPlugin::bumpRackCounter() noexcept
{
    if (auto* counter = sectionCounter (2))
        counter->fetch_add (1);
}

bool VorlakPlugin::saveEffectChainPreset (const juce::File& file)
{
    const bool ok = file != juce::File() && saveToFile (file, 2);
    bumpRackCounter();
    return ok;
}

bool VorlakPlugin::openEffectChainPreset (const juce::File& file)
{
    TSVSerializer store;
    const bool ok = file.existsAsFile() && store.loadFromFile (file) && loadParametersFrom (store, 2);
    bumpRackCounter();
    return ok;
}

bool VorlakPlugin::saveDefaultPreset (bool showFailure)
{
    for (int i = 0; i < getNumParams(); ++i)
        parameter (i).defaultValue.exchange (parameter (i).value.load());
    const auto file = UserDataFolder::root().getChildFile ("presets").getChildFile ("default.gvn");
    // The save is atomic: a failure keeps the previous file as it was.
    const bool ok = saveToFile (file, -1);
    if (! ok && showFailure)
        AppDataWriteFailure::show();
    return ok;
}
