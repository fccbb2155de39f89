/*
 * Copies the band fields and the level into a settings struct on each call with samples, then has
 * PEQ::Bands filter both channels in place.
 */
#include "AmpEqualiser.h"

#include <cmath>

namespace EffectRack
{
void AmpEqualiser::prepare (double sampleRate) noexcept
{
    // A NaN, infinite, zero or negative rate is replaced by 44100.
    rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
}

void AmpEqualiser::reset() noexcept
{
    peq.reset();
}

void AmpEqualiser::processBands (float* const* channels, int n) noexcept
{
    if (n <= 0)
        return;

    PEQ::Bands::Settings settings;
    settings.levelDb = levelDb;
    for (size_t b = 0; b < 4; ++b)
    {
        settings.frequencyHz[b] = (float) bands[b].frequency;
        settings.gainDb[b] = (float) bands[b].gainDb;
        settings.q[b] = (float) bands[b].Q;
    }
    peq.process (channels[0], channels[1], n, rate, settings);
}
} // namespace EffectRack
