#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Overdrive pedal: fixed eight-band pre EQ, Drive, the DriveSound soft clipper, Level, fixed
    eight-band post EQ and a four-band tone filter morphing over five presets. */
class DriveSound : public RackEffect
{
public:
    enum Role { pre, post, tone };

    DriveSound();

    const char* getName() const override { return "DriveSound"; }
    int getTypeID() const override { return 123502; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<3> banks;
};
} // namespace EffectRack
