#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Distortion with a three-band tone section: fixed input EQ, Dist, the MainTank saturator,
    Level, fixed output EQ, then the Low tone bank, a Mid peak (Mid Freq, Mid) and the High tone
    bank. */
class MainTank : public pedals::ShapedPedal<5>
{
public:
    enum Role { input, output, low, high, mid };

    MainTank();

    const char* getName() const override { return "MainTank"; }
    int getTypeID() const override { return 123501; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 6); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
