#pragma once

#include <cstddef>

/** The chord-fingering texts built into the program: generated at build time by tools/chordgen
    from the chord table, in the chord mapping file format with CR LF line ends. */
struct ChordResource
{
    const char* data = nullptr;   ///< null when there is no such resource
    std::size_t size = 0;

    /** True when the resource has bytes. */
    bool isEmpty() const noexcept { return data == nullptr || size == 0; }
};

/** Names and lookup of the built-in chord-fingering texts. */
struct ChordResources
{
    static constexpr const char* allChordsName = "/all_fingering_all_chords.txt";   ///< the default chord mapping
    static constexpr const char* powerChordsName = "/fingering_power_chords.txt";   ///< the same chords as power-chord shapes

    /** "/all_fingering_all_chords.txt". */
    static ChordResource defaultMapping() noexcept;

    /** "/fingering_power_chords.txt". */
    static ChordResource powerChords() noexcept;

    /** The resource of that path name, or an empty one. */
    static ChordResource named (const char* name) noexcept;
};
