#pragma once

#include <array>
#include <string>
#include <vector>

/** The search that fingers the default chord mapping's chords on the neck.

    Rules for every fingering it gives: each played note belongs to the chord's pitch-class set;
    the lowest played string carries the bass, and no other note lies below it; frets are -1 (not
    played) or 0 to 19; the played frets (open strings included) span at most 4 frets. Preferred
    within those rules, in this order: every note of the chord sounding, then the fifth, then at
    least four strings (five for five-note chords); one contiguous run of strings; no more than
    four fingers, a barre counting as one. */
namespace chordgen
{
/** Frets by string number 0 to 6 (entry 0 unused), -1 for a string not played. */
using Frets = std::array<int, 7>;

/** The three fingerings of one chord: low position, middle (preferably a barre), high. */
using Positions = std::array<Frets, 3>;

/** Fingers the chord whose bass is pitch class `bass` and whose notes have the pitch classes of
    `pitchClasses` (bit i set for pitch class i; the bass included). */
Positions fingerChord (int bass, unsigned pitchClasses);

/** Root-fifth-octave shapes of the bass note, rooted on strings 6, 5 and 4, ordered by fret. */
Positions powerChord (int bass);

/** The six frets of a fingering in file order (strings 6 down to 1): "-1,3,2,0,1,0". */
std::string fretsText (const Frets& frets);
} // namespace chordgen
