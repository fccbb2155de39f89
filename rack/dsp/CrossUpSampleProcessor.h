#pragma once

#include "CrossFixedIIRWide.h"
#include "filters/AlignedScratchArena.h"

#include <array>
#include <memory>

namespace EffectRack
{
/** A fixed low-pass of five second-order sections for interpolation and decimation, on
    interleaved stereo doubles (both channels through the same coefficients, own memories).
    Section k: y = x + b1 x1 + x2 - a1 y1 - a2 y2, output y x gain_k. The output gain of section 5
    is the up-sampling gain (factor x the down-sampling gain, making up for zero-stuffing) or the
    down-sampling gain. One class per factor. */
class alignas (16) CrossFixedIIR
{
public:
    /** Coefficients of one section. */
    struct Coefficients
    {
        double b1, a1, a2, gain;
    };

    /** The five sections of a class; section 5's gain is given for down- and up-sampling. */
    struct Design
    {
        std::array<Coefficients, 5> sections;
        double downGain5;
        double upGain5;
    };

    virtual ~CrossFixedIIR() = default;

    /** Loads the class's coefficients, chooses section 5's output gain and clears every memory.
        The factor argument is not used (each class has its own). */
    virtual void init (int factor, bool forUpSampling) noexcept;

    /** Runs the five sections over numFrames interleaved stereo frames in place. */
    virtual void process (double* frames, int numFrames) noexcept;

    /** Lets process() use the AVX2/FMA loop where WideLoops::inUse() (off by default: owners whose
        output is recorded bit for bit keep the SSE2 loop). The wide loop rounds differently. */
    void allowWideLoop (bool allowed) noexcept { wideLoop = allowed; }

    /** Takes over the filter memories of another cascade of the same class (so that a second
        copy of a signal path goes on from where the first one stands). Allocates nothing. */
    void copyMemoriesFrom (const CrossFixedIIR& other) noexcept
    {
        for (size_t k = 0; k < 5; ++k)
            memories[k] = other.memories[k];
        memoriesHeld = other.memoriesHeld;
    }

    /** The current coefficients of section k (0-4). */
    const Coefficients& getSection (int k) const noexcept { return sections[(size_t) k]; }

    /** The five sections' memories, for an owner that runs the cascade inside a loop of its own
        (the same arithmetic as process(), so that both go on from the same state). */
    IirWide::Memory (&getMemories() noexcept)[5]
    {
        holdMemories (false);
        return memories;
    }

protected:
    explicit CrossFixedIIR (const Design& d) noexcept : design (d) {}

private:
    const Design& design;
    std::array<Coefficients, 5> sections {};
    IirWide::Memory memories[5] {};   ///< one lane per channel
    bool wideLoop = false;
    bool memoriesHeld = false;   ///< memories in the wide loops' form (holdMemories)

    /** Turns the memories into the wide loops' form (divided by the gains of the sections before
        each one) or back into the SSE2 loop's. */
    void holdMemories (bool held) noexcept;
};

/** Cascade for 2x oversampling. */
class CrossFixedIIR2X : public CrossFixedIIR
{
public:
    CrossFixedIIR2X() noexcept;
    static const Design& design() noexcept;
};

/** Cascade for 4x oversampling. */
class CrossFixedIIR4X : public CrossFixedIIR
{
public:
    CrossFixedIIR4X() noexcept;
    static const Design& design() noexcept;
};

/** Cascade for 8x oversampling (the class name is the one saved layouts and callers know). */
class CorssFixedIIR8X : public CrossFixedIIR
{
public:
    CorssFixedIIR8X() noexcept;
    static const Design& design() noexcept;
};

/** The oversampling frame of non-linear effects: zero-stuffs a stereo block to factor x the host
    rate, low-passes it, lets the owner process it at that rate (processOversampled), low-passes
    and decimates the result back. Factors 1, 2, 4 and 8 only; the oversampled block lives in the
    scratch arena, so processing allocates nothing.

    The owner calls prepareOversampling (factor, host rate) from its own prepare. */
class CrossUpSampleProcessor
{
public:
    virtual ~CrossUpSampleProcessor() = default;

    /** Oversampled processing of numFrames interleaved stereo frames in place. When the arena
        cannot hold the oversampled block, the owner processes the block at the host rate. */
    virtual void process (double* frames, int numFrames, AlignedScratchArena& scratch);

    /** The owner prepares its processing at factor x the host rate. */
    virtual void prepareOversampled (double oversampledRate) = 0;

    /** The owner's processing at the oversampled rate, in place. */
    virtual void processOversampled (double* frames, int numFrames, AlignedScratchArena& scratch) = 0;

    /** Zero-stuffing: each of count / 2 source frames is written followed by factor - 1 zero
        frames. False, and nothing written, for a factor other than 1, 2, 4 or 8. */
    static bool upSample (int factor, double* destination, const double* source, int count) noexcept;

    /** Decimation: destination frame i = source frame factor x i, for count / 2 destination frames.
        False, and nothing written, for a factor other than 1, 2, 4 or 8. */
    static bool downSample (int factor, double* destination, const double* source, int count) noexcept;

    /** The factor a stored setting stands for: the largest of 1, 2, 4, 8 not above it (so 6 and
        7 become 4, anything above 8 is 8, anything below 2 is 1). */
    static int factorFromSetting (int setting) noexcept;

    /** The owner's preparation: sets the factor in use (through factorFromSetting), creates a new
        pair of filters for 2, 4 or 8 (replacing the old pair) or removes them for 1, initialises
        them, then calls prepareOversampled (factor x hostRate). Not for the audio thread. */
    void prepareOversampling (int factorInUse, double hostRate);

    /** Scratch bytes process() takes for a block of maxFrames at the factor in use. */
    size_t scratchBytesFor (int maxFrames) const noexcept { return (size_t) factor * (size_t) maxFrames * 2 * sizeof (double); }

    int getFactor() const noexcept { return factor; }

    int factor = 1;            ///< the factor in use
    int requestedFactor = 1;   ///< what the owner asks for
    std::unique_ptr<CrossFixedIIR> upFilter;
    std::unique_ptr<CrossFixedIIR> downFilter;
};
} // namespace EffectRack
