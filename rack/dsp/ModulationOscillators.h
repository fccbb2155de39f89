#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace EffectRack
{
/** The wavetable LFO of the modulation pedals: five waveforms of 256 entries (0 sine, 1 triangle,
    2 ramp up, 3 ramp down, 4 square), all between 0 and 1, read with linear interpolation.

    The tables are one read-only set per process, filled on the first build; an oscillator
    holds a pointer to them. The owner builds (constructor or prepare, never the audio thread: the
    first build in a process fills the set) and renders on
    the audio thread; the phase runs freely and survives reset. Out-of-range inputs are safe: a
    waveform outside 0-4 reads the sine, a rate that is negative or not finite holds the phase. */
class LowFrequencyOscillator : public juce::ReferenceCountedObject
{
public:
    static constexpr int tableSize = 256;
    static constexpr int numWaveforms = 5;

    LowFrequencyOscillator() = default;
    ~LowFrequencyOscillator() override { freeTables(); }

    /** Points at the five tables (filled on the first build in the process) unless built;
        phase := 0. Not the audio thread. */
    void buildTables();

    /** Lets go of the tables; size 0, phase NaN, not built. */
    void freeTables() noexcept;

    /** Writes `count` values (whole groups of four: `out` must hold count rounded up to a
        multiple of 4) of `waveform` at `frequency` Hz for `sampleRate`. Writes zeros when the
        tables are not built. */
    void render (float* out, int count, int waveform, float frequency, float sampleRate) noexcept;

    /** Entry i of a table (tests, displays). */
    float tableValue (int waveform, int i) const noexcept { return (*tables)[(size_t) waveform][(size_t) i]; }

    bool isBuilt() const noexcept { return built; }
    int getTableSize() const noexcept { return size; }

    /** Position in the cycle, 0 <= phase < 1 (NaN before the tables are built); owners may set it. */
    float phase = std::numeric_limits<float>::quiet_NaN();

private:
    /** The process-wide tables (built once, read-only), null until built. */
    const std::array<std::array<float, tableSize>, numWaveforms>* tables = nullptr;
    int size = 0;
    bool built = false;
};

/** The sixteen-step level pattern of the Stepper, read by phase, with a one-pole smoother.
    The owner sets the fields directly. The step index stays inside the sixteen levels for any
    phase and any increment. */
class MultiBandOscillator
{
public:
    virtual ~MultiBandOscillator() = default;

    /** Writes `count` smoothed step values at `rate` cycles per second (whole groups of four for
        the pattern, the smoother over `count` values). */
    void render (float* out, int count, float rate) noexcept;

    /** Sets the smoother for a time constant in milliseconds at `rate` Hz:
        feedback = exp(-1 / (ms x rate / 1000)) (0 for a time of 0), input = 1 - feedback;
        the smoother state goes to 0. */
    void setSmoothing (double milliseconds, double rate) noexcept;

    std::array<float, 16> levels {};   ///< step values in step order
    float sampleRate = 48000.0f;       ///< the pattern's rate divisor: the sample rate
    float phase = 0.0f;                ///< 0 to 1
    float state = 0.0f;                ///< the smoother's last output
    float inputCoeff = 1.0f;           ///< weight of the new value
    float feedbackCoeff = 0.0f;        ///< weight of the last output
    double smoothingMs = 0.0;
};

/** The note values with which tempo-synced effects turn a rate or a time into the nearest
    musical value at the host tempo, and which their value texts name. Built once on first use
    (thread-safe), lives until exit. */
class TempoSyncTable
{
public:
    /** One note value: length in beats (a quarter note = 1) and label. */
    struct NoteValue
    {
        float beats;
        juce::String label;
    };

    static constexpr int numValues = 28;

    /** The synced rate and its period. */
    struct SyncedRate
    {
        float rateHz;
        float periodMs;

        /** Callers that only want the rate read it as a float. */
        operator float() const noexcept { return rateHz; }
    };

    /** The note value nearest to one cycle of rateHz at bpm (a tempo that is not a positive
        finite number counts as 120). */
    static SyncedRate quantizeRate (float bpm, float rateHz) noexcept;

    /** The label of the note value nearest to timeMs at bpm (bpm as for quantizeRate). */
    static juce::String labelForTime (float bpm, float timeMs);

    /** The row chosen for a length in beats: the first row at least that long, or the one before
        it when that is at least as near (ties go to the shorter value); the last row when none is
        long enough (NaN, infinity). */
    static int nearestIndex (float beats) noexcept;

    /** The rows in ascending length. */
    static const std::array<NoteValue, numValues>& values();
};
} // namespace EffectRack
