#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Drive pedal with an amplifier-style tone stack: fixed eight-band pre EQ, Volume, the BassGuy
    saturation curve, -6 dB, a fixed two-band EQ and a four-band tone stack (Bass, Mid Freq, Mid,
    Treble, Presence). The tone knobs write 10^((v - 0.5) x 36 / 20) into the sections' dB
    gain fields: every band boosts between 0.126 and 7.94 dB. */
class BassGuy : public RackEffect
{
public:
    enum Role { pre, mid, tone };

    BassGuy();

    const char* getName() const override { return "BassGuy"; }
    int getTypeID() const override { return 123507; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 6); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }
    const ShaperTable& curve() const noexcept { return shaper; }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<3> banks;
};
} // namespace EffectRack
