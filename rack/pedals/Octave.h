#pragma once

#include "shared/TempoSyncedLfo.h"
#include "dsp/PitchShiftDelay.h"

#include <array>
#include <memory>

namespace EffectRack
{
/** Two-voice octave pedal: each voice shifts the input by a fixed interval (-24..+24 semitones)
    with a delay-line pitch shifter (30 ms window, 15 ms crossfade); both voices are added to the
    dry input by their Mix (0..2) and the sum takes the Level gain (-16..+16 dB). Locals: 1 Voice1
    (choice of 49, "-24".."24"), 2 Mix1, 3 Voice2, 4 Mix2, 5 Level. */
class Octave : public RackEffect
{
public:
    Octave();
    const char* getName() const override { return "Octave"; }
    int getTypeID() const override { return 123497; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;


private:
    /** From prepare to release. */
    std::unique_ptr<std::array<PitchShiftDelay, 4>> shifters;   // voice 1 L, R, voice 2 L, R
    pedals::ScratchBlocks<4> blocks;
};

} // namespace EffectRack
