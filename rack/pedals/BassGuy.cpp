/*
 * Runs a stereo block through fixed filters, a saturation curve and a tone stack set by knobs. The
 * constructor fills the curve and registers the layout of each filter bank by role. For each
 * block, process turns the knobs into gains, rewrites the tone sections and hands the gains and
 * roles to runChain; while the banks are not ready it stops before any of that.
 */
#include "BassGuy.h"

#include "shared/DriveCurves.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

BassGuy::BassGuy()
{
    fillShaper (shaper, DriveCurve::bassGuy);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        if (role == pre)
            configureBank (bank, { { 0, B::highPass, 51.6263, 1.02462, 0 },  { 1, B::peaking, 149.229, 0.823567, 2 },
                                   { 2, B::peaking, 361.534, 0.532068, -4 }, { 3, B::highShelf, 1887.71, 0.773739, 10.8 },
                                   { 4, B::peaking, 802.063, 0.993144, -1.44 }, { 5, B::peaking, 11032.8, 1.19764, 1.5 },
                                   { 6, B::peaking, 7346.63, 0.933056, 1.7 }, { 7, B::peaking, 4863.65, 1.79682, -1 } });
        else if (role == mid)
            configureBank (bank, { { 0, B::lowShelf, 20, 0.682944, -6.72 }, { 1, B::highShelf, 7896.4, 0.798264, -2.5 } });
        else
            configureToneStack (bank);
    });
}

void BassGuy::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    // Comes before the ready check, so the pass-through of a released pedal gets it too.
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Spans -12 to +12 dB with unity at 0.5; a knob at 0.75 gives +6 dB.
    const float volume = gainOfDecibels ((paramValue (6) - 0.5f) * 2.0f * 12.0f);
    writeSections();

    runChain (channels, numSamples, volume, 0.501187205f, mid, tone);
}

void BassGuy::writeSections() noexcept
{
    // The power curve gives the low end more knob travel: 0 maps to 380 Hz, 0.5 to about 1006 Hz
    // and 1 to 2800 Hz.
    const float midFreq = (float) (std::pow ((double) paramValue (2), 1.95) * 2420.0 + 380.0);
    const auto band = [this] (int k) { return gainOfDecibels ((paramValue (k) - 0.5f) * 36.0f); };
    const float bass = band (1), middle = band (3), treble = band (4), presence = band (5);
    for (int ch = 0; ch < 2; ++ch)
    {
        using S = PedalFilterBank::Section;
        // Each channel has its own tone bank, so both must get the same values or left and right
        // would be filtered differently.
        auto& t = banks (ch, tone);
        t.write (0, &S::gain, bass);
        t.write (1, &S::cutoff, midFreq);
        t.write (1, &S::gain, middle);
        t.write (2, &S::gain, treble);
        t.write (3, &S::gain, presence);
    }
}
} // namespace EffectRack
