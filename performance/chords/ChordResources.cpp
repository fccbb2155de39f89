/*
 * Hands out pointer-and-size views of two generated texts, copying nothing; lookup by name
 * forwards to the matching accessor.
 */
#include "ChordResources.h"

#include <cstring>

// Written by tools/chordgen during the build (see performance/chords.cmake).
namespace chordfiles
{
// The array bound is unknown here, so sizeof cannot give the length.
extern const char allFingeringAllChords[];
extern const std::size_t allFingeringAllChordsSize;
extern const char fingeringPowerChords[];
extern const std::size_t fingeringPowerChordsSize;
} // namespace chordfiles

ChordResource ChordResources::defaultMapping() noexcept
{
    return { chordfiles::allFingeringAllChords, chordfiles::allFingeringAllChordsSize };
}

ChordResource ChordResources::powerChords() noexcept
{
    return { chordfiles::fingeringPowerChords, chordfiles::fingeringPowerChordsSize };
}

ChordResource ChordResources::named (const char* name) noexcept
{
    // strcmp requires non-null strings, so this test must come first.
    if (name == nullptr)
        return {};
    // Exact match, leading slash and case included.
    if (std::strcmp (name, allChordsName) == 0)
        return defaultMapping();
    if (std::strcmp (name, powerChordsName) == 0)
        return powerChords();
    return {};
}
