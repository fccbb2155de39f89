#pragma once

#include <array>

namespace gvn::params
{
/** A note value to which a tempo-synced rate snaps: its name and its cycles per two beats. */
struct NoteValue
{
    const char* name;
    double cyclesPerTwoBeats;
};

/** The nineteen note values, from "1/512" (256 cycles per two beats) to "2" (a quarter cycle).
    Constant data: readable from any thread, the audio thread included. */
inline constexpr std::array<NoteValue, 19> noteValues {{
    { "1/512", 256.0 }, { "1/256t", 192.0 }, { "1/256", 128.0 }, { "1/128t", 96.0 }, { "1/128", 64.0 },
    { "1/64t", 48.0 },  { "1/64", 32.0 },    { "1/32t", 24.0 },  { "1/32", 16.0 },   { "1/16t", 12.0 },
    { "1/16", 8.0 },    { "1/8t", 6.0 },     { "1/8", 4.0 },     { "1/4t", 3.0 },    { "1/4", 2.0 },
    { "1/2t", 1.5 },    { "1/2", 1.0 },      { "1", 0.5 },       { "2", 0.25 },
}};

/** The tempo used when the host gives none that makes sense (not finite, or not above 0). */
inline constexpr double fallbackTempo = 120.0;

/** The note value for a rate in Hz at a tempo in beats per minute: with a = rate / tempo x 120
    (cycles per two beats), 16 ("1/2") when a < 1, else the highest index from 15 down to 1 whose
    value is above a, else 0 ("1/512"). "1" and "2" are never chosen. A tempo that is not finite
    or not above 0 counts as 120 bpm. Allocation-free; any thread. */
int quantiseNoteValue (double rate, double tempoBpm) noexcept;

/** The rate of that note value at that tempo: value / 120 x tempo (Hz). Any thread. */
double snapToNoteValue (double rate, double tempoBpm) noexcept;
} // namespace gvn::params
