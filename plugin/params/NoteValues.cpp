/*
 * Snaps a rate to a table entry and turns that entry back into Hz, with an unusable tempo replaced
 * before either calculation.
 */
#include "NoteValues.h"

#include <cmath>

namespace gvn::params
{
namespace
{
double usableTempo (double tempoBpm) noexcept
{
    return std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : fallbackTempo;
}
} // namespace

int quantiseNoteValue (double rate, double tempoBpm) noexcept
{
    const auto a = rate / usableTempo (tempoBpm) * 120.0;
    if (a < 1.0)
        return 16;
    // Searches from slow to fast for a strictly larger value: a = 4 passes over "1/8" (4.0) and
    // picks "1/8t" (6.0).
    for (int i = 15; i >= 1; --i)
        if (a < noteValues[(size_t) i].cyclesPerTwoBeats)
            return i;
    return 0;
}

double snapToNoteValue (double rate, double tempoBpm) noexcept
{
    const auto tempo = usableTempo (tempoBpm);
    return noteValues[(size_t) quantiseNoteValue (rate, tempo)].cyclesPerTwoBeats / 120.0 * tempo;
}
} // namespace gvn::params
