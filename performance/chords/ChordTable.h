#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/** The chord vocabulary of the default chord mapping: 97 note sets above a bass of C, each with
    its name, repeated for all twelve bass notes.

    This one table drives the default-file generator (tools/chordgen) and the tests that check the
    generated files and chord detection against it. */
namespace chordtable
{
/** One chord above a bass of C. */
struct Chord
{
    int rootOffset;                   ///< the named root, semitones above the bass (0 = the bass itself)
    std::string_view quality;         ///< the text after "root_"
    bool slashBass;                   ///< the name ends in "/" and the bass note
    int numDistances;                 ///< 2 to 4
    std::array<int, 4> distances;     ///< semitones above the bass, ascending
};

inline constexpr int numChords = 97;
inline constexpr int numBassNotes = 12;

/** Note names by pitch class, sharps with a leading "#". */
inline constexpr std::array<std::string_view, 12> noteNames { "C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B" };

// clang-format off
inline constexpr std::array<Chord, numChords> chords { {
    {  0, "sus2", false, 2, { 2, 7 } },
    {  0, "m", false, 2, { 3, 7 } },
    {  0, "maj", false, 2, { 4, 7 } },
    {  0, "sus4", false, 2, { 5, 7 } },
    {  8, "maj", true, 2, { 3, 8 } },
    {  0, "aug", false, 2, { 4, 8 } },
    {  5, "m", true, 2, { 5, 8 } },
    {  9, "m", true, 2, { 4, 9 } },
    {  5, "maj", true, 2, { 5, 9 } },
    {  5, "sus4", true, 2, { 5, 10 } },
    {  0, "m(add9)", false, 3, { 2, 3, 7 } },
    {  0, "add9", false, 3, { 2, 4, 7 } },
    {  1, "maj7(b5)", true, 3, { 1, 5, 7 } },
    {  7, "7sus4", true, 3, { 2, 5, 7 } },
    {  1, "m(maj7)", true, 3, { 1, 4, 8 } },
    {  4, "7(#5)", true, 3, { 2, 4, 8 } },
    {  4, "maj7(#5)", true, 3, { 3, 4, 8 } },
    {  1, "maj7", true, 3, { 1, 5, 8 } },
    {  5, "m6", true, 3, { 2, 5, 8 } },
    {  5, "m7", true, 3, { 3, 5, 8 } },
    {  5, "m(maj7)", true, 3, { 4, 5, 8 } },
    {  2, "7(b5)", true, 3, { 2, 6, 8 } },
    {  8, "7", true, 3, { 3, 6, 8 } },
    {  8, "7(#5)", true, 3, { 4, 6, 8 } },
    {  8, "maj7(b5)", true, 3, { 2, 7, 8 } },
    {  8, "maj7", true, 3, { 3, 7, 8 } },
    {  8, "maj7(#5)", true, 3, { 4, 7, 8 } },
    {  5, "m(add9)", true, 3, { 5, 7, 8 } },
    {  1, "maj7(#5)", true, 3, { 1, 5, 9 } },
    {  5, "6", true, 3, { 2, 5, 9 } },
    {  5, "7", true, 3, { 3, 5, 9 } },
    {  5, "maj7", true, 3, { 4, 5, 9 } },
    {  2, "7", true, 3, { 2, 6, 9 } },
    {  0, "dim7", false, 3, { 3, 6, 9 } },
    {  9, "m6", true, 3, { 4, 6, 9 } },
    {  2, "7sus4", true, 3, { 2, 7, 9 } },
    {  0, "m6", false, 3, { 3, 7, 9 } },
    {  0, "6", false, 3, { 4, 7, 9 } },
    {  7, "9sus4", true, 3, { 5, 7, 9 } },
    {  9, "m(maj7)", true, 3, { 4, 8, 9 } },
    { 10, "m(add9)", true, 3, { 1, 5, 10 } },
    {  0, "9sus4", false, 3, { 2, 5, 10 } },
    {  5, "7sus4", true, 3, { 3, 5, 10 } },
    {  2, "7(#5)", true, 3, { 2, 6, 10 } },
    {  0, "m7(b5)", false, 3, { 3, 6, 10 } },
    {  0, "7(b5)", false, 3, { 4, 6, 10 } },
    {  6, "maj7(b5)", true, 3, { 5, 6, 10 } },
    {  0, "m7", false, 3, { 3, 7, 10 } },
    {  0, "7", false, 3, { 4, 7, 10 } },
    {  0, "7sus4", false, 3, { 5, 7, 10 } },
    {  8, "add9", true, 3, { 3, 8, 10 } },
    {  0, "7(#5)", false, 3, { 4, 8, 10 } },
    {  0, "maj7(b5)", false, 3, { 4, 6, 11 } },
    {  0, "m(maj7)", false, 3, { 3, 7, 11 } },
    {  0, "maj7", false, 3, { 4, 7, 11 } },
    {  0, "maj7(#5)", false, 3, { 4, 8, 11 } },
    {  9, "m(add9)", true, 3, { 4, 9, 11 } },
    {  1, "maj9", true, 4, { 1, 3, 5, 8 } },
    {  2, "9(b5)", true, 4, { 2, 4, 6, 8 } },
    {  8, "7(add13)", true, 4, { 3, 5, 6, 8 } },
    {  5, "m9", true, 4, { 3, 5, 7, 8 } },
    {  5, "7(add13)", true, 4, { 2, 3, 5, 9 } },
    {  2, "m9", true, 4, { 2, 4, 5, 9 } },
    {  2, "7(b9)", true, 4, { 2, 3, 6, 9 } },
    {  2, "9", true, 4, { 2, 4, 6, 9 } },
    {  2, "7(#9)", true, 4, { 2, 5, 6, 9 } },
    {  5, "7(b9)", true, 4, { 3, 5, 6, 9 } },
    {  9, "7(#9)", true, 4, { 1, 4, 7, 9 } },
    {  0, "69", false, 4, { 2, 4, 7, 9 } },
    {  5, "69", true, 4, { 2, 5, 7, 9 } },
    {  5, "9", true, 4, { 3, 5, 7, 9 } },
    {  5, "maj9", true, 4, { 4, 5, 7, 9 } },
    {  5, "7(#9)", true, 4, { 3, 5, 8, 9 } },
    {  8, "7(b9)", true, 4, { 3, 6, 8, 9 } },
    {  0, "9(b5)", false, 4, { 2, 4, 6, 10 } },
    {  3, "7(add13)", true, 4, { 1, 3, 7, 10 } },
    {  0, "m9", false, 4, { 2, 3, 7, 10 } },
    {  0, "7(b9)", false, 4, { 1, 4, 7, 10 } },
    {  0, "9", false, 4, { 2, 4, 7, 10 } },
    {  0, "7(#9)", false, 4, { 3, 4, 7, 10 } },
    {  7, "m7(11)", true, 4, { 2, 5, 7, 10 } },
    {  0, "m7(11)", false, 4, { 3, 5, 7, 10 } },
    { 10, "9(b5)", true, 4, { 2, 4, 8, 10 } },
    { 10, "m9", true, 4, { 1, 5, 8, 10 } },
    { 10, "9", true, 4, { 2, 5, 8, 10 } },
    {  5, "m7(11)", true, 4, { 3, 5, 8, 10 } },
    {  8, "9(b5)", true, 4, { 2, 6, 8, 10 } },
    {  8, "9", true, 4, { 3, 6, 8, 10 } },
    {  6, "9(b5)", true, 4, { 4, 6, 8, 10 } },
    {  8, "maj9", true, 4, { 3, 7, 8, 10 } },
    { 10, "maj9", true, 4, { 2, 5, 9, 10 } },
    {  0, "7(add13)", false, 4, { 4, 7, 9, 10 } },
    {  0, "maj9", false, 4, { 2, 4, 7, 11 } },
    {  8, "7(#9)", true, 4, { 3, 6, 8, 11 } },
    {  2, "7(add13)", true, 4, { 2, 6, 9, 11 } },
    { 11, "7(b9)", true, 4, { 3, 6, 9, 11 } },
    {  9, "m9", true, 4, { 4, 7, 9, 11 } },
} };
// clang-format on

/** The chord's name on bass pitch class `bass` (0 to 11), as "#G_maj/C": the root and the bass
    moved up by `bass` semitones. */
inline std::string nameOf (const Chord& chord, int bass)
{
    std::string name (noteNames[(size_t) ((chord.rootOffset + bass) % 12)]);
    name += '_';
    name += chord.quality;
    if (chord.slashBass)
    {
        name += '/';
        name += noteNames[(size_t) (bass % 12)];
    }
    return name;
}

/** The chord's notes on bass `bass` as the chord file lists them: the bass pitch class, then bass
    plus each distance ("11,15,18,20,22"). */
inline std::string notesOf (const Chord& chord, int bass)
{
    std::string notes = std::to_string (bass);
    for (int i = 0; i < chord.numDistances; ++i)
    {
        notes += ',';
        notes += std::to_string (bass + chord.distances[(size_t) i]);
    }
    return notes;
}
} // namespace chordtable
