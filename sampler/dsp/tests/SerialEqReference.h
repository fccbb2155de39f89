#pragma once

#include "dsp/VoiceFilters.h"

#include <vector>

namespace qrm::test
{
/** The serial peaking filters in double precision, one direct-form biquad after another; filters
    at 0 dB are transparent and skipped, as in the voice. The reference the float chain is held to. */
inline void serialEqReference (const VoiceEqSettings& eq, std::vector<double>& x)
{
    for (int i = 0; i < 8; ++i)
    {
        if (eq.gainDb[(size_t) i] == 0.0f)
            continue;
        const auto c = VoiceSerialEq::peakingCoefficients (eq.frequency[(size_t) i], eq.q[(size_t) i], eq.gainDb[(size_t) i]);
        const double b0 = c[0] / (double) c[3], b1 = c[1] / (double) c[3], b2 = c[2] / (double) c[3];
        const double a1 = c[4] / (double) c[3], a2 = c[5] / (double) c[3];
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : x)
        {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = v; y2 = y1; y1 = y;
            v = y;
        }
    }
}
} // namespace qrm::test
