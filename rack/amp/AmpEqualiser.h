#pragma once

#include "PEQ.h"

#include <array>

namespace EffectRack
{
/** The AMP's four-band equaliser with an output level: each band adds (A^2 - 1) times a band-pass
    of its frequency to the dry signal (A = 10^(gain / 40); the band-pass's alpha is
    sin w / (Q min (A, 1)), so a cut is wider than a boost of the same size), then the level
    scales the result. The AMP writes the band fields and the level once per block, then calls
    processBands. The filtering is the PEQ effect's own four-band equaliser (PEQ::Bands); this
    class only keeps the AMP's band fields. Nothing allocates. */
class AmpEqualiser
{
public:
    struct Band
    {
        double frequency = 1000.0, gainDb = 0.0, Q = 0.7;
    };

    void prepare (double sampleRate) noexcept;

    /** Clears the filter memories. */
    void reset() noexcept;

    /** Runs the bands and the level over n samples of both channels in place. */
    void processBands (float* const* channels, int n) noexcept;

    std::array<Band, 4> bands;
    float levelDb = 0.0f;

private:
    double rate = 44100.0;
    PEQ::Bands peq;
};
} // namespace EffectRack
