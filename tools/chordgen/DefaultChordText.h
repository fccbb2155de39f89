#pragma once

#include <string>

/** The built-in chord mapping texts, in the chord mapping file format with CR LF line ends: the
    97 chords of the chord table on each of the 12 bass notes, bass C first. */
namespace chordgen
{
/** "/all_fingering_all_chords.txt": each chord with three fingerings found on the neck. */
std::string allChordsText();

/** "/fingering_power_chords.txt": the same chords, each fingered as root-fifth-octave shapes of
    its bass. */
std::string powerChordsText();
} // namespace chordgen
