#pragma once

#include "BarChordDict.h"

/** Chord detection: whether a set of held keys names a chord of the dictionary, and which of the
    chord's three fingerings suits the preferred fret.

    A pure function of the keys, the dictionary and the preferred fret. Safe on the audio thread:
    it allocates nothing, takes no lock and reads the dictionary only. */
struct ChordDetection
{
    /** Up to five notes, ascending; the first is the root of the lookup. */
    struct NoteSet
    {
        std::array<int, 5> notes {};
        int count = 0;
    };

    /** What detection found: the chord's name (pointing into the dictionary) and the chosen
        fingering, or the empty text and null. */
    struct Result
    {
        const char* name = "";
        const BarChordDict::Fingering* fingering = nullptr;

        /** True when a chord was found. */
        bool found() const noexcept { return fingering != nullptr; }
    };

    /** Looks `keys` up in `dict` (null: no chord) and chooses the fingering nearest
        `preferredFret` (0 to 24). */
    static Result detect (const BarChordDict* dict, const BarChordDict::KeyArray& keys, int preferredFret) noexcept;

    /** The notes looked up for a key set: the fixed readings of four three-key patterns, else the
        first five keys folded into the octave above the lowest one. */
    static NoteSet noteSetOf (const BarChordDict::KeyArray& keys) noexcept;

    /** The dictionary key of a note set: the root's pitch class, then each note's interval above
        the root (0 when absent or above 11). */
    static BarChordDict::Key keyOf (const NoteSet& set) noexcept;

    /** The note set with the fifth above its root added before the first note that lies beyond
        it; false when there is nothing to add (one or five notes, the fifth present, or no note
        at or above it). */
    static bool addFifth (NoteSet& set) noexcept;

    /** The index (0 to 2) of the fingering of `record` nearest `preferredFret`, ties broken by the
        bass nearest `lowestKey`; -1 when none qualifies (every fret distance 25 or more, or frets
        below -1 that no hand plays). */
    static int chooseFingering (const BarChordDict::ChordRecord& record, int preferredFret, int lowestKey) noexcept;
};
