/*
 * Runs a fixed chain of filter, gain, waveshaper, gain, filter and limiter in place on two
 * channels. The constructor fills the shaper and gives the banks one recipe per role; process runs
 * the chain only while those banks report ready. The knobs reach just the two gains, so the
 * filters stay as configured while audio runs.
 */
#include "FuzzFuzz.h"

#include "shared/DriveCurves.h"

namespace EffectRack
{
using namespace pedals;
using B = PedalFilterBank;

FuzzFuzz::FuzzFuzz()
{
    fillShaper (shaper, DriveCurve::fuzzFuzz);
    banks.setConfiguration ([] (PedalFilterBank& bank, int role)
    {
        if (role == input)
            configureBank (bank, { { 2, B::peaking, 149.229, 0.455204, 6.24 }, { 3, B::peaking, 760.572, 1.39987, -3.84 },
                                   { 4, B::peaking, 260.198, 1.35686, -0.96 } });
        else
            configureBank (bank, { { 0, B::lowShelf, 34.5044, 0.749967, -12.48 }, { 1, B::peaking, 128.267, 0.484519, -7.2 },
                                   { 2, B::peaking, 225.373, 1.85378, 0.96 },     { 3, B::peaking, 613.99, 1.2356, 1.44 },
                                   { 4, B::peaking, 3120.62, 0.0844082, -0.96 },  { 5, B::highShelf, 3279.6, 0.704592, 0.96 },
                                   { 6, B::highShelf, 7171.73, 1.31517, 0.48 },   { 7, B::lowPass, 20821.4, 0.414524, 0 } });
    });
}

void FuzzFuzz::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (! banks.ready())
        return;   // released: passes its input through
    // Volume goes from -40 dB at 0 through -23 dB at 0.5 to -6 dB at 1.
    const float volume = gainOfDecibels (((paramValue (1) - 0.5f) * 2.0f) * 17.0f - 23.0f);
    // The exponent 0.3 makes the low end of the knob steep: 0 gives -36 dB, 0.1 already about 0 dB
    // and 1 gives +36 dB.
    const float fuzz = gainOfDecibels ((std::pow ((double) paramValue (2), 0.3) - 0.5) * 72.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        banks (ch, input).process (x, numSamples);
        scale (x, numSamples, fuzz);
        shaper.process (x, numSamples);
        scale (x, numSamples, volume);
        banks (ch, output).process (x, numSamples);
        // Limiting comes last, so that boosts in the output EQ cannot carry a finite sample past
        // the limit.
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::clamp (x[i], -outputLimit, outputLimit);
    }
}
} // namespace EffectRack
