/*
 * Overdrives a stereo block between fixed filter banks, follows it with a tone filter and ends in
 * an output bank that a choice parameter can bypass. The constructor fills the curve and registers
 * four bank layouts by role. For each block, process reads the knobs, updates the tone sections
 * and calls runChain, then filters the same channels through the output bank unless it is
 * bypassed.
 */
#include "FullOD.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

FullOD::FullOD()
{
    fillShaper (shaper, DriveCurve::fullOD);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        switch (role)
        {
            case pre:
                configureBank (bank, { { 0, B::lowShelf, 60.2804, 0.682944, -14.7781 }, { 1, B::highShelf, 2620.37, 0.726925, -9.0885 },
                                       { 2, B::highShelf, 9117.59, 0.414524, -14.1442 }, { 3, B::peaking, 163.234, 1.79682, 0.78564, false },
                                       { 4, B::peaking, 317.315, 1.35686, 1.20576 },     { 5, B::peaking, 1000, 0.726927, 9.2643 },
                                       { 6, B::peaking, 140.503, 0.849672, -1.1572 },    { 7, B::peaking, 4096.46, 0.661962, 9.6 } });
                break;
            case post:
                configureBank (bank, { { 0, B::lowShelf, 35.1346, 0.823567, -2.88, false }, { 1, B::bandPass, 149.229, 0.389444, 0 },
                                       { 2, B::peaking, 16480.9, 0.0818149, 8.16 },   { 3, B::lowShelf, 63.5729, 0.823567, 3.36 },
                                       { 4, B::peaking, 326.361, 1.85378, 0.48 },     { 5, B::peaking, 802.063, 1.39987, -0.96 } });
                break;
            case tone:
                // The same preset is applied in writeSections, so changing one means changing
                // both.
                tonePreset (TonePreset::fullODTone).configure (bank);
                break;
            // Serves the output role, the one bank that runChain is not told about.
            default:
                configureBank (bank, { { 0, B::highShelf, 128.267, 0.441219, -7.6 }, { 1, B::lowShelf, 308.502, 0.484519, -2.74 },
                                       { 2, B::peaking, 140.503, 0.532068, 1.8 },    { 3, B::peaking, 245.715, 1.02462, 0.48 } });
                break;
        }
    });
}

void FullOD::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    // Placed ahead of the ready check, so it also covers blocks that are only passed through.
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Choice index 1 leaves out the final bank; any other index keeps it.
    const bool skipOutput = paramChoice (1) == 1;
    // Spans -12 to +12 dB with unity at 0.5.
    const float drive = gainOfDecibels ((paramValue (2) - 0.5f) * 24.0f);
    // Runs from -18 dB at 0 to -6 dB at 1, so it never boosts.
    const float level = gainOfDecibels ((paramValue (4) - 1.5f) * 12.0f);
    // Has to come before runChain, or the tone bank would filter this block with the earlier knob
    // position.
    writeSections();

    runChain (channels, numSamples, drive, level, post, tone);
    // Runs last and in place, on channels that already hold the finished chain, so bypassing it
    // needs no copy or other routing.
    if (! skipOutput)
        banks.processPair (output, channels, numSamples);
}

void FullOD::writeSections() noexcept
{
    // The tone bank exists once per channel, and both get the value of knob 3 to keep the stereo
    // image even.
    for (int ch = 0; ch < 2; ++ch)
        tonePreset (TonePreset::fullODTone).apply (banks (ch, tone), paramValue (3));
}
} // namespace EffectRack
