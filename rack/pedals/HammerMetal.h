#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** High-gain metal distortion: fixed input EQ, Dist, the hard asymmetric HammerMetal curve,
    Level, fixed output EQ, then the Low and High tone banks following their preset tables. */
class HammerMetal : public pedals::ShapedPedal<4>
{
public:
    enum Role { input, output, low, high };

    HammerMetal();

    const char* getName() const override { return "HammerMetal"; }
    int getTypeID() const override { return 123498; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 4); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
