#pragma once

#include <cstdint>

/** MIDI controller slots of the parameter controller map. */
namespace MIDI
{
/** A controller slot: 0 to 127 control change numbers, 128 aftertouch, 129 pitch bend, 131 none. */
enum CC : int32_t
{
    aftertouch = 128,
    pitchBend = 129,
    none = 131
};

/** The number of slots that have a table entry (0 to 129). */
constexpr int32_t numSlots = 130;

/** True for the slots 0 to 129 (the ones with a table entry). */
constexpr bool isSlot (int32_t slot) noexcept { return slot >= 0 && slot < numSlots; }

/** True for a slot or for "none": the values a saved state may hold. */
constexpr bool isStorable (int32_t slot) noexcept { return isSlot (slot) || slot == none; }
} // namespace MIDI

/** The frequencies of the MIDI notes 0 to 127 (440 Hz at note 69): a constant table held as a
    process singleton (priority 100), read without locks from any thread. */
class MIDIImp
{
public:
    MIDIImp() noexcept;

    /** The frequency of a note 0 to 127 in Hz; notes outside are clamped to that range. */
    static float noteToFrequency (int note) noexcept;

    /** The table itself. */
    const float* table() const noexcept { return frequencies; }

private:
    float frequencies[128];
};
