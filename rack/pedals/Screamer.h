#pragma once

#include "shared/PedalSupport.h"
#include "dsp/CrossUpSampleProcessor.h"
#include "filters/IirFilter.h"

#include <array>

namespace EffectRack
{
/** The Screamer's tone stage: the sum of a third-order Butterworth low-pass and a third-order
    Butterworth high-pass at 887.5 Hz (bilinear, prewarped at the base rate), the high-pass
    weighted by a gain that follows the target in dB through a 0.999 one-pole smoother per
    sample. At 0 dB it passes every frequency at unity magnitude. Single precision. */
class ScreamerTone
{
public:
    /** Sets the prewarp for a rate (truncated to an integer, limited to 1 .. 192000) and clears. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter values and the smoothed gain (0 dB). */
    void clear() noexcept;

    void process (float* left, float* right, int n, float targetDb) noexcept;

    float smoothedDb() const noexcept { return toneDb; }

private:
    struct Channel
    {
        float x1 = 0, h = 0, u1 = 0, u2 = 0, l = 0, w1 = 0, w2 = 0;
    };

    std::array<Channel, 2> state {};
    float toneDb = 0.0f, toneFactor = 1.0f;
    float prewarp = 3.14159f / 48000.0f;
};

/** Overdrive with a 2x oversampled soft clipper (at rates up to 48 kHz; none above): a first-order
    high-pass at 887.5 Hz, the clipper (1.5 s - s^3) d with s = clamp (x, -1, 1), limited to
    +-3.6 and added to the unclipped signal, a first-order low-pass at 887.5 Hz, then a tone stage
    that splits at 887.5 Hz into third-order Butterworth halves and weights the upper one by the
    smoothed Tone gain (-10 .. +10 dB); at 0 dB the tone stage passes every frequency at unity.

    Work buffers are the pedal's own (blocks are handed over in pieces of at most 64 frames); the
    oversampling frame takes its block from the arena. */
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

    /** The output gain of the clipper stage for raw Drive and Level values. */
    static double outputGain (float drive, float level) noexcept;

private:
    void processPiece (float* left, float* right, int n, AlignedScratchArena& scratch) noexcept;

    ButterworthFilter preFilter, postFilter;
    std::array<IirCascadeState, 2> preState {}, postState {};
    ScreamerTone tone;
    float toneTarget = 0.0f;
    alignas (16) std::array<double, 2 * maxPiece> frames {};
    alignas (16) std::array<double, 2 * 2 * maxPiece> dry {};
};
} // namespace EffectRack
