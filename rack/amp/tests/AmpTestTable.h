#pragma once

// Helpers of the AMP's tests and bench (the test host declares the AMP's rows of the plug-ins' table).

#include "AmpModels.h"
#include "RackTestHost.h"

#include <cmath>
#include <random>
#include <vector>

namespace amptest
{
/** Normalised choice value that selects model m. */
inline float modelValue (int m) { return ((float) m + 0.5f) / 16.0f; }

/** A reference guitar phrase: plucked strings (Karplus-Strong) of a riff, mono, peak about 0.5. */
inline std::vector<float> guitarPhrase (double rate, double seconds)
{
    const double notes[] = { 82.41, 123.47, 164.81, 110.0, 146.83, 196.0, 82.41, 246.94 };
    std::vector<float> out ((size_t) (rate * seconds), 0.0f);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const size_t noteLength = out.size() / 8;
    for (size_t n = 0; n < 8; ++n)
    {
        const auto period = (size_t) std::lround (rate / notes[n]);
        std::vector<float> line (period);
        for (auto& v : line)
            v = noise (random) * 0.5f;
        for (size_t i = 0; i < noteLength; ++i)
        {
            const size_t k = i % period;
            const float next = line[(k + 1) % period];
            out[n * noteLength + i] += line[k];
            line[k] = 0.498f * (line[k] + next);
        }
    }
    return out;
}
} // namespace amptest
