#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Distortion with a three-band tone section: fixed input EQ, Dist, the MainTank saturator,
    Level, fixed output EQ, then the Low tone bank, a Mid peak (Mid Freq, Mid) and the High tone
    bank. */
class MainTank : public RackEffect
{
public:
    enum Role { input, output, low, high, mid };

    MainTank();

    const char* getName() const override { return "MainTank"; }
    int getTypeID() const override { return 123501; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 6); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable shaper;
    pedals::PedalBanks<5> banks;
};
} // namespace EffectRack
