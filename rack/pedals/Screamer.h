#pragma once

#include "shared/PedalSupport.h"
#include "dsp/CrossUpSampleProcessor.h"
#include "filters/IirFilter.h"

#include <array>
#include <limits>

namespace EffectRack
{
/** The Screamer's tone stage: the sum of a third-order Butterworth low-pass and a third-order
    Butterworth high-pass at 887.5 Hz (bilinear, prewarped at the base rate), the high-pass
    weighted by a gain that follows the target in dB through a 0.999 one-pole smoother per
    sample. At 0 dB it passes every frequency at unity magnitude. Single precision. */
class ScreamerTone
{
public:
    ScreamerTone() noexcept { design(); }

    /** Sets the prewarp for a rate (truncated to an integer, limited to 1 .. 192000), designs the
        filters for it and clears. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter values and the smoothed gain (0 dB). */
    void clear() noexcept;

    /** Both channels at once (one SSE pair, each lane with the scalar order of operations). */
    void process (float* left, float* right, int n, float targetDb) noexcept;

    float smoothedDb() const noexcept { return toneDb; }

private:
    void design() noexcept;

    struct Channel
    {
        float x1 = 0, h = 0, u1 = 0, u2 = 0, l = 0, w1 = 0, w2 = 0;
    };

    /** The filter terms of the prewarp (worked out once per rate). */
    struct Terms
    {
        float g, p, q, m, k, a1, a2;
    };

    std::array<Channel, 2> state {};
    Terms terms {};
    float toneDb = 0.0f, toneFactor = 1.0f;
    float prewarp = 3.14159f / 48000.0f;
};

/** Overdrive with a 2x oversampled soft clipper (at rates up to 48 kHz; none above): a first-order
    high-pass at 887.5 Hz, the clipper (1.5 s - s^3) d with s = clamp (x, -1, 1), limited to
    +-3.6 and added to the unclipped signal, a first-order low-pass at 887.5 Hz, then a tone stage
    that splits at 887.5 Hz into third-order Butterworth halves and weights the upper one by the
    smoothed Tone gain (-10 .. +10 dB); at 0 dB the tone stage passes every frequency at unity.

    The pre-filter, the oversampling filters, the clipper and the post-filter of a block run in
    two passes over pieces of at most 64 frames, both channels at once, with the arithmetic of
    IirCascade and CrossFixedIIR in their order (the same bits); the work buffers are the pedal's
    own, so it takes nothing from the arena. */
class Screamer : public RackEffect, public CrossUpSampleProcessor
{
public:
    static constexpr double toneFrequency = 887.5;
    static constexpr int maxPiece = 64;

    Screamer();

    const char* getName() const override { return "Screamer"; }
    int getTypeID() const override { return 123477; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double sampleRate) override;
    void reset() override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    void prepareOversampled (double oversampledRate) override {}
    void processOversampled (double* frames, int numFrames, AlignedScratchArena& scratch) override;

    /** Lets the oversampled stages run the up- and down-sampling cascades side by side in one
        loop where the processor has AVX-512VL (the default), or keeps them on the SSE2 passes
        (tests compare the two: the same bits). Any thread; a block in progress finishes on its
        loop. */
    static void allowWideLoop (bool allowed) noexcept;

    /** The output gain of the clipper stage for raw Drive and Level values. */
    static double outputGain (float drive, float level) noexcept;

private:
    void processPiece (float* left, float* right, int n, double drive, double gain) noexcept;
    double cachedOutputGain (float drive, float level) noexcept;

    ButterworthFilter preFilter, postFilter;
    std::array<IirCascadeState, 2> preState {}, postState {};
    ScreamerTone tone;
    float toneTarget = 0.0f;
    float lastDrive = std::numeric_limits<float>::quiet_NaN(), lastLevel = 0.0f;
    double lastGain = 0.0;
    /** The clipped oversampled frames of a piece, between the two passes. */
    alignas (16) std::array<double, 2 * 2 * maxPiece> work {};
};
} // namespace EffectRack
