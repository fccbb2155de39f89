#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

namespace EffectRack
{
/** Feed-forward peak compressor per channel (no stereo link) with a filtered side chain (low-cut,
    high-cut, peaking EQ), look-ahead of up to 30 ms, a fixed 2 dB soft knee and a smoothed make-up
    level. Coefficients change at block boundaries; reset() keeps every memory (only prepare
    clears). */
class Compressor : public RackEffect
{
public:
    static constexpr int lineLength = 4096;
    static constexpr float kneeDb = 2.0f;

    const char* getName() const override { return "Compressor"; }
    int getTypeID() const override { return 123489; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    static float lowCutHz (float v) noexcept { return 1470.0f * v * v * v * v + 30.0f; }
    static float highCutHz (float v) noexcept { return 19500.0f * v * v * v * v + 500.0f; }
    static float peakHz (float v) noexcept { return 4700.0f * v * v * v * v + 300.0f; }
    static float peakQ (float v) noexcept { return 6.0f * v + 1.0f; }
    static float peakGainDb (float v) noexcept { return 24.0f * v - 12.0f; }
    static float lookaheadMs (float v) noexcept { return 30.0f * v; }
    static float thresholdDb (float v) noexcept { return 52.0f * v - 40.0f; }
    static float ratio (float v) noexcept { return 19.0f * v * v * v + 1.0f; }
    static float attackMs (float v) noexcept { return 50.0f * v; }
    static float releaseMs (float v) noexcept { return 950.0f * v * v + 50.0f; }
    static float levelDb (float v) noexcept { return 16.0f * v; }

    /** The gain reduction in dB (zero or negative) for an envelope level in dB. */
    static float reductionDb (float envelopeDb, float thresholdDb, float ratio) noexcept;

private:
    struct Channel
    {
        float line[lineLength] {};
        fx::FirstOrder lowCut, highCut;
        float w1 = 0.0f, w2 = 0.0f;
        float envelope = 0.0f;
    };

    float rate = 0.0f, fs = 1.0f, period = 1.0f, piOverFs = 0.0f, twoPiOverFs = 0.0f, samplesPerMs = 0.0f;
    juce::uint32 counter = 0;
    float levelTarget = 0.0f, level = 0.0f;
    Channel channel[2];
};
} // namespace EffectRack
