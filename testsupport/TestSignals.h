#pragma once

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
} // namespace gvn::test
