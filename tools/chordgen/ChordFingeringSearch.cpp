#include "ChordFingeringSearch.h"

#include "GuitarNeckInfo.h"

#include <algorithm>
#include <tuple>

namespace chordgen
{
namespace
{
constexpr int numStrings = 6;   // strings 1 to 6; the seventh string has no place in the file
constexpr int highestFret = 19;
constexpr int maxSpan = 4;
constexpr int maxFingers = 4;

int openNote (int string)
{
    return GuitarNeckInfo::openNote (string, false);
}

/** A candidate fingering with what the ranking needs. */
struct Voicing
{
    Frets frets {};
    int lowestFret = 0;      // smallest played fret, open strings included
    int highestFret = 0;
    int strings = 0;         // played strings
    int fingers = 0;
    bool barre = false;      // the index finger lies across two or more strings
    int missingOther = 0;    // chord notes other than the fifth that do not sound
    int missingFifth = 0;    // 1 when the chord has a fifth above the bass that does not sound
    int fewStrings = 0;      // strings short of the wanted number
};

/** Fingers needed, and whether a barre is used: each fretted note needs a finger, unless the
    lowest fretted fret is barred (one finger for every string from the highest- to the
    lowest-numbered string at that fret, each of them fretted at or above it). */
std::pair<int, bool> fingersOf (const Frets& frets)
{
    int fretted = 0, barreFret = highestFret + 1;
    for (int s = 1; s <= numStrings; ++s)
        if (frets[(size_t) s] > 0)
        {
            ++fretted;
            barreFret = std::min (barreFret, frets[(size_t) s]);
        }

    if (fretted == 0)
        return { 0, false };

    int low = 0, high = 0, atBarre = 0, above = 0;
    for (int s = 1; s <= numStrings; ++s)
    {
        const int fret = frets[(size_t) s];
        if (fret == barreFret)
        {
            ++atBarre;
            low = low == 0 ? s : low;
            high = s;
        }
        else if (fret > barreFret)
            ++above;
    }

    bool barreFits = atBarre >= 2;
    for (int s = low; barreFits && s <= high; ++s)
        barreFits = frets[(size_t) s] >= barreFret;

    if (barreFits && 1 + above < fretted)
        return { 1 + above, true };
    return { fretted, false };
}

/** Every fingering of the chord whose lowest played fret is `lowest`, fulfilling the hard rules
    and at most four fingers. */
void collect (int bass, unsigned pitchClasses, int lowest, std::vector<Voicing>& out)
{
    const int top = std::min (lowest + maxSpan, highestFret);
    std::array<std::vector<int>, numStrings + 1> options;
    for (int s = 1; s <= numStrings; ++s)
    {
        options[(size_t) s].push_back (-1);
        for (int fret = lowest; fret <= top; ++fret)
            if (pitchClasses & (1u << ((openNote (s) + fret) % 12)))
                options[(size_t) s].push_back (fret);
    }

    const int chordNotes = __builtin_popcount (pitchClasses);
    const bool hasFifth = (pitchClasses & (1u << ((bass + 7) % 12))) != 0;
    const int wantedStrings = std::max (4, chordNotes);

    Frets frets {};
    frets.fill (-1);

    auto consider = [&]
    {
        int bassString = 0, firstString = 0, strings = 0, low = highestFret + 1, high = -1;
        for (int s = 1; s <= numStrings; ++s)
        {
            const int fret = frets[(size_t) s];
            if (fret < 0)
                continue;
            firstString = firstString == 0 ? s : firstString;
            bassString = s;
            ++strings;
            low = std::min (low, fret);
            high = std::max (high, fret);
        }

        // One contiguous run of strings, at least three, lowest fret exactly `lowest`.
        if (strings < 3 || low != lowest || bassString - firstString + 1 != strings)
            return;

        const int bassNote = openNote (bassString) + frets[(size_t) bassString];
        if (bassNote % 12 != bass)
            return;

        unsigned sounding = 0;
        for (int s = 1; s <= numStrings; ++s)
            if (frets[(size_t) s] >= 0)
            {
                const int note = openNote (s) + frets[(size_t) s];
                if (note < bassNote)
                    return;
                sounding |= 1u << (note % 12);
            }

        const auto [fingers, barre] = fingersOf (frets);
        if (fingers > maxFingers)
            return;

        Voicing v;
        v.frets = frets;
        v.lowestFret = low;
        v.highestFret = high;
        v.strings = strings;
        v.fingers = fingers;
        v.barre = barre;
        const unsigned missing = pitchClasses & ~sounding;
        v.missingFifth = hasFifth && (missing & (1u << ((bass + 7) % 12))) ? 1 : 0;
        v.missingOther = __builtin_popcount (missing) - v.missingFifth;
        v.fewStrings = std::max (0, wantedStrings - strings);
        out.push_back (v);
    };

    // Depth-first over strings 6 down to 1.
    auto walk = [&] (auto&& self, int s) -> void
    {
        if (s == 0)
        {
            consider();
            return;
        }
        for (int fret : options[(size_t) s])
        {
            frets[(size_t) s] = fret;
            self (self, s - 1);
        }
        frets[(size_t) s] = -1;
    };
    walk (walk, numStrings);
}

/** How well a fingering sounds the chord: lower is better. */
auto soundRank (const Voicing& v)
{
    return std::make_tuple (v.missingOther, v.missingFifth, v.fewStrings);
}

/** Among equally good fingerings at one position: more strings, fewer fingers, a lower top fret,
    then the frets themselves so that the choice never depends on search order. */
auto handRank (const Voicing& v)
{
    return std::make_tuple (-v.strings, v.fingers, v.highestFret, v.frets);
}

template <typename Rank>
const Voicing* best (const std::vector<Voicing>& all, bool (*admit) (const Voicing&, int), int bound, Rank rank)
{
    const Voicing* chosen = nullptr;
    for (const auto& v : all)
        if (admit (v, bound) && (chosen == nullptr || rank (v) < rank (*chosen)))
            chosen = &v;
    return chosen;
}
} // namespace

Positions fingerChord (int bass, unsigned pitchClasses)
{
    std::vector<Voicing> all;
    for (int lowest = 0; lowest <= highestFret; ++lowest)
        collect (bass, pitchClasses, lowest, all);

    Positions positions {};
    for (auto& p : positions)
        p.fill (-1);
    if (all.empty())
        return positions;

    auto any = [] (const Voicing&, int) { return true; };
    auto from = [] (const Voicing& v, int fret) { return v.lowestFret >= fret; };

    // Low: the best-sounding fingering nearest the nut.
    const auto* low = best (all, any, 0, [] (const Voicing& v) {
        return std::tuple_cat (soundRank (v), std::make_tuple (v.lowestFret), handRank (v));
    });

    // Middle: a barre, at least two frets further up.
    auto middleRank = [] (const Voicing& v) {
        return std::tuple_cat (soundRank (v), std::make_tuple (! v.barre, v.lowestFret), handRank (v));
    };
    const auto* middle = best (all, from, low->lowestFret + 2, middleRank);
    if (middle == nullptr)
        middle = best (all, from, low->lowestFret + 1, middleRank);
    if (middle == nullptr)
        middle = low;

    // High: at least three frets above the middle.
    auto highRank = [] (const Voicing& v) {
        return std::tuple_cat (soundRank (v), std::make_tuple (v.lowestFret), handRank (v));
    };
    const auto* high = best (all, from, middle->lowestFret + 3, highRank);
    if (high == nullptr)
        high = best (all, from, middle->lowestFret + 1, highRank);
    if (high == nullptr)
        high = middle;

    positions = { low->frets, middle->frets, high->frets };
    return positions;
}

Positions powerChord (int bass)
{
    std::array<Frets, 3> shapes {};
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const int rootString = 6 - (int) i;   // 6, 5, 4
        const int rootFret = ((bass - openNote (rootString)) % 12 + 12) % 12;
        const int root = openNote (rootString) + rootFret;

        auto& frets = shapes[i];
        frets.fill (-1);
        frets[(size_t) rootString] = rootFret;
        frets[(size_t) rootString - 1] = root + 7 - openNote (rootString - 1);
        frets[(size_t) rootString - 2] = root + 12 - openNote (rootString - 2);
    }

    auto lowestFret = [] (const Frets& frets) {
        int low = highestFret + 1;
        for (int s = 1; s <= numStrings; ++s)
            if (frets[(size_t) s] >= 0)
                low = std::min (low, frets[(size_t) s]);
        return low;
    };

    // Ordered by position; the stable sort keeps the lower string first on equal frets.
    std::stable_sort (shapes.begin(), shapes.end(), [&] (const Frets& a, const Frets& b) {
        return lowestFret (a) < lowestFret (b);
    });
    return shapes;
}

std::string fretsText (const Frets& frets)
{
    std::string text;
    for (int s = numStrings; s >= 1; --s)
    {
        text += std::to_string (frets[(size_t) s]);
        if (s > 1)
            text += ',';
    }
    return text;
}
} // namespace chordgen
