#pragma once

#include "shared/ShapedPedal.h"
#include "dsp/ShaperTable.h"

namespace EffectRack
{
/** Amplifier-voiced drive with two input channels: a normal and a brilliant path (own voicing
    EQ, gain, curve and post EQ each) mixed, the brilliant path pulled down when both volumes are
    high, then a four-band tone stage (Low, Mid Freq, Mid, High, Presence; each knob writes
    10^((v - 0.5) x 36 / 20) into its section's dB gain field, boost only) and Level. */
class Voc30 : public pedals::BankedPedal<5>
{
public:
    enum Role { normalPre, normalPost, brilliantPre, brilliantPost, tone };

    Voc30();

    const char* getName() const override { return "Voc30"; }
    int getTypeID() const override { return 123505; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void handleInit() override { pedals::installPercentTexts (*this, 1, 8); }

    const PedalFilterBank& bank (int channel, Role role) const noexcept { return banks (channel, role); }

private:
    void writeSections() noexcept override;

    ShaperTable normalCurve, brilliantCurve;
    pedals::WorkBuffer work;
    std::array<pedals::KnobCache, 9> gains;   ///< normal, brilliant, level, attenuation, the four bands, mid frequency
};
} // namespace EffectRack
