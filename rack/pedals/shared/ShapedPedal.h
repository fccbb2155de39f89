#pragma once

#include "PedalSupport.h"
#include "dsp/ShaperTable.h"

namespace EffectRack::pedals
{
/** The common body of the drive pedals built as "input bank -> gain -> shaper -> gain -> later
    banks": the shaper table, `nBanks` banks per channel, prepare/reset over all of them, and the
    chain itself. A pedal keeps its own constants, curve, sections and knob mappings; it writes its
    knob-driven section settings in `writeSections`, which runs each block from its process and
    in prepare, so that a prepared pedal starts at its current settings. */
template <int nBanks>
class ShapedPedal : public RackEffect
{
public:
    void reset() override { banks.reset(); }

    void prepare (double sampleRate) override
    {
        if (getParamHost() != nullptr)
            writeSections();
        banks.prepare (sampleRate);
    }

protected:
    /** Writes the knob-driven section settings of both channels. */
    virtual void writeSections() noexcept = 0;

    /** Bank of role 0, times `drive`, the shaper, times `level`, then the banks of `after` in
        that order, on `count` samples of channel ch. */
    template <typename... Roles>
    void runChain (int ch, float* x, int count, float drive, float level, Roles... after) noexcept
    {
        banks (ch, 0).process (x, count);
        scale (x, count, drive);
        shaper.process (x, count);
        scale (x, count, level);
        (banks (ch, (int) after).process (x, count), ...);
    }

    /** The same with a clean copy blended back after the shaper: clean = input-bank output ×
        `cleanGain` (into `clean`), then (wet × shaped + (1 − wet) × clean) × level. */
    template <typename... Roles>
    void runBlendedChain (int ch, float* x, float* clean, int count, float cleanGain, float drive, float wet,
                          float level, Roles... after) noexcept
    {
        banks (ch, 0).process (x, count);
        for (int i = 0; i < count; ++i)
            clean[i] = x[i] * cleanGain;
        scale (x, count, drive);
        shaper.process (x, count);
        for (int i = 0; i < count; ++i)
            x[i] = (wet * x[i] + (1.0f - wet) * clean[i]) * level;
        (banks (ch, (int) after).process (x, count), ...);
    }

    ShaperTable shaper;
    PedalBanks<nBanks> banks;
};
} // namespace EffectRack::pedals
