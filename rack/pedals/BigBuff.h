#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Fuzz pedal: fixed pre EQ, the BigBuff fuzz curve driven by Sustain and blended (0.788) with a
    dry copy, Level, a fixed mid EQ and a four-band tone filter morphing over five presets. */
class BigBuff : public pedals::ShapedPedal<3>
{
public:
    enum Role { pre, mid, tone };

    BigBuff();

    const char* getName() const override { return "BigBuff"; }
    int getTypeID() const override { return 123504; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

    /** The share of the shaped signal in the fuzz mix. */
    float blend = 0.788f;

private:
    void writeSections() noexcept override;

    pedals::WorkBuffer work;
};
} // namespace EffectRack
