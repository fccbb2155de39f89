#pragma once

#include <memory>

namespace qrm
{
/** The nine vibrato pitch curves that the vibrato generator blends.

    Each table holds 172536 frames of a vibrato pitch deviation at 48000 Hz, normalised to a
    peak of 1.0 and starting at 0, plus 4 guard values that continue the loop. The curve loops
    over its last 86268 frames. Table index = 3 x depth step + speed step (steps 0 to 2).

    The curves are synthesised on first use (see VibratoCurves.cpp for the model): a smooth,
    quasi-periodic rise-and-return of the pitch with a soft onset, a whole number of cycles in
    the looped segment, and small per-table differences in rate and irregularity. */
class VibratoCurveTables
{
public:
    static constexpr int recordedLength = 172536;
    static constexpr int guardLength = 4;
    static constexpr int tableLength = recordedLength + guardLength;
    static constexpr int loopLength = 86268;
    static constexpr int loopStart = recordedLength - loopLength;
    static constexpr int numSteps = 3;
    static constexpr int numTables = numSteps * numSteps;

    /** The process-wide tables, built on first use (thread-safe; allocates and may wait for a
        build in progress, so never on the audio thread: the vibrato generator's prepare calls it). */
    static const VibratoCurveTables& get();

    /** The tables when built, else nullptr; never waits. */
    static const VibratoCurveTables* getIfBuilt() noexcept;

    /** Starts building the tables on a thread of its own (once per process) and returns at once,
        so a new instrument's other set-up runs meanwhile. Not on the audio thread. */
    static void buildInBackground();

    /** The table for a depth step and a speed step (0 to 2 each). */
    const float* table (int depthStep, int speedStep) const noexcept;

    /** Synthesises one table into `out` (tableLength values). */
    static void synthesise (int depthStep, int speedStep, float* out);

    /** Cycles of the vibrato in the looped segment of a speed step's tables. */
    static int cyclesInLoop (int speedStep) noexcept { return 3 + speedStep; }

private:
    VibratoCurveTables();
    std::unique_ptr<float[]> data;
};

/** The interface of the vibrato generator of a voice. */
class CrudeVibCurveGeneratorBase
{
public:
    virtual ~CrudeVibCurveGeneratorBase() = default;

    /** Writes n curve values; value k belongs to frames 4k .. 4k+3 and uses speed[4k] and depth[4k].
        Depth is taken within 0..1 and speed within 0..8 (below 0 and NaN as 0, above as the top). */
    virtual void generate (float* out, const float* speed, const float* depth, int n) noexcept = 0;
};

/** Produces a vibrato pitch curve from the nine tables, blended by speed and depth (0 to 1). */
class CrudeVibCurveGenerator final : public CrudeVibCurveGeneratorBase
{
public:
    /** Starts the tables' build in the background when they are not there yet; must not run on
        the audio thread. */
    CrudeVibCurveGenerator();

    /** The lowest running rate taken; prepare counts a lower positive rate as this one. */
    static constexpr double minSampleRate = 8000.0;

    /** Takes the running rate (a rate that is not finite and positive is ignored, one below
        minSampleRate counts as minSampleRate), restarts the curve at phase 0 and takes the
        tables (waiting for their build if needed: not on the audio thread). */
    void prepare (double sampleRate) noexcept;

    void generate (float* out, const float* speed, const float* depth, int n) noexcept override;

    /** Moves the phase on exactly as generate would for n values at these speeds, writing no
        curve: what generate does when every depth it reads is 0 (its values are then +0). */
    void advance (const float* speed, int n) noexcept;

    /** Position in the curve tables, in frames of the 48000 Hz recording. */
    float getPhase() const noexcept { return phase; }
    void setPhase (float p) noexcept { phase = p; }

private:
    /** The phase step of one value at speed a (already within 0..maxSpeed). */
    void stepPhase (float a, float framesPerValue) noexcept;

    const VibratoCurveTables* tables;
    float phase = 0.0f;
    float inverseRate = 1.0f / 44100.0f;
};
} // namespace qrm
