#pragma once

#include "RackEffect.h"
#include "dsp/PitchShiftDelay.h"

#include <array>
#include <memory>

namespace EffectRack
{
/** Expression-pedal pitch shifter: the Pedal (0 heel .. 1 toe) sweeps the shift between the
    Low (-24..0) and High (0..24) intervals; the shifted signal replaces the input and takes the
    Level gain (-16..+16 dB). Locals: 1 Level, 2 Low (choice of 25), 3 High (choice of 25), 4 Pedal. */
class PitchPedal : public RackEffect
{
public:
    PitchPedal();
    const char* getName() const override { return "PitchPedal"; }
    int getTypeID() const override { return 123496; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    /** The interval in semitones for Low index lo, High index hi and pedal p. */
    static float interval (int lowIndex, int highIndex, float pedal) noexcept;


private:
    /** From prepare to release. */
    std::unique_ptr<std::array<PitchShiftDelay, 2>> shifters;
};
} // namespace EffectRack
