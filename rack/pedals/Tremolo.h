#pragma once

#include "shared/TempoSyncedLfo.h"

namespace EffectRack
{
/** Tremolo: a sine LFO bent towards a square by Shape (|2u - 1|^(1 / (6 v + 1)) with the fast
    exp2/log2), smoothed per sample, modulates the amplitude (the right channel opposite with
    Stereo on), then the Level gain. Locals: 1 Sync, 2 Stereo, 3 Speed (15 v + 0.2 Hz), 4 Depth,
    5 Shape, 6 Level (12 v - 6 dB). reset keeps the smoothers (the base reset). */
class Tremolo : public RackEffect
{
public:
    const char* getName() const override { return "Tremolo"; }
    int getTypeID() const override { return 123483; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double) override { smoothedDepth = 0.0f; smoothedLfo = 0.0f; }
    void handleInit() override;

    /** The shaped LFO value of u (0..1) for the shape exponent e. */
    static float shape (float u, float e) noexcept;

private:
    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<1> blocks;
    float smoothedDepth = 0.0f, smoothedLfo = 0.0f;
};
} // namespace EffectRack
