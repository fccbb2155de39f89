/*
 * Blends two neighbouring presets into a filter bank for a given tone. configure sets the section
 * types and enabled flags, which apply leaves alone, so a bank needs both.
 */
#include "TonePresetTable.h"

void TonePresetTable::configure (PedalFilterBank& bank) const noexcept
{
    for (int s = 0; s < numSections; ++s)
    {
        bank.section (s).type = types[(std::size_t) s];
        bank.section (s).enabled = enabled[(std::size_t) s] != 0;
    }
}

void TonePresetTable::apply (PedalFilterBank& bank, float tone) const noexcept
{
    const float first = (float) breakpoints[0], last = (float) breakpoints[numPresets - 1];
    tone = first < tone ? tone : first;   // NaN lands on the first breakpoint
    tone = tone < last ? tone : last;

    std::size_t k = 0;
    // Stops at k = 3 even without a match, so k + 1 stays a valid preset.
    while (k + 1 < numPresets - 1 && ! ((float) breakpoints[k] <= tone && tone <= (float) breakpoints[k + 1]))
        ++k;

    const float lo = (float) breakpoints[k], hi = (float) breakpoints[k + 1];
    const double t = hi == lo ? 0.5 : (double) ((tone - lo) / (hi - lo));

    for (std::size_t s = 0; s < (std::size_t) numSections; ++s)
    {
        using S = PedalFilterBank::Section;
        // Cutoff blends linearly in Hz: 200 and 400 at t = 0.25 give 250.
        bank.write ((int) s, &S::cutoff, (1.0 - t) * cutoff[k][s] + t * cutoff[k + 1][s]);
        bank.write ((int) s, &S::Q, (1.0 - t) * Q[k][s] + t * Q[k + 1][s]);
        bank.write ((int) s, &S::gain, (1.0 - t) * gain[k][s] + t * gain[k + 1][s]);
    }
}
