#pragma once

#include "shared/TempoSyncedLfo.h"

#include <array>

namespace EffectRack
{
/** Four-stage feedback phaser: per channel, level-scaled input plus feedback through four
    second-order all-passes centred at 1.6, 1.6^2, 1.6^3 and 1.6^4 times one swept frequency,
    mixed with the dry signal. A triangle LFO sweeps between Freq and Freq + span (the right
    channel opposite with Stereo on). Locals: 1 Sync, 2 Stereo, 3 Speed (3 v^2 Hz), 4 Depth,
    5 Feedback (0.9 v), 6 Freq (200 v Hz), 7 Freq Width (pole bandwidth 800 v + 200 Hz), 8 Mix,
    9 Level (12 v - 6 dB). */
class Phaser : public RackEffect
{
public:
    const char* getName() const override { return "Phaser"; }
    int getTypeID() const override { return 123486; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { initialise (getSampleRate()); }
    void prepare (double sampleRate) override { initialise (sampleRate); }
    void handleInit() override;

    /** The centre frequency of stage j (1..4) for a swept frequency in Hz. */
    static float stageFrequency (int j, float sweptHz) noexcept;

private:
    struct Chain
    {
        std::array<float, 5> s1 {}, s2 {};   // one and two samples back, stages 1..4
        float lastOut = 0.0f;

        float run (float u, float r, float r2, const std::array<float, 5>& cosines) noexcept;
    };

    void initialise (double sampleRate) noexcept;

    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<1> blocks;
    float inverseRate = 1.0f;
    float smoothedWidth = 0, smoothedLow = 0, smoothedHigh = 0;
    Chain left, right;
};
} // namespace EffectRack
