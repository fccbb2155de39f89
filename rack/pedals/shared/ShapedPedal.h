#pragma once

#include "PedalSupport.h"
#include "DriveCurves.h"
#include "dsp/ShaperTable.h"

namespace EffectRack::pedals
{
/** The four-band tone stack (Low, Mid, High, Presence) of BassGuy, Brit800 and Voc30: peaks at
    182, 938 and 3689 Hz and a high shelf at 2949 Hz, all at 0 dB until the knobs write them. */
inline void configureToneStack (PedalFilterBank& bank) noexcept
{
    configureBank (bank, { { 0, PedalFilterBank::peaking, 182, 0.267805, 0 },     { 1, PedalFilterBank::peaking, 938, 0.285051, 0 },
                           { 2, PedalFilterBank::peaking, 3689.32, 0.251602, 0 }, { 3, PedalFilterBank::highShelf, 2949.37, 0.515721, 0 } });
}

/** One shaped path of a two-path pedal (Brit800, Voc30): the banks of role `pre`, times `gain`,
    `curve`, the banks of role `post`, on the channels `x[0]`, `x[1]`. */
struct ShapedPath
{
    int pre;
    float gain;
    const ShaperTable& curve;
    int post;
    float* const* x;
};

/** Both paths of a two-path pedal on both channels: each stage of the two paths runs on all four
    channels at once (PedalBanks::processTwoPairs), to the bit what one path after the other gives. */
template <int nBanks>
void runShapedPaths (PedalBanks<nBanks>& banks, const ShapedPath& first, const ShapedPath& second, int count) noexcept
{
    banks.processTwoPairs (first.pre, first.x, second.pre, second.x, count);
    for (const auto* path : { &first, &second })
        for (int c = 0; c < 2; ++c)
            path->curve.processScaled (path->x[c], count, path->gain);
    banks.processTwoPairs (first.post, first.x, second.post, second.x, count);
}

/** A pedal with `nBanks` banks per channel whose knob-driven section settings are written by
    `writeSections`, which runs each block from its process and in prepare, so that a prepared
    pedal starts at its current settings. prepare/reset reach every bank; the banks exist from
    prepare to release (PedalBanks), and process passes its input through without them. */
template <int nBanks>
class BankedPedal : public RackEffect
{
public:
    void reset() override { banks.reset(); }

    void prepare (double sampleRate) override
    {
        banks.make();
        if (getParamHost() != nullptr)
            writeSections();
        banks.prepare (sampleRate);
    }

    void release() override { banks.release(); }

protected:
    /** Writes the knob-driven section settings of both channels. */
    virtual void writeSections() noexcept = 0;

    PedalBanks<nBanks> banks;
};

/** The common body of the drive pedals built as "input bank -> gain -> shaper -> gain -> later
    banks": the banks, the shaper table and the chain itself, run on both channels at once. A
    pedal keeps its own constants, curve, sections and knob mappings. */
template <int nBanks>
class ShapedPedal : public BankedPedal<nBanks>
{
protected:
    using BankedPedal<nBanks>::banks;

    /** Both channels x[0], x[1] through the banks of role 0, times `drive`, the shaper, times
        `level`, then the banks of `after` in that order; each role's two banks run as a pair. */
    template <typename... Roles>
    void runChain (float* const* x, int count, float drive, float level, Roles... after) noexcept
    {
        banks.processPair (0, x, count);
        for (int c = 0; c < 2; ++c)
        {
            shaper.processScaled (x[c], count, drive);
            scale (x[c], count, level);
        }
        (banks.processPair ((int) after, x, count), ...);
    }

    /** The same with a clean copy blended back after the shaper: clean = input-bank output ×
        `cleanGain` (into `clean[c]`), then (wet × shaped + (1 − wet) × clean) × level. */
    template <typename... Roles>
    void runBlendedChain (float* const* x, float* const* clean, int count, float cleanGain, float drive, float wet,
                          float level, Roles... after) noexcept
    {
        banks.processPair (0, x, count);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < count; ++i)
                clean[c][i] = x[c][i] * cleanGain;
            shaper.processScaled (x[c], count, drive);
            for (int i = 0; i < count; ++i)
                x[c][i] = (wet * x[c][i] + (1.0f - wet) * clean[c][i]) * level;
        }
        (banks.processPair ((int) after, x, count), ...);
    }

    SharedShaper shaper;   // the process-wide table of the pedal's curve
};
} // namespace EffectRack::pedals
