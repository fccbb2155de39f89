#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Overdrive pedal: fixed eight-band pre EQ, Drive, the DriveSound soft clipper, Level, fixed
    eight-band post EQ and a four-band tone filter morphing over five presets. */
class DriveSound : public pedals::ShapedPedal<3>
{
public:
    enum Role { pre, post, tone };

    DriveSound();

    const char* getName() const override { return "DriveSound"; }
    int getTypeID() const override { return 123502; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 3); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
