#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace gvn::test
{
/** Seeded uniform white noise in [-amplitude, amplitude): the same seed gives the same signal. */
inline std::vector<float> uniformNoise (std::size_t length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> signal (length);
    for (auto& x : signal)
        x = dist (rng);
    return signal;
}

/** A decaying noise burst shaped like a cabinet or room response: uniform noise in [-1, 1) under an
    exponential that falls by e^-6 over the length. */
inline std::vector<float> decayingNoise (std::size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> h (length);
    const double decay = 6.0 / double (std::max<std::size_t> (length, 1));
    for (std::size_t i = 0; i < length; ++i)
        h[i] = dist (rng) * float (std::exp (-decay * double (i)));
    return h;
}
} // namespace gvn::test
