#include "VoiceFilters.h"
#include "FastPow.h"

#include <algorithm>
#include <cmath>

namespace qrm
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** Smallest Q the voice filters take: a Q of 0 or below would divide by zero. */
constexpr float minQ = 0.01f;
} // namespace

void VoiceFilterBank::reset() noexcept
{
    b0.fill (1.0f);
    b1.fill (0.0f);
    b2.fill (0.0f);
    a2.fill (0.0f);
    x1.fill (0.0f);
    x2.fill (0.0f);
    y1.fill (0.0f);
    y2.fill (0.0f);
    numEnabled = 0;
}

void VoiceFilterBank::design (const VoiceFilterBankSettings& settings) noexcept
{
    reset();
    const int flagged = (int) std::count (settings.enabled.begin(), settings.enabled.end(), true);
    numEnabled = std::min (flagged, numLanes);

    const double maxFrequency = std::min (20000.0, sampleRate * 0.5 * 0.99);
    for (int lane = 0; lane < numEnabled; ++lane)
    {
        const auto slot = (size_t) lane;
        const double v = decibelsToGain (settings.gainDb[slot]);
        const double f = std::clamp ((double) settings.frequency[slot], 20.0, maxFrequency);
        const double k = std::tan (pi * f / sampleRate);
        double q = std::max (settings.q[slot], minQ) / 2.0;
        if (v < 1.0)
            q *= v;
        q = std::max (q, 1.0e-6);     // a silent slot (gain 0) keeps a finite design
        const double norm = 1.0 / (1.0 + k / q + k * k);
        b0[slot] = (float) ((1.0 + v * k / q + k * k) * norm);
        b1[slot] = (float) (2.0 * (k * k - 1.0) * norm);
        b2[slot] = (float) ((1.0 - v * k / q + k * k) * norm);
        a2[slot] = (float) ((1.0 - k / q + k * k) * norm);
    }
}

void VoiceFilterBank::process (float* samples, int count) noexcept
{
    if (numEnabled == 0)
        return;

    alignas (16) float lx1[numLanes], lx2[numLanes], ly1[numLanes], ly2[numLanes];
    for (int l = 0; l < numLanes; ++l)
    {
        lx1[l] = x1[(size_t) l];
        lx2[l] = x2[(size_t) l];
        ly1[l] = y1[(size_t) l];
        ly2[l] = y2[(size_t) l];
    }
    const float* c0 = b0.data();
    const float* c1 = b1.data();
    const float* c2 = b2.data();
    const float* d2 = a2.data();

    for (int n = 0; n < count; ++n)
    {
        const float x = samples[n];
        alignas (16) float diff[numLanes];
        for (int l = 0; l < numLanes; ++l)
        {
            const float y = c0[l] * x + c1[l] * (lx1[l] - ly1[l]) + c2[l] * lx2[l] - d2[l] * ly2[l];
            lx2[l] = lx1[l];
            lx1[l] = x;
            ly2[l] = ly1[l];
            ly1[l] = y;
            diff[l] = y - x;
        }
        samples[n] = x + (((diff[0] + diff[1]) + (diff[2] + diff[3])) + ((diff[4] + diff[5]) + (diff[6] + diff[7])));
    }

    for (int l = 0; l < numLanes; ++l)
    {
        x1[(size_t) l] = lx1[l];
        x2[(size_t) l] = lx2[l];
        y1[(size_t) l] = ly1[l];
        y2[(size_t) l] = ly2[l];
    }
}

//==============================================================================
std::array<float, 6> VoiceSerialEq::peakingCoefficients (float frequency, float q, float gainDb) noexcept
{
    const double a = std::pow (10.0, (double) gainDb / 40.0);
    const double w = 2.0 * pi * std::clamp ((double) frequency, 20.0, 20000.0) / 48000.0;
    const double alpha = std::sin (w) / (2.0 * std::max (q, minQ));
    const double c = -2.0 * std::cos (w);
    return { (float) (1.0 + alpha * a), (float) c, (float) (1.0 - alpha * a),
             (float) (1.0 + alpha / a), (float) c, (float) (1.0 - alpha / a) };
}

void VoiceSerialEq::design (const VoiceEqSettings& settings) noexcept
{
    for (int i = 0; i < numFilters; ++i)
    {
        const auto s = (size_t) i;
        const auto c = peakingCoefficients (settings.frequency[s], settings.q[s], settings.gainDb[s]);
        filters[s].setCoefficients (c[0], c[1], c[2], c[3], c[4], c[5]);
        active[s] = settings.gainDb[s] != 0.0f;
    }
}

void VoiceSerialEq::process (float* samples, int count) noexcept
{
    for (int i = 0; i < numFilters; ++i)
        if (active[(size_t) i])
            filters[(size_t) i].process (samples, count);
}
} // namespace qrm
