#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"
#include "shared/DriveCurves.h"

namespace EffectRack
{
/** Fuzz pedal: fixed input EQ, Fuzz gain, the asymmetric FuzzFuzz curve, Volume, fixed output EQ
    and a hard limit of every output sample to [-0.76, 0.76]. */
class FuzzFuzz : public RackEffect
{
public:
    enum Role { input, output };
    static constexpr float outputLimit = 0.76f;

    FuzzFuzz();

    const char* getName() const override { return "FuzzFuzz"; }
    int getTypeID() const override { return 123500; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override { banks.prepare (sampleRate); }
    void release() override { banks.release(); }
    void handleInit() override { pedals::installPercentTexts (*this, 1, 2); }

private:
    pedals::SharedShaper shaper;   // process-wide tables
    pedals::PedalBanks<2> banks;
};
} // namespace EffectRack
