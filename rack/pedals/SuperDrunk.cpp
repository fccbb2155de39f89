/*
 * Sets up one shaping curve and three filter banks per channel, then blends a driven path with the
 * clean signal. The constructor supplies the curve and a recipe for each bank role; process turns
 * the knobs into gains, refreshes the tone section and hands the block to runBlendedChain.
 */
#include "SuperDrunk.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

SuperDrunk::SuperDrunk()
{
    fillShaper (shaper, DriveCurve::superDrunk);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        if (role == input)
            configureBank (bank, { { 3, B::peaking, 2142.67, 0.0818149, 0, false }, { 4, B::lowShelf, 97.0226, 0.401789, -27.36 },
                                   { 5, B::peaking, 2969.05, 1.09061, 0.96 },         { 6, B::peaking, 1252.21, 0.749967, 1.44 },
                                   { 7, B::highShelf, 8088.32, 0.0818149, 0, false } });
        else if (role == output)
            configureBank (bank, { { 0, B::lowShelf, 31.8608, 0.455204, -7.2 },  { 1, B::peaking, 200.646, 0.0956299, 5.76 },
                                   { 2, B::peaking, 63.5729, 1.0571, 1.44 },      { 3, B::peaking, 536.344, 1.53725, 0.25 },
                                   { 4, B::lowPass, 5768.23, 0.322947, 0 },       { 5, B::peaking, 2555.51, 1.63624, 0.96 },
                                   { 6, B::peaking, 1887.71, 1.53725, -0.48 },    { 7, B::peaking, 260.198, 1.16084, -0.1 } });
        else
            tonePreset (TonePreset::superDrunkTone).configure (bank);
    });
}

void SuperDrunk::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    // Comes before the ready check, so a block that is passed through has been treated too.
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Spans -24 to +24 dB, with 0 dB at the knob's centre.
    const float drive = gainOfDecibels ((paramValue (1) - 0.5f) * 48.0f);
    // The offset of 1.5 keeps Level below unity: -24 dB at 0, -16 dB at centre, -8 dB at 1.
    const float level = gainOfDecibels ((paramValue (3) - 1.5f) * 16.0f);
    writeSections();

    work.run (channels, numSamples, scratch, [&] (float** ch, float** clean, int n)
    {
        runBlendedChain (ch, clean, n, 0.70794576f, drive, wet, level, output, tone);
    });
}

void SuperDrunk::writeSections() noexcept
{
    // Both channels follow the same knob; the input and output banks are not touched here.
    for (int ch = 0; ch < 2; ++ch)
        tonePreset (TonePreset::superDrunkTone).apply (banks (ch, tone), paramValue (2));
}
} // namespace EffectRack
