#pragma once

#include "shared/TempoSyncedLfo.h"

namespace EffectRack
{
/** Talk box: two parallel band-pass formants per channel move in opposite directions with a
    vowel position (Pedal term plus a sine LFO); six times their sum is mixed with the dry signal,
    then the Level gain. Locals: 1 LFO Sync, 2 Pedal, 3 LFO Depth, 4 LFO Speed (10 v + 0.2 Hz),
    5 Mix, 6 Level (12 v - 6 dB). reset keeps everything. */
class Talker : public RackEffect
{
public:
    const char* getName() const override { return "Talker"; }
    int getTypeID() const override { return 123488; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double sampleRate) override;
    void handleInit() override;

private:
    struct Memory
    {
        float x1 = 0, x2 = 0, f1y1 = 0, f1y2 = 0, f2y1 = 0, f2y2 = 0;
    };

    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<3> blocks;
    float radiansPerHz = 0;
    float formant1Frequency = 0, formant1Q = 0, formant2Frequency = 0, formant2Q = 0;
    float vowelOffset = 0, lfoAmount = 0, smoothedLevel = 0, smoothedMix = 0;
    Memory memory[2];
};
} // namespace EffectRack
