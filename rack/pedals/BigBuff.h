#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Fuzz pedal: fixed pre EQ, the BigBuff fuzz curve driven by Sustain and blended (0.788) with a
    dry copy, Level, a fixed mid EQ and a four-band tone filter morphing over five presets. */
class BigBuff : public RackEffect
{
public:
    enum Role { pre, mid, tone };

    BigBuff();

    const char* getName() const override { return "BigBuff"; }
    int getTypeID() const override { return 123504; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

    /** The share of the shaped signal in the fuzz mix. */
    float blend = 0.788f;

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<3> banks;
    pedals::WorkBuffer work;
};
} // namespace EffectRack
