/*
 * Holds the tone-control data of the drive pedals: the cutoff, Q and gain of each filter section
 * at five knob positions. record expands a short list of section types and rows into a full table,
 * makePresets lists the records, and tonePreset hands them out by reference. In every record the
 * middle row, at breakpoint 0.5, has 0 dB in all listed sections, so a centred knob asks for
 * neither boost nor cut.
 */
#include "TonePresets.h"

#include <array>
#include <initializer_list>

namespace EffectRack::pedals
{
namespace
{
using Bank = PedalFilterBank;

/** cutoff / Q / gain of one section in one preset. */
struct Cell
{
    // Cutoff in Hz and gain in dB, in the order the rows below write them: { 2400, 0.876604, 4 }
    // is 4 dB at 2400 Hz.
    double cutoff, Q, gain;
};

/** A record whose sections beyond the listed ones hold a disabled 0 dB peaking section at
    1500 Hz with Q 0. rows[p][s] is section s of preset p. */
TonePresetTable record (std::initializer_list<int> types, std::array<double, 5> breakpoints,
                        std::initializer_list<std::initializer_list<Cell>> rows)
{
    TonePresetTable t {};
    // Every section starts as a disabled peak, and the loop over `types` then enables the first
    // ones. The list may not be longer than the table has sections, as it is indexed without a
    // check.
    t.types.fill (Bank::peaking);
    t.enabled.fill (0);
    int s = 0;
    for (int type : types)
    {
        t.types[(size_t) s] = type;
        t.enabled[(size_t) s] = 1;
        ++s;
    }
    t.breakpoints = breakpoints;
    // Row p belongs to breakpoints[p], so a record needs exactly five rows, in rising knob order.
    int p = 0;
    for (const auto& row : rows)
    {
        // The whole row is filled before its cells are written, so a one-section record such as
        // HammerMetal High still has defined numbers in its unused sections.
        t.cutoff[(size_t) p].fill (1500.0);
        t.Q[(size_t) p].fill (0.0);
        t.gain[(size_t) p].fill (0.0);
        int c = 0;
        for (const auto& cell : row)
        {
            t.cutoff[(size_t) p][(size_t) c] = cell.cutoff;
            t.Q[(size_t) p][(size_t) c] = cell.Q;
            t.gain[(size_t) p][(size_t) c] = cell.gain;
            ++c;
        }
        ++p;
    }
    return t;
}

constexpr std::array<double, 5> quarters { 0.0, 0.25, 0.5, 0.75, 1.0 };
// Uneven knob positions for the two MainTank records; 0.5 is kept among them so that the 0 dB row
// stays at the centre of the knob.
constexpr std::array<double, 5> thirds { 0.0, 0.33, 0.5, 0.83, 1.0 };

std::array<TonePresetTable, numTonePresets> makePresets()
{
    // The order has to match the enumerators of TonePreset, because tonePreset uses their value as
    // the index: hammerMetalLow is 3 and picks the fourth record. A new record needs its
    // enumerator at the same place and a larger numTonePresets.
    return { {
        // BigBuff Tone
        record ({ Bank::lowShelf, Bank::highShelf, Bank::peaking, Bank::peaking }, quarters, {
            { { 2400, 0.876604, 4 }, { 7171.73, 0.455204, -24.96 }, { 683.589, 1.49002, 0.8 }, { 1071.29, 0.962631, 2.5 } },
            { { 502.92, 0.602804, 3.6 }, { 3711.8, 0.602804, -12 }, { 647.91, 0.849671, 3 }, { 1158.4, 0.849671, 4 } },
            { { 502, 0.575239, 0 }, { 3711, 0.575239, 0 }, { 674, 0.785906, 0 }, { 1158, 0.785906, 0 } },
            { { 985.51, 0.823567, -5.2 }, { 868.328, 0.682944, 6.9 }, { 494.282, 2.10023, -0.4 }, { 1500, 2.53268, 0.4 } },
            { { 668.111, 0.849671, -7.8 }, { 760.572, 0.798264, 12 }, { 480.963, 1.85378, 3.36 }, { 823.601, 2.61295, -1.44 } } }),
        // DriveSound Tone
        record ({ Bank::lowShelf, Bank::highShelf, Bank::peaking, Bank::peaking }, quarters, {
            { { 1353.22, 0.515721, 3.5 }, { 3899.57, 0.484519, -22.08 }, { 536.344, 0.962631, 2.4 }, { 990.412, 1.02462, 1.44 } },
            { { 721.112, 0.602804, 2.5 }, { 2036.97, 0.455204, -9.4 }, { 536, 0.343745, 1.2 }, { 1500, 0.455204, 1.3 } },
            { { 721, 0.575239, 0 }, { 2036, 0.455204, 0 }, { 536, 0.343745, 0 }, { 1500, 0.455204, 0 } },
            { { 581.744, 0.749967, -4.5 }, { 665.525, 0.749967, 6.2 }, { 200.646, 2.45486, -0.48 }, { 291.551, 1.09061, -1.2 } },
            { { 541.437, 0.798264, -8 }, { 507.947, 0.704592, 8.8 }, { 194.864, 1.58597, -0.9 }, { 385.857, 1.79682, 1 } } }),
        // HammerMetal High
        record ({ Bank::peaking }, quarters, {
            { { 1056.9, 0.584284, -22.9 } }, { { 1035.6, 0.162548, -3.92 } }, { { 1056, 0.152714, 0 } },
            { { 1051.5, 0.1677, 3.9 } }, { { 1159.9, 0.602804, 22.56 } } }),
        // HammerMetal Low
        record ({ Bank::peaking, Bank::peaking }, quarters, {
            { { 92, 0.849671, -15 }, { 65, 0.621911, 0 } },
            { { 106.28, 0.389444, -3.66 }, { 65, 0.621911, 0 } },
            { { 100, 0.389444, 0 }, { 65, 0.621911, 0 } },
            { { 104.02, 0.377479, 3.68 }, { 65, 0.621911, 0 } },
            { { 110, 0.933056, 9.92 }, { 65.7411, 0.661962, 14.4 } } }),
        // MainTank High
        record ({ Bank::highShelf }, thirds, {
            { { 3365, 0.532068, -14 } }, { { 2229.8, 0.532068, -6.72 } }, { { 2200, 0.532068, 0 } },
            { { 754.92, 0.532068, 7.74 } }, { { 1546.7, 0.441219, 27.9 } } }),
        // MainTank Low
        record ({ Bank::peaking, Bank::peaking }, thirds, {
            { { 94.0027, 1.53725, -8.16 }, { 132.236, 1.58597, -8.16 } },
            { { 91.062, 1.12518, -7 }, { 136.071, 1.44424, -6.5 } },
            { { 91, 0.849671, 0 }, { 136, 0.849671, 0 } },
            { { 115.08, 0.343745, 8 }, { 136, 0.343745, 0 } },
            { { 75.0214, 0.515721, 18.5 }, { 140.503, 0.726925, 13.5 } } }),
        // FullOD Tone
        record ({ Bank::highShelf, Bank::peaking }, quarters, {
            { { 1220.17, 0.365881, -22.08 }, { 1619.91, 0.208641, 8.64 } },
            { { 1500, 0.455204, -12 }, { 964.765, 0.251602, 2.3 } },
            { { 1500, 0.455204, 0 }, { 964, 0.251602, 0 } },
            { { 802.063, 0.682944, 3.84 }, { 1500, 0, 0 } },
            { { 740.594, 0.682944, 5 }, { 178.415, 0.704592, -0.48 } } }),
        // SuperDrunk Tone
        record ({ Bank::peaking }, quarters, {
            { { 2759, 0.215254, -9 } }, { { 1853, 0.308179, -7.2 } }, { { 1500, 0.308179, 0 } },
            { { 1366, 0.308179, 2.88 } }, { { 3832, 0.208641, 9.12 } } }),
    } };
}
} // namespace

const TonePresetTable& tonePreset (TonePreset which) noexcept
{
    // The first call builds all the records, and the language makes that safe when threads race
    // for it. Later calls only index, so the returned reference stays valid until the program
    // ends; `which` must be one of the enumerators.
    static const auto all = makePresets();
    return all[(size_t) which];
}
} // namespace EffectRack::pedals
