#include "GuitarNeckInfo.h"

#include <Singleton.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Open notes in standard tuning, strings 1 to 7 (E4 B3 G3 D3 A2 E2 B1).
constexpr std::array<std::int16_t, GuitarNeckInfo::numStrings> standardOpenNotes { 64, 59, 55, 50, 45, 40, 35 };

// Where a note sounds when no string offers it near the hand: a run of notes per string.
struct DefaultRange
{
    int firstNote, lastNote, string;
};

constexpr std::array<DefaultRange, 7> defaultRanges { {
    { 33, 39, 7 },   // frets -2 to 4: notes 33 and 34 exist only in drop tuning
    { 40, 47, 6 },
    { 48, 54, 5 },
    { 55, 61, 4 },
    { 62, 70, 3 },
    { 71, 78, 2 },
    { 79, 88, 1 },
} };

bool isValidString (int string) noexcept
{
    return string >= 1 && string <= GuitarNeckInfo::numStrings;
}
} // namespace

GuitarNeckInfo::GuitarNeckInfo() noexcept
{
    m_defaults.fill (StringFret::none());

    for (int s = 1; s <= numStrings; ++s)
        m_openNotes[(size_t) s] = standardOpenNotes[(size_t) s - 1];

    for (const auto& range : defaultRanges)
        for (int note = range.firstNote; note <= range.lastNote; ++note)
            m_defaults[(size_t) note] = StringFret (range.string, note - m_openNotes[(size_t) range.string]);
}

const GuitarNeckInfo& GuitarNeckInfo::instance() noexcept
{
    return Singleton<const GuitarNeckInfo, false, 100>::getInstance();
}

std::int16_t GuitarNeckInfo::openNote (int string, bool drop) noexcept
{
    if (! isValidString (string))
        return 0;

    const auto open = instance().m_openNotes[(size_t) string];
    return (std::int16_t) (string == numStrings && drop ? open - dropSemitones : open);
}

std::int16_t GuitarNeckInfo::noteAt (int string, int fret, bool drop) noexcept
{
    return (std::int16_t) (openNote (string, drop) + fret);
}

std::int16_t GuitarNeckInfo::noteOf (const StringFret& position, bool drop) noexcept
{
    return noteAt (position.string, position.fret, drop);
}

std::int16_t GuitarNeckInfo::fretOf (int string, int note, bool drop) noexcept
{
    return (std::int16_t) (note - openNote (string, drop));
}

bool GuitarNeckInfo::isNoteOnString (int string, int note, bool drop) noexcept
{
    if (! isValidString (string))
        return false;

    const int open = openNote (string, drop);
    return open <= note && note <= open + numFrets;
}

bool GuitarNeckInfo::choosePosition (int referenceFret, int note, bool drop) noexcept
{
    return choosePosition (referenceFret, note, drop, 0);
}

bool GuitarNeckInfo::choosePosition (int referenceFret, int note, bool drop, int order) noexcept
{
    const int lowest = std::max (referenceFret - windowReach, 0);
    const int highest = std::min (referenceFret + windowReach, numFrets);

    // Order 0 walks from string 7 down to string 1, any other order from string 1 up.
    const int first = order == 0 ? numStrings : 1;
    const int step = order == 0 ? -1 : 1;

    for (int i = 0, s = first; i < numStrings; ++i, s += step)
    {
        const int fret = note - openNote (s, drop);

        if (lowest <= fret && fret <= highest)
            return true;
    }

    return false;
}

StringFret GuitarNeckInfo::positionsOfNote (int note, int referenceFret, bool drop) noexcept
{
    const int lowest = std::max (referenceFret - windowReach, 0);
    const int highest = std::min (referenceFret + windowReach, numFrets);

    // Strings from the lowest-pitched up; only a strictly nearer fret replaces the choice,
    // so ties go to the higher string number. Every distance in the window is at most 5.
    int bestDistance = numFrets + 1;
    StringFret best;

    for (int s = numStrings; s >= 1; --s)
    {
        const int fret = note - openNote (s, drop);

        if (lowest <= fret && fret <= highest)
        {
            const int distance = std::abs (fret - referenceFret);

            if (distance < bestDistance)
            {
                best = StringFret (s, fret);
                bestDistance = distance;
            }
        }
    }

    return best.isNone() ? defaultPosition (note, drop) : best;
}

StringFret GuitarNeckInfo::defaultPosition (int note, bool drop) noexcept
{
    if (note < 0 || note > 127)
        return StringFret::none();

    auto position = instance().m_defaults[(size_t) note];

    if (position.string == numStrings && drop)
        position.fret = (std::int16_t) (position.fret + dropSemitones);

    // Notes 33 and 34 lie below the standard-tuned string 7: a negative fret is no position.
    if (! position.isNone() && position.fret < 0)
        return StringFret::none();

    return position;
}
