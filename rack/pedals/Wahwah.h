#pragma once

#include "shared/TempoSyncedLfo.h"

namespace EffectRack
{
/** Auto-wah: a two-pole resonator whose centre (450 Hz .. about 2216 Hz) and sharpness follow
    the Pedal knob plus a sine LFO, mixed with the dry signal, then the Level gain. Locals: 1 LFO
    Sync, 2 Pedal, 3 LFO Depth, 4 LFO Speed (10 v + 0.2 Hz), 5 Mix, 6 Level (12 v - 6 dB). reset
    keeps everything (the output stays continuous). */
class Wahwah : public RackEffect
{
public:
    const char* getName() const override { return "Wahwah"; }
    int getTypeID() const override { return 123487; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    /** The resonator centre in Hz at a pedal position 0..1. */
    static float centreFrequency (float position) noexcept { return 450.0f * std::pow (2.0f, 2.3f * position); }

private:
    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<1> blocks;
    float smoothedPedal = 0, inputGain = 0, bandwidthStep = 0, frequencyStep = 0, coefficient1 = 0, coefficient2 = 0;
    float y1[2] {}, y2[2] {};
};

} // namespace EffectRack
