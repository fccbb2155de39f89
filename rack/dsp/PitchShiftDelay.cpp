/*
 * Stores each input sample in the ring, moves the delay by 1 - ratio, and blends a tap at that
 * delay with one a window further back. Taps count back from writeIndex, so it advances only after
 * both reads. previousDelay carries the drift between blocks.
 */
#include "PitchShiftDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float tapAt (const PitchShiftDelay& s, float d) noexcept
{
    const int i = (int) d;
    const float f = d - std::floor (d);
    const int near = std::clamp (i, 0, PitchShiftDelay::maxTapOffset);
    const int far = std::clamp (i + 1, 0, PitchShiftDelay::maxTapOffset);
    return (1.0f - f) * s.ring[(size_t) ((s.writeIndex - near) & PitchShiftDelay::ringMask)]
         + f * s.ring[(size_t) ((s.writeIndex - far) & PitchShiftDelay::ringMask)];
}
} // namespace

void PitchShiftDelay::clear() noexcept
{
    ring.fill (0.0f);
    delay = previousDelay = 0.0f;
}

void PitchShiftDelay::process (PitchShiftDelay& s, int count, const float* in, float* out, float semitones) noexcept
{
    if (count <= 0)
        return;

    s.semitones = semitones;
    const float ratio = std::isfinite (semitones) ? std::exp2 (semitones * 0.083333336f) : 1.0f;
    const float window = std::isfinite (s.window) ? std::clamp (s.window, 1.0f, 65536.0f) : 2048.0f;
    const float fade = s.fadeLength > 0.0f && std::isfinite (s.fadeLength) ? s.fadeLength : 1.0f;

    // A NaN would survive the fmod below and spoil the delay of each later sample.
    if (! std::isfinite (s.previousDelay))
        s.previousDelay = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        s.ring[(size_t) (s.writeIndex & ringMask)] = in[i];

        // At +12 semitones the ratio is 2. With window 2048, delay 0 plays the far tap at 2048;
        // the next sample wraps to 2047 on the near tap, so reading still advances by 2.
        float d = std::fmod (s.previousDelay + 1.0f - ratio + window, window);
        if (d < 0.0f)
            d += window;   // a ratio above 2 steps back further than one window
        s.delay = d;

        const float a = tapAt (s, d);
        const float b = tapAt (s, d + window);
        const float v = std::min (1.0f, d / fade);
        out[i] = (1.0f - v) * b + v * a;

        ++s.writeIndex;
        s.writeIndex &= 0x7fffffff;
        s.previousDelay = d;
    }
}
