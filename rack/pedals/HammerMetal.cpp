/*
 * Sets up four filter banks per channel and feeds them through the shared shaped-pedal chain. The
 * input and output banks are fixed by the constructor, while the low and high banks take their
 * layout from preset tables there and their knob-dependent values from writeSections. Each block
 * converts the knobs to gains, updates the tone banks and only then runs the chain.
 */
#include "HammerMetal.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

HammerMetal::HammerMetal()
{
    fillShaper (shaper, DriveCurve::hammerMetal);
    // The lambda captures nothing, so a bank's design depends on its role alone and both channels
    // get the same sections.
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        switch (role)
        {
            case input:
                configureBank (bank, { { 0, B::lowShelf, 67.9701, 0.621911, -7.2 }, { 1, B::peaking, 82.7206, 1.12518, -7.68 },
                                       { 2, B::peaking, 158.44, 0.236379, -8.16 },   { 3, B::peaking, 442.99, 0.0818149, 0, false } });
                break;
            case output:
                configureBank (bank, { { 0, B::lowShelf, 44.8852, 0.455204, -4.32 }, { 1, B::peaking, 113.43, 2.30634, -0.76 },
                                       { 2, B::peaking, 2197.47, 0.222077, -4.32 },  { 3, B::lowPass, 20821.4, 0.215254, -4.32 },
                                       { 4, B::peaking, 13653.1, 0.35464, -3.36 },   { 5, B::peaking, 5107.12, 0.90439, 0.48 },
                                       { 6, B::peaking, 200.646, 1.49002, -1 } });
                break;
            case low:
                tonePreset (TonePreset::hammerMetalLow).configure (bank);
                break;
            // Role high lands here, as the one role without its own case.
            default:
                tonePreset (TonePreset::hammerMetalHigh).configure (bank);
                break;
        }
    });
}

void HammerMetal::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Dist spans -24 dB to +24 dB, with unity gain at 0.5.
    const float dist = gainOfDecibels ((paramValue (1) - 0.5f) * 48.0f);
    // Must precede runChain, so that this block is already filtered with the current Low and High
    // knobs.
    writeSections();
    // Level only attenuates: -27 dB at 0, -18 dB at 0.5, -9 dB at 1.
    const float level = gainOfDecibels ((paramValue (4) - 1.5f) * 18.0f);

    runChain (channels, numSamples, dist, level, output, low, high);
}

void HammerMetal::writeSections() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        tonePreset (TonePreset::hammerMetalLow).apply (banks (ch, low), paramValue (2));
        tonePreset (TonePreset::hammerMetalHigh).apply (banks (ch, high), paramValue (3));
    }
}
} // namespace EffectRack
