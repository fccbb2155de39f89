#pragma once

#include "shared/ShapedPedal.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Two-channel amplifier-style drive: a normal path (Gain, gentle curve) and a lead path (Lead
    Gain, harder curve), each with fixed EQs around its curve, summed, then Level and a four-band
    tone stack (Low, Mid, High, Presence) whose knobs write 10^((v - 0.5) x 36 / 20) into the
    sections' dB gain fields (boost only, 0.126 to 7.94 dB). */
class Brit800 : public pedals::BankedPedal<5>
{
public:
    enum Role { leadPre, leadPost, normalPre, normalPost, tone };

    Brit800();

    const char* getName() const override { return "Brit800"; }
    int getTypeID() const override { return 123508; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 7); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;

    ShaperTable leadCurve, normalCurve;
    pedals::WorkBuffer work;
    std::array<pedals::KnobCache, 7> gains;   ///< normal, lead, level, then the bands of knobs 2-5
};
} // namespace EffectRack
