#pragma once

#include "shared/TempoSyncedLfo.h"

#include <array>

namespace EffectRack
{
/** Tempo-locked step sequencer: three 16-step patterns (volume, balance, low-pass cut-off) run
    at 1/4, 1/8, 1/16 or 1/32 per step of the host tempo and, while the host plays, sit on the
    host's song position. Locals: 1 Pan Depth, 2 Clock, 3 Vol Depth, 4 Filter Q, 5 Filter Freq,
    6 Filter Depth, 7..22 Vol Step 1..16, 23..38 Pan Step 1..16, 39..54 Filter Step 1..16 (the
    step parameters are hidden from the host). The current step is published for the panel. */
class Stepper : public RackEffect
{
public:
    const char* getName() const override { return "Stepper"; }
    int getTypeID() const override { return 123493; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    /** Divider 1, 2, 4 or 8 of a Clock value. */
    static int divider (float clock) noexcept { return clock < 0.25f ? 1 : (clock < 0.5f ? 2 : (clock < 0.75f ? 4 : 8)); }

    /** The step the volume pattern reached at the end of the last block (0..15); the panel reads it. */
    juce::Atomic<int>& getCurrentStep() noexcept { return currentStep; }

    /** Lowest resonance the filter uses (Q = resonance / 2), so Filter Q at 0 stays finite. */
    static constexpr float minimumResonance = 0.1f;

private:
    juce::Atomic<int> currentStep { 0 };
    MultiBandOscillator volumeSequence, panSequence, filterSequence;
    pedals::ScratchBlocks<3> blocks;
    float sampleRate = 44100.0f;
    float piOverSampleRate = 0, baseCutoff = 0, smoothedBaseCutoff = 0, sweepCutoff = 0;
    float resonanceTarget = 0, smoothedResonance = 0, maxCutoff = 0;
    float w1[2] {}, w2[2] {};
};
} // namespace EffectRack
