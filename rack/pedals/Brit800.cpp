/*
 * Splits a stereo block into a normal and a lead path, each with its own gain, curve and pair of
 * filter banks, then sums them, applies the level and filters the sum through a shared tone stack.
 * The constructor fills both curves and registers five bank layouts by role. The work buffer lends
 * process the second pair of channels that the lead path needs. Every knob conversion goes through
 * its own slot in gains, shared out between process and writeSections.
 */
#include "Brit800.h"

#include "shared/DriveCurves.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

Brit800::Brit800()
{
    fillShaper (leadCurve, DriveCurve::brit800Lead);
    fillShaper (normalCurve, DriveCurve::brit800Normal);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        switch (role)
        {
            case leadPre:
                configureBank (bank, { { 0, B::lowShelf, 27.1414, 0.515721, -18.72 }, { 1, B::highShelf, 683.589, 0.584284, 9.6 },
                                       { 2, B::highShelf, 10520.4, 0.602804, -8.5 }, { 3, B::peaking, 7708.87, 1.02462, 0.48 },
                                       { 4, B::peaking, 2311.12, 0.90439, 1.2 },     { 5, B::peaking, 4631.38, 1.12518, -0.2 },
                                       { 6, B::peaking, 1188.9, 0.876604, 0.4 } });
                break;
            case leadPost:
                configureBank (bank, { { 0, B::lowPass, 10386.8, 0.726925, 0 },  { 1, B::peaking, 3042.99, 0.933057, 2 },
                                       { 2, B::peaking, 5362.3, 1.27477, 1.4 },   { 3, B::peaking, 1099.61, 1.27476, -1.6 },
                                       { 4, B::peaking, 647.911, 1.12518, -2 },   { 5, B::highPass, 35.1346, 0.661962, 0 },
                                       { 6, B::peaking, 128, 1.35686, 1.2 },      { 7, B::peaking, 225.373, 0.773739, 2.2 } });
                break;
            case normalPre:
                configureBank (bank, { { 0, B::peaking, 142.182, 0.322947, 3.5 }, { 1, B::peaking, 507.947, 1.12518, -1.8 },
                                       { 2, B::peaking, 28.1084, 0.876604, 9.6 }, { 3, B::peaking, 72.6176, 1.97316, -3.2 },
                                       { 4, B::peaking, 91.0646, 3.05417, -1.8 }, { 6, B::peaking, 5768.23, 0.222077, 6.72 },
                                       { 7, B::highShelf, 10773.6, 0.704592, -8.64 } });
                break;
            case normalPost:
                configureBank (bank, { { 0, B::lowShelf, 20, 0.661962, -55.2 } });
                break;
            // Only the tone role is left for this case; a new role needs its own case or it would
            // be given the tone stack.
            default:
                configureToneStack (bank);
                break;
        }
    });
}

void Brit800::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // The square root makes the gain rise fast at the start of the travel: 0 gives -40 dB, 0.25
    // gives -8 dB and 1 gives +24 dB.
    const float normalGain = gains[0] (paramValue (1), [] (float v) { return gainOfDecibels ((std::sqrt ((double) v) - 0.5) * 64.0 - 8.0); });
    // Same square-root taper with a wider span: -40 dB at 0, unity at 0.25 and +40 dB at 1.
    const float leadGain = gains[1] (paramValue (6), [] (float v) { return gainOfDecibels ((std::sqrt ((double) v) - 0.5) * 80.0); });
    // Linear in dB, from -40 dB at 0 through -27.5 dB at 0.5 to -15 dB at 1, which offsets the
    // large path gains above.
    const float level = gains[2] (paramValue (7), [] (float v) { return gainOfDecibels ((v - 0.5f) * 25.0f - 27.5f); });
    writeSections();

    // Both channels of both paths go through their banks together (PedalBanks::processTwoPairs),
    // the tone stack as a channel pair (PedalFilterBank::processPair).
    work.run (channels, numSamples, scratch, [&] (float** x, float** lead, int n)
    {
        // Both paths start from the same input and work in place, so the lead copy has to be taken
        // before the normal path overwrites x.
        for (int c = 0; c < 2; ++c)
            std::copy (x[c], x[c] + n, lead[c]);
        runShapedPaths (banks, { normalPre, normalGain, normalCurve, normalPost, x }, { leadPre, leadGain, leadCurve, leadPost, lead }, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] = (x[c][i] + lead[c][i]) * level;
        // Filters the sum, so the tone knobs act on both paths alike.
        banks.processPair (tone, x, n);
    });
}

void Brit800::writeSections() noexcept
{
    const auto band = [this] (int k) {
        // Slots 0 to 2 belong to process, so knob k uses slot k + 1: knob 2 takes slot 3 and knob
        // 5 takes slot 6, the last of the seven.
        return gains[1 + k] (paramValue (k), [] (float v) { return gainOfDecibels ((v - 0.5f) * 36.0f); });
    };
    // Read once ahead of the channel loop, so both channels get identical values; knobs 2 to 5 map
    // to tone sections 0 to 3 in order.
    const float bands[4] { band (2), band (3), band (4), band (5) };
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 4; ++s)
            banks (ch, tone).write (s, &B::Section::gain, bands[s]);
}
} // namespace EffectRack
