#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

namespace EffectRack
{
/** Four-band parametric equaliser with an output level. Each band adds (A^2 - 1) times a
    constant-peak band-pass of the input to the input; the four bands hear the same input.

    The DSP is the plain member class PEQ::Bands, which other effects (the AMP's pre/post EQ) hold
    directly without being a chain effect: fill a Bands::Settings with real units, call
    process (left, right, n, sampleRate, settings) per block and reset() to clear the memories. */
class PEQ : public RackEffect
{
public:
    /** The band processor: four lanes, memories per channel, coefficients per block. */
    class Bands
    {
    public:
        struct Settings
        {
            float levelDb = 0.0f;
            float frequencyHz[4] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
            float gainDb[4] {};
            float q[4] { 1.0f, 1.0f, 1.0f, 1.0f };
        };

        /** Clears the band memories of both channels. */
        void reset() noexcept;

        /** Equalises the two buffers in place (right may be null for a mono owner). Allocation-
            free; sampleRate not finite or not positive counts as 44100. */
        void process (float* left, float* right, int numSamples, double sampleRate, const Settings& settings) noexcept;

    private:
        struct alignas (16) Memory
        {
            float y1[4] {}, y2[4] {};   // first: loaded as aligned four-lane vectors
            float x1 = 0.0f, x2 = 0.0f;
        };
        Memory memory[2];

        /** The coefficients of the last block's settings and rate, kept while they stay the same
            (the sines, cosines and powers cost as much as a 16-frame block's filtering). */
        struct alignas (16) Coefficients
        {
            float b0[4], b2[4], a1[4], a2[4], weight[4], level;
        };
        Coefficients coefficients {};
        Settings lastSettings {};
        float lastRate = 0.0f;   // 0: nothing computed yet
    };

    const char* getName() const override { return "PEQ"; }
    int getTypeID() const override { return 123480; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { bands.reset(); }
    void prepare (double) override {}
    void handleInit() override;

    /** Reads the mapped controls of the parameters and runs the bands on the two channels. */
    void processBands (float** channels, int numSamples);

    /** The mappings of the parameter table. */
    static float frequencyHz (float v) noexcept { return 19970.0f * std::pow (v, 4.3f) + 30.0f; }
    static float gainDb (float v) noexcept;
    static float quality (float v) noexcept { return 13.4f * v * v * v + 0.6f; }

    /** The texts of the parameter table (no blank before the units). */
    static juce::String frequencyText (float hz);
    static juce::String gainText (float db) { return fx::fixed (db, 1) + "dB"; }

    /** 2^x by the fast polynomial (x limited to -127..127). */
    static float fastExp2 (float x) noexcept;

    /** The mapped controls of the last block: level, then frequency, gain and Q of bands 1 to 4. */
    const float* lastControls() const noexcept { return controls; }

private:
    Bands bands;
    float controls[13] {};
};
} // namespace EffectRack
