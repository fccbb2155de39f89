/*
 * Matches held keys to a dictionary chord in at most two lookups. detect reduces the keys to a
 * short ascending note set, packs it into a five-digit key and asks the dictionary for that cell.
 * If nothing is there, it inserts a fifth into the set and tries once more, then picks a fingering
 * from the record. The result points into the dictionary, which must outlive it unchanged.
 */
#include "ChordDetection.h"

#include "GuitarNeckInfo.h"

#include <cstdlib>

namespace
{
constexpr int positiveModulo (int value, int modulus) noexcept
{
    // The remainder of a negative value can be negative: -1 % 12 is -1, and adding 12 before
    // reducing again gives 11.
    return ((value % modulus) + modulus) % modulus;
}

/** Strings of a fingering that chord detection reads: 1 (highest) to 6. */
constexpr int firstString = 1;
constexpr int lastString = 6;
} // namespace

ChordDetection::NoteSet ChordDetection::noteSetOf (const BarChordDict::KeyArray& keys) noexcept
{
    NoteSet set;
    const int count = std::min (keys.size(), 7);
    if (count <= 0)
        return set;

    auto assign = [&set] (std::initializer_list<int> notes)
    {
        for (int note : notes)
            set.notes[(size_t) set.count++] = note;
    };

    if (count == 3)
    {
        // The steps are between neighbouring keys, so 60, 61, 62 gives 1 and 1 and is read as 62,
        // 65, 69, 72, with the highest key as root.
        const int k0 = keys.keyAt (0), k1 = keys.keyAt (1), k2 = keys.keyAt (2);
        const int d1 = k1 - k0, d2 = k2 - k1;

        // Three keys in these steps stand for a fuller chord than they hold.
        if (d1 == 1 && d2 == 1)      { assign ({ k2, k2 + 3, k2 + 7, k2 + 10 }); return set; }
        if (d1 == 6 && d2 == 4)      { assign ({ k0, k0 + 3, k1, k2 });          return set; }
        if (d1 == 3 && d2 == 2)      { assign ({ k0, k1, k2, k2 + 2, k2 + 5 });  return set; }
        if (d1 == 3 && d2 == 3)      { assign ({ k0, k1, k2, k2 + 3 });          return set; }
    }

    // General rule: fold the lowest five keys into the octave that starts at the lowest; keep
    // the distinct results, ascending.
    const int k0 = keys.keyAt (0);
    // One flag per semitone drops octave doublings: 60, 64, 67, 72 leaves steps 0, 4 and 7. At
    // most five flags get set, so the five-note array cannot overflow.
    std::array<bool, 12> present {};
    for (int i = 0; i < std::min (count, 5); ++i)
        present[(size_t) positiveModulo (keys.keyAt (i) - k0, 12)] = true;

    for (int step = 0; step < 12; ++step)
        if (present[(size_t) step])
            set.notes[(size_t) set.count++] = k0 + step;
    return set;
}

BarChordDict::Key ChordDetection::keyOf (const NoteSet& set) noexcept
{
    BarChordDict::Key key {};
    if (set.count == 0)
        return key;

    key[0] = (std::uint8_t) positiveModulo (set.notes[0], 12);
    for (int i = 1; i < 5; ++i)
    {
        // Digits must stay within 0 to 11, because find refuses larger ones. The set 62, 65, 69,
        // 72 gives the key 2, 3, 7, 10, 0.
        const int interval = i < set.count ? set.notes[(size_t) i] - set.notes[0] : 0;
        key[(size_t) i] = (std::uint8_t) (interval >= 0 && interval <= 11 ? interval : 0);
    }
    return key;
}

bool ChordDetection::addFifth (NoteSet& set) noexcept
{
    if (set.count <= 1 || set.count >= 5)
        return false;

    for (int i = 1; i < set.count; ++i)
    {
        const int interval = set.notes[(size_t) i] - set.notes[0];
        if (interval < 7)
            continue;
        if (interval == 7)
            return false;   // the fifth is there already

        // Shifting from the top copies each note before it is overwritten: 60, 64, 70 becomes 60,
        // 64, 67, 70. The count check above guarantees the free slot.
        for (int j = set.count; j > i; --j)
            set.notes[(size_t) j] = set.notes[(size_t) j - 1];
        set.notes[(size_t) i] = set.notes[0] + 7;
        ++set.count;
        return true;
    }
    return false;   // nothing reaches the fifth
}

int ChordDetection::chooseFingering (const BarChordDict::ChordRecord& record, int preferredFret, int lowestKey) noexcept
{
    constexpr int noneQualifies = 25;
    int best = -1, bestFretDistance = noneQualifies, bestBassDistance = 0;

    for (int f = 0; f < BarChordDict::numFingerings; ++f)
    {
        const auto& fingering = record.fingerings[(size_t) f];

        int lowestFret = 24, bassString = 0;
        bool unplayable = false;
        for (int s = firstString; s <= lastString; ++s)
        {
            const int fret = fingering.frets[(size_t) s];
            if (fret == BarChordDict::notPlayed)
                continue;
            // The file accepts any fret up to 23, but a fret below -1 is no place on the neck.
            unplayable = unplayable || fret < BarChordDict::notPlayed;
            lowestFret = std::min (lowestFret, fret);
            // String numbers rise as pitch falls, so the last string played is the bass.
            bassString = s;
        }

        if (unplayable)
            continue;

        // Only an estimate: it adds the lowest fret of the whole shape, even when the bass string
        // itself is fretted higher.
        const int bassEstimate = bassString == 0 ? 128 : GuitarNeckInfo::openNote (bassString, false) + lowestFret;
        const int fretDistance = std::abs (lowestFret - preferredFret);
        const int bassDistance = std::abs (bassEstimate - lowestKey);

        // Requiring best >= 0 stops a first distance of exactly 25 from passing as a tie. Lowest
        // frets 0, 3 and 8 with preferred fret 5 give distances 5, 2 and 3, so index 1 wins; a
        // full tie keeps the earlier fingering.
        if (fretDistance < bestFretDistance || (fretDistance == bestFretDistance && best >= 0 && bassDistance < bestBassDistance))
        {
            best = f;
            bestFretDistance = fretDistance;
            bestBassDistance = bassDistance;
        }
    }
    return best;
}

ChordDetection::Result ChordDetection::detect (const BarChordDict* dict, const BarChordDict::KeyArray& keys, int preferredFret) noexcept
{
    Result result;
    if (dict == nullptr || keys.size() <= 0)
        return result;

    auto set = noteSetOf (keys);
    const auto* record = dict->find (keyOf (set));
    if (record == nullptr && addFifth (set))
        record = dict->find (keyOf (set));
    if (record == nullptr)
        return result;

    const int chosen = chooseFingering (*record, preferredFret, keys.keyAt (0));
    if (chosen < 0)
        return result;

    result.name = record->name.c_str();
    result.fingering = &record->fingerings[(size_t) chosen];
    return result;
}
