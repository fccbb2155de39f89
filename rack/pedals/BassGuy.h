#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Drive pedal with an amplifier-style tone stack: fixed eight-band pre EQ, Volume, the BassGuy
    saturation curve, -6 dB, a fixed two-band EQ and a four-band tone stack (Bass, Mid Freq, Mid,
    Treble, Presence). The tone knobs write 10^((v - 0.5) x 36 / 20) into the sections' dB
    gain fields: every band boosts between 0.126 and 7.94 dB. */
class BassGuy : public pedals::ShapedPedal<3>
{
public:
    enum Role { pre, mid, tone };

    BassGuy();

    const char* getName() const override { return "BassGuy"; }
    int getTypeID() const override { return 123507; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 6); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }
    const ShaperTable& curve() const noexcept { return shaper; }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
