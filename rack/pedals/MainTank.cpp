/*
 * Drives a five-bank distortion chain whose tone section is rewritten from the knobs on every
 * processed block. The constructor fixes the input and output EQ, lays out the low and high banks
 * from preset tables and gives the mid bank a single peak. The process method works out the two
 * gains, has writeSections update the three tone banks and then passes the audio through runChain.
 */
#include "MainTank.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

MainTank::MainTank()
{
    fillShaper (shaper, DriveCurve::mainTank);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        switch (role)
        {
            case input:
                configureBank (bank, { { 0, B::lowPass, 11569.2, 0.0844082, -14.88 }, { 1, B::highPass, 61.464, 0.215254, 12.48 },
                                       { 2, B::peaking, 823.602, 0.773738, 9.6 },      { 3, B::peaking, 1000, 0.682944, 2.88 },
                                       { 4, B::peaking, 868.327, 1.2356, 0.96 },       { 5, B::peaking, 375.289, 1.27477, 2.88 },
                                       { 6, B::peaking, 2754.85, 0.933056, 5.76 },     { 7, B::peaking, 536.344, 2.30633, 2.4 } });
                break;
            case output:
                configureBank (bank, { { 0, B::peaking, 113.43, 1.49002, 4 },          { 1, B::peaking, 2620.37, 0.641624, -3.84 },
                                       { 2, B::highShelf, 15724.9, 0.1677, -27.84 },   { 3, B::peaking, 4631.38, 0.962631, 8.64 },
                                       { 4, B::peaking, 283.402, 1.68811, 0.96 },      { 5, B::peaking, 781.057, 3.46021, 1.8 },
                                       { 6, B::peaking, 9563.8, 1.68811, 1.44 },       { 7, B::peaking, 1000, 0.148022, -1.7 } });
                break;
            case low:
                tonePreset (TonePreset::mainTankLow).configure (bank);
                break;
            case high:
                tonePreset (TonePreset::mainTankHigh).configure (bank);
                break;
            // Role mid: one flat peak as a starting point. Its gain and cutoff are overwritten by
            // writeSections, while the 0.232 set here stays in force.
            default:
                configureBank (bank, { { 0, B::peaking, 1000, 0.232, 0 } });
                break;
        }
    });
}

void MainTank::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Dist spans -24 dB to +24 dB, with unity gain at 0.5.
    const float dist = gainOfDecibels ((paramValue (1) - 0.5f) * 48.0f);
    writeSections();
    // Level only attenuates: -36 dB at 0, -24 dB at 0.5, -12 dB at 1.
    const float level = gainOfDecibels ((paramValue (6) - 1.5f) * 24.0f);

    // The banks are named in the order low, mid, high, which differs from the enum, where mid
    // comes last.
    runChain (channels, numSamples, dist, level, output, low, mid, high);
}

void MainTank::writeSections() noexcept
{
    // The exponent bends the sweep from 200 Hz to 5000 Hz so that the middle of the knob falls on
    // about 1000 Hz: 0.5 to the power 2.585 is about 1/6, and 4800 / 6 + 200 = 1000.
    const double midFreq = 200.0f + 4800.0f * std::pow (paramValue (3), 2.585f);
    // Mid is symmetrical: -15 dB at 0, flat at 0.5, +15 dB at 1.
    const double midGain = (2.0f * paramValue (4) - 1.0f) * 15.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        tonePreset (TonePreset::mainTankLow).apply (banks (ch, low), paramValue (2));
        tonePreset (TonePreset::mainTankHigh).apply (banks (ch, high), paramValue (5));
        // Section index 0 must match the one the constructor configured for the mid bank.
        banks (ch, mid).write (0, &PedalFilterBank::Section::gain, midGain);
        banks (ch, mid).write (0, &PedalFilterBank::Section::cutoff, midFreq);
    }
}
} // namespace EffectRack
