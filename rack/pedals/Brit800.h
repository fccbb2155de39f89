#pragma once

#include "shared/PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Two-channel amplifier-style drive: a normal path (Gain, gentle curve) and a lead path (Lead
    Gain, harder curve), each with fixed EQs around its curve, summed, then Level and a four-band
    tone stack (Low, Mid, High, Presence) whose knobs write 10^((v - 0.5) x 36 / 20) into the
    sections' dB gain fields (boost only, 0.126 to 7.94 dB). */
class Brit800 : public RackEffect
{
public:
    enum Role { leadPre, leadPost, normalPre, normalPost, tone };

    Brit800();

    const char* getName() const override { return "Brit800"; }
    int getTypeID() const override { return 123508; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { banks.reset(); }
    void prepare (double sampleRate) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 7); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    /** Writes the knob-driven section settings of both channels (each block, and in prepare so
        that a prepared pedal starts at its settings). */
    void writeSections() noexcept;

    ShaperTable leadCurve, normalCurve;
    pedals::PedalBanks<5> banks;
    pedals::WorkBuffer work;
};
} // namespace EffectRack
