// The MIDI controller map: slot -> parameter in controllerMap, parameter -> slot in each record,
// kept in step by assignController (controllerMap[s] = p exactly when p's controller is s).

#include "AudioPlugin.h"

// Moves a parameter to a slot, or to none, in the map and the records together. Example: parameter
// 3 holds slot 7 and parameter 5, on slot 10, asks for 7. Record 3 drops to none,
// controllerMap[10] becomes -1, controllerMap[7] becomes 5 and record 5 gets 7. An index or slot
// out of range changes nothing.
void AudioPlugin::assignController (int slot, int paramIndex, bool cascade)
{
    if (! juce::isPositiveAndBelow (paramIndex, getNumParams()))
        return;
    if (slot != MIDI::none && ! MIDI::isSlot (slot))
        return;

    auto& p = parameter (paramIndex);

    if (slot != MIDI::none)
    {
        const auto holder = controllerMap[(size_t) slot].load();
        if (holder == paramIndex)
        {
            if (cascade)
                reclaimControllers();
            return;
        }
        if (holder != -1 && juce::isPositiveAndBelow (holder, getNumParams()))
        {
            auto& h = parameter (holder);
            int32_t expected = slot;
            // Cleared only if the record still names this slot, so a controller it was given
            // meanwhile is not wiped.
            h.controller.compare_exchange_strong (expected, MIDI::none);
            h.mapChangeCount.fetch_add (1);
        }
    }

    const auto old = p.controller.load();
    if (MIDI::isSlot (old))
        controllerMap[(size_t) old].exchange (-1);
    if (slot != MIDI::none)
        controllerMap[(size_t) slot].exchange (paramIndex);

    p.controller.exchange (slot);
    p.mapChangeCount.fetch_add (1);

    if (cascade)
        reclaimControllers();

    // Bumped after the change counters, so an editor that acquires the new epoch also sees the
    // counters that moved.
    editorEpochs.midiMaps.fetch_add (1, std::memory_order_release);
}

// Gives free factory slots back to parameters that want them and hold no controller. If two want
// the same slot, the earlier in params gets it. The nested call passes cascade false, which keeps
// this from recursing.
void AudioPlugin::reclaimControllers()
{
    for (auto* q : params)
    {
        if (! q->reclaimController || q->controller.load() != MIDI::none)
            continue;
        const auto fc = q->factoryController;
        if (! MIDI::isSlot (fc) || controllerMap[(size_t) fc].load() != -1)
            continue;
        assignController (fc, q->index, false);
    }
}

void AudioPlugin::resetMidiControllersToFactory (int section)
{
    resetControllers (section, false);
}

// Section -1 resets all sections; a value below -1 goes straight to the final reclaim. If two
// reset parameters share a factory slot, the later one ends up with it, because assignController
// evicts the earlier.
void AudioPlugin::resetControllers (int section, bool leaveKeepOnReset)
{
    const auto skipped = [leaveKeepOnReset] (const ParamRecord& p) { return leaveKeepOnReset && p.keepOnReset; };

    if (section == -1)
    {
        // Every record lets go of its slot together with the map, so that a parameter reset
        // later in the loop cannot free a slot that an earlier one has just taken back. A
        // parameter left alone keeps its slot in the map.
        for (auto& slot : controllerMap)
        {
            const auto holder = slot.load();
            if (! (juce::isPositiveAndBelow (holder, getNumParams()) && skipped (parameter (holder))))
                slot.exchange (-1);
        }
        for (auto* p : params)
            if (! skipped (*p))
                p->controller.exchange (MIDI::none);
    }

    if (section >= -1)
    {
        for (auto* p : params)
        {
            if ((section != -1 && p->section != section) || skipped (*p))
                continue;
            // Let go first: if the factory slot belongs to a parameter left alone, the loop moves
            // on, and this one must not keep its old controller.
            assignController (MIDI::none, p->index, true);

            // A factory slot held by a parameter that the reset leaves alone stays with it.
            const auto factory = MIDI::isSlot (p->factoryController) ? p->factoryController : (int) MIDI::none;
            if (factory != MIDI::none)
            {
                const auto holder = controllerMap[(size_t) factory].load();
                if (holder != p->index && juce::isPositiveAndBelow (holder, getNumParams()) && skipped (parameter (holder)))
                    continue;
            }
            assignController (factory, p->index, true);
        }
    }

    reclaimControllers();
}

int AudioPlugin::getParamIndexByController (int slot) const noexcept
{
    return MIDI::isSlot (slot) ? controllerMap[(size_t) slot].load() : -1;
}

void AudioPlugin::setControllerOwner (int slot, int paramIndex) noexcept
{
    if (MIDI::isSlot (slot))
        controllerOwner[(size_t) slot] = paramIndex;
}

int AudioPlugin::getControllerOwner (int slot) const noexcept
{
    return MIDI::isSlot (slot) ? controllerOwner[(size_t) slot] : -1;
}

bool AudioPlugin::isControllerUseable (int slot) const noexcept
{
    if (! MIDI::isSlot (slot))
        return false;
    const auto holder = controllerMap[(size_t) slot].load();
    return holder == -1 || holder == controllerOwner[(size_t) slot];
}

// Returns paramIndex on success, the present holder when the slot is refused, and -1 for a bad
// index or slot. If parameter 5 asks for slot 7 held by 3, it gets the slot when 3 is the
// registered owner; otherwise nothing changes and 3 is returned.
int AudioPlugin::trySetNewMidiController (int paramIndex, int slot)
{
    if (! juce::isPositiveAndBelow (paramIndex, getNumParams()))
        return -1;
    auto& p = parameter (paramIndex);

    if (slot != MIDI::none && p.controller.load() == slot)
        return paramIndex;

    if (slot == MIDI::none)
    {
        assignController (MIDI::none, paramIndex, true);
        return paramIndex;
    }

    if (! MIDI::isSlot (slot))
        return -1;

    // Loaded once, so the holder returned on refusal is the one that was tested.
    const auto holder = controllerMap[(size_t) slot].load();
    if (holder == -1 || holder == controllerOwner[(size_t) slot])
    {
        assignController (slot, paramIndex, true);
        return paramIndex;
    }
    return holder;
}
