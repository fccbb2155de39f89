/*
 * Turns the release fraction into whole samples, limited to 0 and the 32-bit maximum: 0.5 at 44100
 * Hz gives 0.5 * 200 * 44100 / 1000 = 4410.
 */
#include "ParamPackage.h"

#include <cmath>
#include <limits>

std::int32_t ParamPackage::releaseSamples (double rate) const noexcept
{
    const double samples = (double) legatoReleaseTime * 200.0 * rate / 1000.0;
    if (! (samples > 0.0)) // also NaN
        return 0;
    return samples >= (double) std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                        : (std::int32_t) samples;
}
