/*
 * Drives the signal through a fixed voicing, a curve and a tone stack that follows four knobs. The
 * constructor supplies the curve and the bank recipes; process computes the volume, rewrites the
 * tone sections and lets runChain work on the channels in place.
 */
#include "TenderRev.h"

#include "shared/DriveCurves.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

TenderRev::TenderRev()
{
    fillShaper (shaper, DriveCurve::tenderRev);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        // The gains of 0 in the tone recipe and its 938 Hz middle are only starting values, since
        // writeSections replaces them before each chain run.
        if (role == pre)
            configureBank (bank, { { 0, B::peaking, 8691.54, 0.1677, 19 },     { 1, B::peaking, 891.543, 0.202231, 5.6 },
                                   { 2, B::peaking, 500, 1.53725, -4.5 },      { 3, B::peaking, 72.6176, 0.267805, 4.2 },
                                   { 4, B::peaking, 291.551, 1.02462, -2.4 },  { 5, B::peaking, 178.415, 1.74162, 0.48 },
                                   { 6, B::lowShelf, 31.1715, 0.849671, -2.4 }, { 7, B::peaking, 3711.8, 1.68811, -0.2 } });
        else if (role == post)
            configureBank (bank, { { 0, B::lowShelf, 25, 0.515721, -5.76 }, { 1, B::peaking, 67.9701, 1.39987, 0.5 } });
        else
            configureBank (bank, { { 0, B::peaking, 182, 0.267805, 0 }, { 1, B::peaking, 938, 0.285051, 0 },
                                   { 2, B::highShelf, 3562, 0.401788, 0 } });
    });
}

void TenderRev::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Spans -12 to +12 dB, with 0 dB at the knob's centre.
    const float volume = gainOfDecibels (((double) paramValue (1) - 0.5) * 2.0 * 12.0);
    writeSections();

    runChain (channels, numSamples, volume, 0.25118864f, post, tone);
}

void TenderRev::writeSections() noexcept
{
    const float treble = (paramValue (2) - 0.5f) * 2.0f * 18.0f;
    // Sweeps 380 to 2800 Hz; the exponent gives the low end more travel, so the knob's centre
    // lands near 1006 Hz rather than 1590.
    const float midFreq = (float) (std::pow ((double) paramValue (3), 1.95) * 2420.0 + 380.0);
    const float middle = (paramValue (4) - 0.5f) * 2.0f * 9.0f;
    const float bass = (paramValue (5) - 0.5f) * 2.0f * 9.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        using S = PedalFilterBank::Section;
        auto& t = banks (ch, tone);
        // The section numbers must match the tone recipe: 0 is bass, 1 middle, 2 treble. Gains go
        // in as decibels, up to 9 either way for bass and middle and 18 for treble.
        t.write (0, &S::gain, bass);
        t.write (1, &S::cutoff, midFreq);
        t.write (1, &S::gain, middle);
        t.write (2, &S::gain, treble);
    }
}
} // namespace EffectRack
