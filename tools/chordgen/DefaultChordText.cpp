/*
 * Builds the chord mapping texts by walking the bass notes and, for each, the rows of the chord
 * table, one CR LF line per pair. Both public functions go through one template and differ only in
 * the callback that turns a bass and a pitch-class set into three fingerings, and in whether a
 * reference row may replace the callback's result.
 */
#include "DefaultChordText.h"

#include "ChordFingeringSearch.h"
#include "chords/ChordTable.h"

#include <array>
#include <string_view>

namespace chordgen
{
namespace
{
/** Rows whose fingerings are the instrument's own reference voicings, kept exactly as they are. */
constexpr std::array<std::string_view, 4> referenceRows {
    "C_sus2=0,2,7 f1:-1,3,0,0,1,3 f2:-1,3,5,5,3,3 f3:8,10,10,12,8,10;",
    "C_m=0,3,7 f1:-1,3,1,0,1,3 f2:-1,3,5,5,4,3 f3:8,10,10,8,8,8;",
    "C_maj=0,4,7 f1:-1,3,2,0,1,0 f2:-1,3,5,5,5,3 f3:8,10,10,9,8,8;",
    "#G_m9/B=11,15,18,20,22 f1:-1,2,4,3,4,4 f2:7,9,8,8,9,7 f3:-1,14,16,15,16,16;",
};

template <typename Finger>
std::string buildText (bool keepReferenceRows, Finger finger)
{
    std::string text;
    for (int bass = 0; bass < chordtable::numBassNotes; ++bass)
    {
        for (const auto& chord : chordtable::chords)
        {
            // The closing space ends the note list, so a reference row matches only when its name
            // and its notes are both the same as this chord's.
            const auto head = chordtable::nameOf (chord, bass) + "=" + chordtable::notesOf (chord, bass) + " ";

            std::string line;
            for (auto row : referenceRows)
                if (keepReferenceRows && row.substr (0, head.size()) == head)
                    line = std::string (row);

            if (line.empty())
            {
                // Bass 11 with a distance of 4 sets bits 11 and 3, since (11 + 4) % 12 is 3.
                unsigned pitchClasses = 1u << bass;
                for (int i = 0; i < chord.numDistances; ++i)
                    pitchClasses |= 1u << ((bass + chord.distances[(size_t) i]) % 12);

                const auto positions = finger (bass, pitchClasses);
                line = head + "f1:" + fretsText (positions[0]) + " f2:" + fretsText (positions[1])
                     + " f3:" + fretsText (positions[2]) + ";";
            }

            text += line;
            text += "\r\n";
        }
    }
    return text;
}
} // namespace

std::string allChordsText()
{
    return buildText (true, [] (int bass, unsigned pitchClasses) { return fingerChord (bass, pitchClasses); });
}

std::string powerChordsText()
{
    return buildText (false, [] (int bass, unsigned) { return powerChord (bass); });
}
} // namespace chordgen
