/*
 * Drives a stereo block through a fixed bank, a soft clipping curve, a second fixed bank and a
 * tone filter. The constructor fills the curve and registers the three bank layouts. For each
 * block, process converts the Drive and Level knobs, has writeSections set the tone bank, and
 * passes the rest to runChain, which works directly on the channels.
 */
#include "DriveSound.h"

#include "shared/DriveCurves.h"
#include "shared/TonePresets.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

DriveSound::DriveSound()
{
    fillShaper (shaper, DriveCurve::driveSound);
    // The callback gets only a bank and its role number and captures nothing, so a layout cannot
    // depend on knobs; those reach the tone bank through writeSections.
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        if (role == pre)
            configureBank (bank, { { 0, B::peaking, 132.097, 0.566329, -6.72 }, { 1, B::peaking, 144.807, 1.44424, 2.4 },
                                   { 2, B::peaking, 238.754, 0.962631, 3.36 },  { 3, B::peaking, 823.601, 0.584284, 9.6 },
                                   { 4, B::peaking, 480.963, 0.515722, 8.16 },  { 5, B::peaking, 3996.85, 0.389444, 10.56 },
                                   { 6, B::peaking, 2800, 1.68811, 3.84 },      { 7, B::peaking, 5107.12, 1.0571, 3.84 } });
        else if (role == post)
            configureBank (bank, { { 0, B::peaking, 80, 0.602804, 10.08 },      { 1, B::peaking, 206.583, 1.79682, 3.36 },
                                   { 2, B::peaking, 335.645, 1.19764, 7.68 },   { 3, B::peaking, 3711.8, 0.377479, 7.68 },
                                   { 4, B::peaking, 109.966, 0.823567, 3.36 },  { 5, B::peaking, 1043.66, 3.56989, 2.4 },
                                   { 6, B::peaking, 13334.6, 1.02462, 2.88 },   { 7, B::peaking, 1887.71, 1.74162, 1.44 } });
        else
            tonePreset (TonePreset::driveSoundTone).configure (bank);
    });
}

void DriveSound::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    // Returning here also keeps writeSections from touching banks that are not ready.
    if (! banks.ready())
        return;   // released: passes its input through
    // Spans -9 to +9 dB with unity at 0.5.
    const float drive = gainOfDecibels ((paramValue (1) - 0.5f) * 18.0f);
    // Always attenuates: -36 dB at 0, -27 dB at 0.5 and -18 dB at 1.
    const float level = gainOfDecibels ((paramValue (3) - 2.0f) * 18.0f);
    writeSections();

    runChain (channels, numSamples, drive, level, post, tone);
}

void DriveSound::writeSections() noexcept
{
    // Both channels take the same knob value, and the preset must match the one configured in the
    // constructor.
    for (int ch = 0; ch < 2; ++ch)
        tonePreset (TonePreset::driveSoundTone).apply (banks (ch, tone), paramValue (2));
}
} // namespace EffectRack
