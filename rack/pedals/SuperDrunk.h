#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Mild overdrive with a clean blend: fixed input EQ, then 0.916 x the driven SuperDrunk curve plus
    0.084 x the clean signal at -3 dB, Level, fixed output EQ and one tone section following
    its preset table. */
class SuperDrunk : public pedals::ShapedPedal<3>
{
public:
    enum Role { input, output, tone };

    SuperDrunk();

    const char* getName() const override { return "SuperDrunk"; }
    int getTypeID() const override { return 123503; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

    /** The weight of the shaped path; the clean path has 1 - wet. */
    float wet = 0.916f;

private:
    void writeSections() noexcept override;

    pedals::WorkBuffer work;
};
} // namespace EffectRack
