/*
 * Generates block-wise modulation signals and snaps rates and times to musical note lengths. Both
 * oscillators write groups of four values from a phase kept between calls: one interpolates in
 * wavetables shared by the whole process, the other picks one of sixteen levels and then smooths
 * the result. The wavetable oscillator must be built before it renders anything but zeros. The
 * tempo functions keep no state beyond a constant table and all choose their row through
 * nearestIndex().
 */
#include "ModulationOscillators.h"

#include <cmath>

namespace EffectRack
{
namespace
{
/** p wrapped into 0 <= p < 1. */
inline float wrapPhase (float p) noexcept
{
    p -= std::floor (p);
    // For a tiny negative p such as -1e-9, p - floor (p) rounds to exactly 1.0f, which would break
    // the range, so it becomes 0.
    return p >= 1.0f ? 0.0f : p;
}

/** A rate increment that keeps the phase finite: negative or non-finite increments hold it. */
inline float safeIncrement (float frequency, float rate) noexcept
{
    const float inc = frequency / rate;
    // A rate of 0 gives infinity or NaN here, and both end as an increment of 0.
    return std::isfinite (inc) && inc > 0.0f ? inc : 0.0f;
}

inline float sanitizeBpm (float bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0f ? bpm : 120.0f;
}
} // namespace

//==============================================================================
namespace
{
using LfoTables = std::array<std::array<float, LowFrequencyOscillator::tableSize>, LowFrequencyOscillator::numWaveforms>;

/** Fills the five waveforms. Kept out of line, as a loop over memory it does not know, so that
    the compiler neither folds it into constants nor vectorises it: the values are those of the
    library's sinf, as the recorded renders of the modulation pedals expect. */
[[gnu::noinline]] void fillLfoTables (LfoTables& t)
{
    constexpr int tableSize = LowFrequencyOscillator::tableSize;
    for (int i = 0; i < tableSize; ++i)
    {
        const float x = (float) i / (float) tableSize;
        t[0][(size_t) i] = 0.5f + 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * x);
        // Starts at 0.5, peaks at 1 for x = 0.25 and reaches 0 at x = 0.75, in step with the sine.
        t[1][(size_t) i] = x <= 0.25f ? 2.0f * x + 0.5f : (x <= 0.75f ? 1.5f - 2.0f * x : 2.0f * x - 1.5f);
        t[2][(size_t) i] = x;
        t[3][(size_t) i] = 1.0f - x;
        t[4][(size_t) i] = x <= 0.5f ? 1.0f : 0.0f;
    }
}

/** The five waveforms, filled once per process on first use (thread-safe) and only read after:
    every oscillator of every instance reads the same tables. */
const LfoTables& sharedLfoTables()
{
    static const std::unique_ptr<LfoTables> tables = []
    {
        auto t = std::make_unique<LfoTables>();
        fillLfoTables (*t);
        return t;
    }();
    return *tables;
}
} // namespace

void LowFrequencyOscillator::buildTables()
{
    // A repeated build returns here and so keeps the running phase.
    if (built && size == tableSize)
        return;

    freeTables();
    tables = &sharedLfoTables();
    size = tableSize;
    built = true;
    phase = 0.0f;
}

// Only the pointer is dropped; the shared tables stay for the other oscillators. The NaN phase is
// replaced by 0 in buildTables().
void LowFrequencyOscillator::freeTables() noexcept
{
    tables = nullptr;
    size = 0;
    built = false;
    phase = std::numeric_limits<float>::quiet_NaN();
}

void LowFrequencyOscillator::render (float* out, int count, int waveform, float frequency, float sampleRate) noexcept
{
    if (count < 1)
        return;

    if (! built)
    {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }

    // The phase is a public field, and a NaN would pass through wrapPhase() into the conversion to
    // a table index.
    if (! std::isfinite (phase))
        phase = 0.0f;

    const auto& table = (*tables)[(size_t) (waveform >= 0 && waveform < numWaveforms ? waveform : 0)];
    const float inc = safeIncrement (frequency, sampleRate);

    for (int i = 0; i < count; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            const float p = wrapPhase (phase + (float) k * inc);
            const float q = (float) tableSize * p;
            int lo = (int) std::floor (q);
            // The last entry interpolates towards the first: p = 0.999 gives q = 255.744, lo = 255
            // and hi = 256, which wraps to 0. For a whole q, hi equals lo and the fraction is 0.
            int hi = (int) std::ceil (q);
            const float fraction = q - (float) lo;
            if (lo > tableSize - 1) lo -= tableSize;
            if (hi > tableSize - 1) hi -= tableSize;
            out[i + k] = table[(size_t) hi] * fraction + (1.0f - fraction) * table[(size_t) lo];
        }
        // Moves by whole groups as well: a count of 6 writes 8 values and advances the phase by 8
        // increments.
        phase = wrapPhase (phase + 4.0f * inc);
    }
}

//==============================================================================
void MultiBandOscillator::render (float* out, int count, float rate) noexcept
{
    if (count <= 0)
        return;

    if (! std::isfinite (phase))
        phase = 0.0f;

    const float inc = safeIncrement (rate, sampleRate);

    for (int i = 0; i < count; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            const float p = wrapPhase (phase + (float) k * inc);
            // p = 0.3 gives 4.8 and so step 4; the limit of 15 keeps the index inside the array.
            const int step = std::min ((int) (16.0f * p), 15);
            out[i + k] = levels[(size_t) step];
        }
        phase = wrapPhase (phase + 4.0f * inc);
    }

    // Runs over count values only, so that state matches the last value the caller asked for. The
    // two weights add up to 1, so a constant level is reached without a gain error.
    for (int i = 0; i < count; ++i)
    {
        const float y = out[i] * inputCoeff + state * feedbackCoeff;
        out[i] = y;
        state = y;
    }
}

void MultiBandOscillator::setSmoothing (double milliseconds, double rate) noexcept
{
    smoothingMs = milliseconds;
    const double samples = milliseconds * rate / 1000.0;
    // 10 ms at 48000 Hz is 480 samples: feedback is about 0.99792 and input about 0.00208, which
    // covers some 63 % of a step in 480 samples.
    feedbackCoeff = samples > 0.0 && std::isfinite (samples) ? (float) std::exp (-1.0 / samples) : 0.0f;
    inputCoeff = 1.0f - feedbackCoeff;
    state = 0.0f;
}

//==============================================================================
const std::array<TempoSyncTable::NoteValue, TempoSyncTable::numValues>& TempoSyncTable::values()
{
    // nearestIndex() relies on the ascending order. Dotted rows are 1.5 times and triplet rows 2/3
    // of the plain length.
    static const std::array<NoteValue, numValues> table { {
        { 0.03125f, "1/128" },   { 1.0f / 24.0f, "1/64 T" }, { 0.046875f, "1/128 D" },
        { 0.0625f, "1/64" },     { 1.0f / 12.0f, "1/32 T" }, { 0.09375f, "1/64 D" },
        { 0.125f, "1/32" },      { 1.0f / 6.0f, "1/16 T" },  { 0.1875f, "1/32 D" },
        { 0.25f, "1/16" },       { 1.0f / 3.0f, "1/8 T" },   { 0.375f, "1/16 D" },
        { 0.5f, "1/8" },         { 2.0f / 3.0f, "1/4 T" },   { 0.75f, "1/8 D" },
        { 1.0f, "1/4" },         { 4.0f / 3.0f, "1/2 T" },   { 1.5f, "1/4 D" },
        { 2.0f, "1/2" },         { 8.0f / 3.0f, "1/1 T" },   { 3.0f, "1/2 D" },
        { 4.0f, "1/1" },         { 6.0f, "1/1 D" },          { 8.0f, "2/1" },
        { 12.0f, "3/1" },        { 16.0f, "4/1" },           { 24.0f, "6/1" },
        { 32.0f, "8/1" },
    } };
    return table;
}

int TempoSyncTable::nearestIndex (float beats) noexcept
{
    const auto& rows = values();

    for (int i = 0; i < numValues; ++i)
    {
        if (rows[(size_t) i].beats >= beats)
        {
            if (i == 0)
                return 0;
            const float above = rows[(size_t) i].beats - beats;
            const float below = beats - rows[(size_t) (i - 1)].beats;
            // 0.6 beats lies 0.067 below 2/3 and 0.1 above 0.5, so 2/3 is taken; 0.875 is a tie
            // between 0.75 and 1 and gives 0.75.
            return above >= below ? i - 1 : i;
        }
    }

    return numValues - 1;
}

TempoSyncTable::SyncedRate TempoSyncTable::quantizeRate (float bpm, float rateHz) noexcept
{
    bpm = sanitizeBpm (bpm);
    const float period = 1000.0f / rateHz;
    // At 120 bpm, 1.9 Hz lasts 526 ms or 1.05 beats; the nearest row is 1 beat, so the result is
    // 500 ms and 2 Hz. A rate of 0 makes the length infinite and picks the last row.
    const float beats = (bpm / 60.0f) * (period / 1000.0f);
    const float chosen = values()[(size_t) nearestIndex (beats)].beats;
    const float periodMs = chosen * 60.0f / bpm * 1000.0f;
    return { 1000.0f / periodMs, periodMs };
}

juce::String TempoSyncTable::labelForTime (float bpm, float timeMs)
{
    bpm = sanitizeBpm (bpm);
    const float beats = (bpm / 60.0f) * (timeMs / 1000.0f);
    return values()[(size_t) nearestIndex (beats)].label;
}
} // namespace EffectRack
