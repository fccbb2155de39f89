#pragma once

#include <array>
#include <cstdint>

/** The key set chord detection reads: the distinct pitch keys of a key package, ascending. The
    chord dictionary's KeyArray is this interface. */
class ChordKeyArray
{
public:
    virtual ~ChordKeyArray() = default;

    /** Key of entry `index` (0 .. size() - 1) as a MIDI note. */
    virtual std::int16_t keyAt (int index) const noexcept = 0;

    /** Number of entries (at most 7). */
    virtual std::int32_t size() const noexcept = 0;
};

/** One fretting of a chord: a fret per string number 0 to 7 (strings 1 = highest to 6 are
    played), -1 = the string is not played. Lives in the chord dictionary. */
struct ChordFingering
{
    std::array<std::int16_t, 8> frets {};
};

/** What chord detection finds for a key set: the chord's name (never null; "" for none, pointing
    into the dictionary) and the fingering to play (null when no chord was found). */
struct ChordMatch
{
    const char* name = "";
    const ChordFingering* fingering = nullptr;
};

/** Chord detection as the note engine calls it when it closes a pitch key package. Audio thread:
    must not allocate, lock or throw. The chord dictionary provides the real detector. */
class ChordDetector
{
public:
    virtual ~ChordDetector() = default;

    /** The chord named by `keys` with the fingering nearest `preferredFret` (0..24). */
    virtual ChordMatch detect (const ChordKeyArray& keys, int preferredFret) const noexcept = 0;
};

/** A detector that never finds a chord (engines built without a dictionary, tests). */
class NoChordDetector final : public ChordDetector
{
public:
    ChordMatch detect (const ChordKeyArray&, int) const noexcept override { return {}; }
};
