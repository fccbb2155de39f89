#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Amplifier-voiced drive: fixed eight-band voicing EQ, Volume, the TenderRev tube-like curve,
    -12 dB, a two-band low-end EQ and a bass / sweepable middle / treble tone stack in dB. */
class TenderRev : public pedals::ShapedPedal<3>
{
public:
    enum Role { pre, post, tone };

    TenderRev();

    const char* getName() const override { return "TenderRev"; }
    int getTypeID() const override { return 123506; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 5); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
