#pragma once

#include "shared/PedalSupport.h"

namespace EffectRack
{
/** A pedal with a full set of distortion and tone controls (nine knobs and its switch) that
    leaves the audio unchanged: it can be placed, switched, automated and saved like every
    other effect; prepare and reset do nothing, process only clears bad samples as every effect
    does. */
class MetalBall : public RackEffect
{
public:
    const char* getName() const override { return "MetalBall"; }
    int getTypeID() const override { return 123509; }
    void handleInit() override { pedals::installPercentTexts (*this, 1, 9); }
    void process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&) override
    {
        clearBadSamples (channels, numSamples);
    }
};
} // namespace EffectRack
