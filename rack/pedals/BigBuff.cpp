/*
 * Shapes a stereo block with a fuzz curve, mixes the result with a dry copy and filters it through
 * a fixed and a knob-driven bank. The constructor sets up the curve and the bank layouts; process
 * converts the knobs, refreshes the tone bank and runs the chain inside the work buffer, which
 * supplies the room for the dry copy. The tone bank depends on one preset used in two places, the
 * constructor and writeSections.
 */
#include "BigBuff.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

BigBuff::BigBuff()
{
    fillShaper (shaper, DriveCurve::bigBuff);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        if (role == pre)
            configureBank (bank, { { 4, B::peaking, 613.989, 0.726926, 4.8 }, { 5, B::peaking, 37.2805, 0.243872, -2.4 },
                                   { 6, B::peaking, 721.112, 0.749967, 1.44 }, { 7, B::lowPass, 2430.37, 0.962631, 0 } });
        else if (role == mid)
            configureBank (bank, { { 0, B::highPass, 62.4329, 0.682944, 0 },   { 1, B::peaking, 245.715, 1.79682, 0.48 },
                                   { 2, B::peaking, 72.6176, 1.19764, -3.84 },  { 3, B::peaking, 1318.72, 0.377479, -10.08 },
                                   { 4, B::peaking, 2492.19, 0.566333, 1.44 },  { 5, B::lowPass, 19872.9, 0.333184, 0 },
                                   { 6, B::peaking, 11846.9, 0.189995, -4.8 },  { 7, B::peaking, 396.702, 0.229117, -1.44 } });
        else
            tonePreset (TonePreset::bigBuffTone).configure (bank);
    });
}

void BigBuff::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Runs from -21.6 dB at 0 to -3.6 dB at 1, so this stage only attenuates.
    const float level = gainOfDecibels ((paramValue (1) - 1.2f) * 18.0f);
    // Full Sustain is unity and 0 is -24 dB: the knob backs the signal off from the curve instead
    // of boosting it.
    const float sustain = gainOfDecibels ((paramValue (3) - 1.0f) * 24.0f);
    // Written before the chain runs, so this block is already filtered with the current Tone knob.
    writeSections();

    work.run (channels, numSamples, scratch, [&] (float** ch, float** dry, int n)
    {
        runBlendedChain (ch, dry, n, 0.895364761f, sustain, blend, level, mid, tone);
    });
}

void BigBuff::writeSections() noexcept
{
    // Must name the preset the constructor configured, since apply writes into the sections laid
    // out there.
    for (int ch = 0; ch < 2; ++ch)
        tonePreset (TonePreset::bigBuffTone).apply (banks (ch, tone), paramValue (2));
}
} // namespace EffectRack
