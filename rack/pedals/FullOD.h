#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Hard-clipping overdrive: fixed pre EQ, Drive, the steep FullOD clipper, Level, fixed post EQ,
    a two-band tone filter morphing over five presets and, unless HPLP is on, a fixed four-band
    output EQ. prepare and reset reach all eight banks, the output banks included, so those
    design at the running rate and start from silence like the others. */
class FullOD : public RackEffect
{
public:
    enum Role { pre, post, tone, output };

    FullOD();

    const char* getName() const override { return "FullOD"; }
    int getTypeID() const override { return 123499; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 2, 4); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<4> banks;
};
} // namespace EffectRack
