/*
 * Feeds the same input through two separately voiced and driven paths, sums them and shapes the
 * sum with one tone stack and a level. process converts the knobs through the gains caches,
 * updates the tone sections, then works block by block with the second path in a scratch buffer.
 * The constructor only supplies the two curves and a recipe for each bank role.
 */
#include "Voc30.h"

#include "shared/DriveCurves.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

Voc30::Voc30()
{
    fillShaper (normalCurve, DriveCurve::voc30Normal);
    fillShaper (brilliantCurve, DriveCurve::voc30Brilliant);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        switch (role)
        {
            case normalPre:
                configureBank (bank, { { 0, B::lowShelf, 29.334, 0.773739, -11.52 }, { 1, B::peaking, 88.2063, 0.726925, 0.3 },
                                       { 2, B::highShelf, 11400, 0.515721, -5 },     { 3, B::peaking, 1220.17, 0.251602, -0.55 },
                                       { 4, B::peaking, 5107.12, 0.90439, -0.3 },    { 5, B::peaking, 163.234, 1.2356, -0.1 },
                                       { 6, B::peaking, 283.402, 1.85378, 0.2 },     { 7, B::peaking, 407.831, 2.37944, 0.15 } });
                break;
            case normalPost:
                configureBank (bank, { { 0, B::lowShelf, 20, 0.672371, -13.44 },  { 1, B::highShelf, 13023.3, 0.548933, -3.84 },
                                       { 2, B::peaking, 3621.2, 0.322947, -0.4 },  { 3, B::peaking, 990.412, 1.74162, 0.1 } });
                break;
            case brilliantPre:
                configureBank (bank, { { 0, B::lowShelf, 111.733, 0.515721, -16.32 }, { 1, B::highShelf, 419.251, 0.621911, 5.7 },
                                       { 2, B::peaking, 10031.1, 0.322947, 1 },       { 3, B::highShelf, 2311.12, 0.933056, -0.5 },
                                       { 4, B::peaking, 11032.8, 1.19764, 0.4 },      { 5, B::peaking, 8691.54, 1.58597, 0.2 },
                                       { 6, B::peaking, 4198.45, 1.49002, -0.1 } });
                break;
            case brilliantPost:
                configureBank (bank, { { 0, B::lowShelf, 27.9549, 0.661962, -8.44 }, { 1, B::peaking, 2686.8, 0.1677, 1.44 },
                                       { 2, B::peaking, 77.5296, 0.798264, 0.1 },     { 3, B::highShelf, 15359.6, 0.584284, 0.48 } });
                break;
            // Only the tone role gets here; writeSections later writes into its sections 0 to 3.
            default:
                configureToneStack (bank);
                break;
        }
    });
}

void Voc30::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    const float normal = paramValue (1), brilliant = paramValue (2);
    // Each conversion owns one slot of gains: 0 to 3 here, 4 to 8 in writeSections. A new knob
    // needs a slot of its own. This one spans -15 to +27 dB.
    const float normalGain = gains[0] (normal, [] (float v) { return gainOfDecibels ((v - 0.5f) * 2.0f * 21.0f + 6.0f); });
    // Spans -17 to +29 dB, a slightly wider range than the normal path, with the same +6 dB at
    // centre.
    const float brilliantGain = gains[1] (brilliant, [] (float v) { return gainOfDecibels ((v - 0.5f) * 2.0f * 23.0f + 6.0f); });
    writeSections();
    // Spans -21 to -3 dB, so Level only ever lowers the signal.
    const float level = gains[2] (paramValue (7), [] (float v) { return gainOfDecibels ((v - 0.5f) * 2.0f * 9.0f - 12.0f); });
    const float sum = normal + brilliant;
    // Acts on the sum of the raw knob values, not on the signal. Both knobs at 1 give (2 - 1) x -6
    // = -6 dB; a sum of 1.5 or less leaves the weight alone.
    const float attenuation = sum > 1.5f ? gains[3] (sum, [] (float v) { return gainOfDecibels ((v - 1.0f) * -6.0f); }) : 1.0f;
    const float brilliantWeight = 0.20417379f * attenuation;

    // Both channels of both paths go through their banks together (PedalBanks::processTwoPairs),
    // the tone stack as a channel pair (PedalFilterBank::processPair).
    work.run (channels, numSamples, scratch, [&] (float** x, float** y, int n)
    {
        // The paths work in place on x and y, so y needs its copy of the input before either one
        // runs.
        for (int c = 0; c < 2; ++c)
            std::copy (x[c], x[c] + n, y[c]);
        runShapedPaths (banks, { normalPre, normalGain, normalCurve, normalPost, x },
                        { brilliantPre, brilliantGain, brilliantCurve, brilliantPost, y }, n);
        // The normal path is mixed at -13 dB and the brilliant one at -13.8 dB before any
        // attenuation.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] = x[c][i] * 0.2238721f + y[c][i] * brilliantWeight;
        // Runs on the mixed signal, so one tone stack serves both paths; y is no longer needed
        // from here on.
        banks.processPair (tone, x, n);
        for (int c = 0; c < 2; ++c)
            scale (x[c], n, level);
    });
}

void Voc30::writeSections() noexcept
{
    // Converts knob k to a factor through cache slot: 1 at centre, about 0.126 at 0 and 7.94 at 1.
    const auto band = [this] (int slot, int k) {
        return gains[(size_t) slot] (paramValue (k), [] (float v) { return gainOfDecibels ((v - 0.5f) * 2.0f * 18.0f); });
    };
    // The pairs are cache slot and parameter. Parameters 4 and 7 are left out because they are the
    // middle frequency and the level.
    const float bands[4] { band (4, 3), band (5, 5), band (6, 6), band (7, 8) };
    // Sweeps 380 to 2800 Hz, with the knob's centre near 1006 Hz.
    const float midFreq = gains[8] (paramValue (4), [] (float v) { return (float) (std::pow ((double) v, 1.95) * 2420.0 + 380.0); });
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& t = banks (ch, tone);
        t.write (0, &B::Section::gain, bands[0]);
        t.write (1, &B::Section::cutoff, midFreq);
        t.write (1, &B::Section::gain, bands[1]);
        t.write (2, &B::Section::gain, bands[2]);
        t.write (3, &B::Section::gain, bands[3]);
    }
}
} // namespace EffectRack
