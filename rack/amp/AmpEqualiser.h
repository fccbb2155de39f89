#pragma once

#include "dsp/PedalFilterBank.h"

#include <array>

namespace EffectRack
{
/** The AMP's four-band peaking equaliser with an output level: a small private member (one
    PedalFilterBank per channel, sections 0-3 peaking, the rest disabled). The AMP writes the band
    fields and the level once per block, then calls processBands. Nothing allocates after
    construction. */
class AmpEqualiser
{
public:
    struct Band
    {
        double frequency = 1000.0, gainDb = 0.0, Q = 0.7;
    };

    AmpEqualiser();
    ~AmpEqualiser();
    AmpEqualiser (const AmpEqualiser&) = delete;
    AmpEqualiser& operator= (const AmpEqualiser&) = delete;

    void prepare (double sampleRate) noexcept;

    /** Clears the filter memories. */
    void reset() noexcept;

    /** Runs the bands and the level over n samples of both channels in place (buffers padded to 4). */
    void processBands (float* const* channels, int n) noexcept;

    std::array<Band, 4> bands;
    float levelDb = 0.0f;

private:
    PedalFilterBank* banks[2] { nullptr, nullptr };
};
} // namespace EffectRack
