#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Amplifier-voiced drive: fixed eight-band voicing EQ, Volume, the TenderRev tube-like curve,
    -12 dB, a two-band low-end EQ and a bass / sweepable middle / treble tone stack in dB. */
class TenderRev : public RackEffect
{
public:
    enum Role { pre, post, tone };

    TenderRev();

    const char* getName() const override { return "TenderRev"; }
    int getTypeID() const override { return 123506; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 5); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<3> banks;
};
} // namespace EffectRack
