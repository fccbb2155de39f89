#pragma once

#include "shared/PedalSupport.h"

namespace EffectRack
{
/** The simplest drive: every sample through f(x) = (k + |x|) x / (|x| (k - 1) + x^2 + 1) with
    k = Drive + 1 (slope k at 0, f(1) = 1, tending to +-1), then -0.5 k dB of compensation and the
    Level gain. Drive (0 .. 32) and Level (-12 .. +12 dB) are read through the value mappings its
    handleInit installs. No filters, no state. */
class Overdrive : public RackEffect
{
public:
    const char* getName() const override { return "Overdrive"; }
    int getTypeID() const override { return 123478; }
    int getFixedNumber() const override { return 70; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override;

    /** The clipping function for slope k at 0. */
    static float clip (float x, float k) noexcept
    {
        const float a = std::abs (x);
        return ((k + a) * x) / (a * (k - 1.0f) + x * x + 1.0f);
    }
};
} // namespace EffectRack
