#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** High-gain metal distortion: fixed input EQ, Dist, the hard asymmetric HammerMetal curve,
    Level, fixed output EQ, then the Low and High tone banks following their preset tables. */
class HammerMetal : public RackEffect
{
public:
    enum Role { input, output, low, high };

    HammerMetal();

    const char* getName() const override { return "HammerMetal"; }
    int getTypeID() const override { return 123498; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 4); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<4> banks;
};
} // namespace EffectRack
