// Saving, checking and loading the parameters as a key/value store, the resets, and the named
// methods through which the editor reaches the parameters.

#include "AudioPlugin.h"

#include "TSVSerializer.h"

#include <cmath>
#include <cstring>

namespace
{
// Appended to a parameter's name to form its other keys: "gain" is stored under "gain", "gain_def"
// and "gain_cc". No parameter may therefore be named like another one plus a suffix, or the two
// would share a key.
const juce::String defaultSuffix ("_def");
const juce::String controllerSuffix ("_cc");

// Values are stored as their bit pattern, so they come back exactly, with no rounding through
// decimal text: 0.5f becomes 1056964608 and 1.0f becomes 1065353216.
int32_t bitsOf (float v) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

float floatOf (int32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

// Any 32-bit integer reads back as some float, so the range is checked after the conversion. NaN
// and the infinities fail, while 0, 1 and negative zero pass.
bool isStorableValue (float v) noexcept
{
    return std::isfinite (v) && v >= 0.0f && v <= 1.0f;
}

/** The stored controller of a parameter; MIDI::none + 1 (never storable) when its text is not a
    whole decimal integer of the 32-bit range (so "4294967303" never wraps to controller 7). */
int storedController (const TSVSerializer& store, const juce::String& name)
{
    int slot = 0;
    return store.readInt (name + controllerSuffix, slot) ? slot : MIDI::none + 1;
}

/** A stored value (the bits of a float, as a decimal integer), read strictly: text that is not
    a whole decimal integer of the 32-bit range ("nan", "", "0.5", "0x3f800000", "12abc") makes
    the state damaged, where a lenient reader would load it as 0 or as something else. */
bool storedValue (const TSVSerializer& store, const juce::String& key, float& value)
{
    int bits = 0;
    if (! store.readInt (key, bits))
        return false;
    value = floatOf (bits);
    return true;
}

// Turns a factory controller that is no slot into MIDI::none, which assignController acts on; it
// ignores other values outside the slot range and would leave the old controller in place.
int factorySlot (const ParamRecord& p) noexcept
{
    return MIDI::isSlot (p.factoryController) ? p.factoryController : (int) MIDI::none;
}
} // namespace

//==============================================================================
void AudioPlugin::saveParametersTo (TSVSerializer& store, int section)
{
    for (auto* p : params)
    {
        if (! isSelected (*p, section))
            continue;
        // Mode 1 stores value, default and controller, mode 2 the controller alone, and other
        // modes write nothing here. The loading side must follow the same split.
        if (p->storeMode == 1)
        {
            store.setInt (p->name, bitsOf (p->value.load()));
            store.setInt (p->name + defaultSuffix, bitsOf (p->defaultValue.load()));
            store.setInt (p->name + controllerSuffix, p->controller.load());
        }
        else if (p->storeMode == 2)
        {
            store.setInt (p->name + controllerSuffix, p->controller.load());
        }
    }
    saveExtraState (section, store);
}

// Checks the whole selection without changing a parameter, so that loadParametersFrom can refuse a
// damaged state before it has applied half of it. Missing keys are no damage; a key that is
// present but unreadable or out of range is.
bool AudioPlugin::canLoadParametersFrom (const TSVSerializer& store, int section)
{
    for (auto* p : params)
    {
        if (! isSelected (*p, section))
            continue;

        if (p->storeMode == 1)
        {
            // Value and default count as a pair. With either one missing, the loader falls back to
            // the factory value and reads none of the three keys, so a bad controller text does
            // not matter here.
            if (! (store.contains (p->name) && store.contains (p->name + defaultSuffix)))
                continue;
            float value = 0.0f, defaultValue = 0.0f;
            if (! storedValue (store, p->name, value) || ! storedValue (store, p->name + defaultSuffix, defaultValue)
                || ! isStorableValue (value) || ! isStorableValue (defaultValue))
                return false;
            if (store.contains (p->name + controllerSuffix) && ! MIDI::isStorable (storedController (store, p->name)))
                return false;
        }
        else if (p->storeMode == 2)
        {
            if (store.contains (p->name + controllerSuffix) && ! MIDI::isStorable (storedController (store, p->name)))
                return false;
        }
    }
    return canLoadExtraState (section, store);
}

// Applies a checked state in the order of params. If two parameters store the same slot, the later
// one gets it and the earlier ends without it, since assignController evicts the holder.
bool AudioPlugin::loadParametersFrom (const TSVSerializer& store, int section)
{
    if (! canLoadParametersFrom (store, section))
        return false;

    // Comes after the check, so a refused state never opens a load that endStateLoad would have to
    // close.
    beginStateLoad (section);

    for (auto* p : params)
    {
        if (! isSelected (*p, section))
            continue;

        const auto hasController = store.contains (p->name + controllerSuffix);

        if (p->storeMode == 2)
        {
            // The cascade may hand a free factory slot to another parameter in the middle of the
            // loop. That does no harm to the result: if a later record stores this slot, its own
            // assignment takes it back.
            assignController (hasController ? storedController (store, p->name) : factorySlot (*p), p->index, true);
        }
        else if (p->storeMode == 1)
        {
            if (store.contains (p->name) && store.contains (p->name + defaultSuffix))
            {
                if (! p->keepOnReset)
                {
                    // Both were read and checked by canLoadParametersFrom.
                    float value = p->factoryValue, defaultValue = p->factoryValue;
                    storedValue (store, p->name, value);
                    storedValue (store, p->name + defaultSuffix, defaultValue);
                    setParameterValue (p->index, true, true, value);
                    p->defaultValue.exchange (defaultValue);
                    // A state without the controller key keeps the factory controller.
                    assignController (hasController ? storedController (store, p->name) : factorySlot (*p), p->index, true);
                }
            }
            else
            {
                setParameterValue (p->index, true, true, p->factoryValue);
                p->defaultValue.exchange (p->factoryValue);
                assignController (MIDI::none, p->index, true);
            }
        }
    }

    loadExtraState (section, store);
    endStateLoad (section);
    // Runs once more after the extra state is in, when the stored assignments are settled, so
    // parameters still without a controller can take factory slots that stayed free.
    reclaimControllers();
    return true;
}

//==============================================================================
void AudioPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    TSVSerializer store;
    saveParametersTo (store, -1);
    store.writeToMemoryBlock (destData);
}

void AudioPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // A state that does not parse to its end is refused whole, like one that fails the check.
    TSVSerializer store;
    // The sign is tested before the cast, because -1 as a size_t would be the largest size there
    // is.
    if (sizeInBytes < 0 || ! store.parseText (data, (size_t) sizeInBytes))
        return;
    // The result is dropped because this callback returns nothing; after a refusal the parameters
    // simply stay as they were.
    loadParametersFrom (store, -1);
}

bool AudioPlugin::saveToFile (const juce::File& file, int section)
{
    if (file == juce::File() || file.isDirectory())
        return false;
    // Creates missing parent folders. An existing folder also counts as success, so saving into it
    // again works.
    if (! file.getParentDirectory().createDirectory())
        return false;

    TSVSerializer store;
    saveParametersTo (store, section);
    return store.saveToFile (file);
}

// The file is read completely into a local store first, so a file that cannot be read leaves the
// parameters untouched. False can mean either an unreadable file or a state that was refused.
bool AudioPlugin::loadFromFile (const juce::File& file, int section)
{
    TSVSerializer store;
    if (! store.loadFromFile (file))
        return false;
    return loadParametersFrom (store, section);
}

//==============================================================================
void AudioPlugin::factoryResetParameters (int section)
{
    for (auto* p : params)
    {
        if (p->keepOnReset || (section != -1 && p->section != section))
            continue;
        setParameterValue (p->index, true, true, p->factoryValue);
        p->defaultValue.exchange (p->factoryValue);
    }

    resetControllers (section, true);

    // The plug-in's own state of the same section: a reset of one section leaves the others alone.
    TSVSerializer kept;
    saveResetExtraState (section, kept);
    // Reuses the loading path: the reset state is written to a temporary store and read back like
    // a saved one.
    loadExtraState (section, kept);
}

// Sets each selected value to its current default, which setParameterDefaultFloat and its siblings
// can change. Controllers, defaults and the extra state stay as they are.
void AudioPlugin::resetParametersToDefault (int section)
{
    for (auto* p : params)
    {
        if (p->keepOnReset || (section != -1 && p->section != section))
            continue;
        setParameterValue (p->index, true, false, p->defaultValue.load());
    }
}

//==============================================================================
void AudioPlugin::registerNamedMethods()
{
    using Stack = helper::DynamicMethodParamStack;

    // The functors capture this and are kept in this object's own method table, so they must not
    // be copied to anything that outlives the plug-in.
    const auto bind = [this] (const char* name, DynamicMethod::Functor f)
    {
        getRawFunctor (juce::Identifier (name)) = std::move (f);
    };
    // Captured by value in the functors below, since this local is gone by the time they run. On a
    // bad index those functors leave the result slot unwritten, so a caller should preset it.
    const auto valid = [this] (int index) { return juce::isPositiveAndBelow (index, getNumParams()); };

    bind ("getParameterName", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            s.result<juce::String>() = parameter (i).name;
    });
    bind ("getParameterValue", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            s.result<ParamSnapshot>() = parameter (i).snapshot();
    });
    bind ("getParameterDefaultValue", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        // Builds the snapshot from the default instead of the live value, through the same record,
        // so both have the same form for the editor.
        if (valid (i))
            s.result<ParamSnapshot>() = parameter (i).snapshotOf (parameter (i).defaultValue.load());
    });
    bind ("getParameterFactoryValue", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            s.result<ParamSnapshot>() = parameter (i).snapshotOf (parameter (i).factoryValue);
    });
    bind ("getParameterNum", [this] (Stack& s) { s.result<int>() = getNumParams(); });
    bind ("getParameterNumHostKnown", [this] (Stack& s) { s.result<int>() = getNumHostParameters(); });
    bind ("beginParameterChange", [this] (Stack& s) { notifyGesture (s.arg<int> (0), true); });
    bind ("endParameterChange", [this] (Stack& s) { notifyGesture (s.arg<int> (0), false); });
    bind ("isThisMidiControllerUseable", [this] (Stack& s) { s.result<bool>() = isControllerUseable (s.arg<int> (0)); });
    bind ("getParamIndexByMidiController", [this] (Stack& s) { s.result<int>() = getParamIndexByController (s.arg<int> (0)); });
    bind ("resetAllMidiControllerToFactory", [this] (Stack& s) { resetMidiControllersToFactory (s.arg<int> (0)); });
    // Overwrites a captured slot that nobody has collected yet. The audio side swaps learnWaiting
    // for a slot with a compare-exchange, so one start captures one controller.
    bind ("beginMidiLearnning", [this] (Stack&) { learnState.exchange (learnWaiting); });
    // Also discards a slot that was captured but not yet delivered; the editor then finds the
    // state idle and reports nothing.
    bind ("stopMidiLearnning", [this] (Stack&) { learnState.exchange (learnIdle); });
    bind ("trySetNewMidiController", [this] (Stack& s)
    {
        s.result<int>() = trySetNewMidiController (s.arg<int> (0), s.arg<int> (1));
    });
    bind ("Identifier forceSetNewMidiController", [this] (Stack& s)
    {
        // The stack holds the parameter first and the slot second, the reverse of
        // assignController. Unlike trySetNewMidiController, this evicts the holder without
        // consulting the slot's owner.
        assignController (s.arg<int> (1), s.arg<int> (0), true);
    });
    bind ("getFactoryMidiController", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            s.result<int>() = parameter (i).factoryController;
    });
    bind ("getMidiController", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            s.result<int>() = parameter (i).controller.load();
    });
    bind ("setParameterFloat", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            setParameterValue (i, true, false, s.arg<float> (1));
    });
    bind ("setParameterInt", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        // The argument is a choice index, not a normalised value; it is converted with this
        // parameter's own number of choices.
        if (valid (i))
            setParameterValue (i, true, false, ParamConversion::valueOfChoice (s.arg<int> (1), parameter (i).numChoices()));
    });
    bind ("setParameterBool", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            setParameterValue (i, true, false, s.arg<bool> (1) ? 1.0f : 0.0f);
    });
    bind ("setParameterNorm", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        // Same effect as setParameterFloat: the number is passed on as the parameter's value, with
        // no unit conversion here.
        if (valid (i))
            setParameterValue (i, true, false, s.arg<float> (1));
    });
    bind ("setParameterDefaultFloat", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        // The caller must pass 0 to 1, because the number is stored as given and
        // canLoadParametersFrom refuses a saved default outside that range. No change counter
        // moves here, so editors get no paramValueChanged call for it.
        if (valid (i))
            parameter (i).defaultValue.exchange (s.arg<float> (1));
    });
    bind ("setParameterDefaultInt", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            parameter (i).defaultValue.exchange (ParamConversion::valueOfChoice (s.arg<int> (1), parameter (i).numChoices()));
    });
    bind ("setParameterDefaultBool", [this, valid] (Stack& s)
    {
        const auto i = s.arg<int> (0);
        if (valid (i))
            parameter (i).defaultValue.exchange (s.arg<bool> (1) ? 1.0f : 0.0f);
    });
    bind ("resetAllParamsToDefault", [this] (Stack& s) { resetParametersToDefault (s.arg<int> (0)); });
    bind ("factoryResetAllParam", [this] (Stack& s) { factoryResetParameters (s.arg<int> (0)); });
    bind ("saveToFile", [this] (Stack& s) { s.result<bool>() = saveToFile (s.arg<juce::File> (0), s.arg<int> (1)); });
    bind ("loadFromFile", [this] (Stack& s) { s.result<bool>() = loadFromFile (s.arg<juce::File> (0), s.arg<int> (1)); });
}
