#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Mild overdrive with a clean blend: fixed input EQ, then 0.916 x the driven SuperDrunk curve plus
    0.084 x the clean signal at -3 dB, Level, fixed output EQ and one tone section following
    its preset table. */
class SuperDrunk : public RackEffect
{
public:
    enum Role { input, output, tone };

    SuperDrunk();

    const char* getName() const override { return "SuperDrunk"; }
    int getTypeID() const override { return 123503; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

    /** The weight of the shaped path; the clean path has 1 - wet. */
    float wet = 0.916f;

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<3> banks;
    pedals::WorkBuffer work;
};
} // namespace EffectRack
