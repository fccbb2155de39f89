#pragma once

#include "shared/ShapedPedal.h"

namespace EffectRack
{
/** Hard-clipping overdrive: fixed pre EQ, Drive, the steep FullOD clipper, Level, fixed post EQ,
    a two-band tone filter morphing over five presets and, unless HPLP is on, a fixed four-band
    output EQ. prepare and reset reach all eight banks, the output banks included, so those
    design at the running rate and start from silence like the others. */
class FullOD : public pedals::ShapedPedal<4>
{
public:
    enum Role { pre, post, tone, output };

    FullOD();

    const char* getName() const override { return "FullOD"; }
    int getTypeID() const override { return 123499; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 2, 4); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;
};
} // namespace EffectRack
