#pragma once

#include "BarChordDict.h"
#include "ChordDetection.h"

#include "SharedSingleton.h"

/** The note engine's chord detector over the process's shared chord dictionary.

    Holding one keeps the dictionary alive: the first one in the process builds it (loading
    "chords_mapping", see BarChordDict), the last one deletes it. Construct and destroy it off the
    audio thread; detect() is safe on the audio thread (no allocation, no lock). */
class BarChordDetector final : public ChordDetector, private SharedSingleton<BarChordDict>::User
{
public:
    ChordMatch detect (const ChordKeyArray& keys, int preferredFret) const noexcept override
    {
        const auto found = ChordDetection::detect (SharedSingleton<BarChordDict>::getInstance(), keys, preferredFret);
        return { found.name, found.fingering };
    }

    /** The shared dictionary (valid while this detector exists). */
    const BarChordDict& dictionary() const noexcept { return *SharedSingleton<BarChordDict>::getInstance(); }
};
