#pragma once

#include "PooledHashMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The value kept for one group or one loop of the loop library: the name on disk (a group's
    folder, or a loop's file with ".gvnloop"), the rating and, for loops, the tempo. */
struct LoopProps
{
    juce::String file;        ///< folder or file name, not a path
    std::int8_t stars = 0;    ///< rating, written into names as signed decimal
    float bpm = 120.0f;       ///< tempo in beats per minute (loops only)

    bool operator== (const LoopProps& other) const noexcept
    {
        return file == other.file && stars == other.stars && bpm == other.bpm;
    }
};

/** Name (exact, case-sensitive) to LoopProps; entries come from the framework's pool. */
using LoopPropsMap = PooledHashMap<juce::String, LoopProps, juce::DefaultHashFunctions>;
