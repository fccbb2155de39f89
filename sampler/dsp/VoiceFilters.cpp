#include "VoiceFilters.h"
#include "FastPow.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace qrm
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** Smallest Q the voice filters take: a Q of 0 or below would divide by zero. */
constexpr float minQ = 0.01f;

/** Largest Q taken: far sharper than any voice filter, still a finite design in float. */
constexpr float maxQ = 1000.0f;

/** Gains are taken within +-120 dB: beyond that the coefficients overflow. */
constexpr float maxGainDb = 120.0f;

/** v within lo..hi; NaN gives fallback. */
inline double clampOr (float v, double lo, double hi, double fallback) noexcept
{
    if (v != v)
        return fallback;
    return std::clamp ((double) v, lo, hi);
}

/** True when any of the 16 values is not finite. */
inline bool anyNotFinite (const float* v, int n) noexcept
{
    bool bad = false;
    for (int i = 0; i < n; ++i)
        bad |= ! std::isfinite (v[i]);
    return bad;
}

/** The largest magnitude of n values. */
inline float largestMagnitude (const float* v, int n) noexcept
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}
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
        // Values from outside: NaN takes the slot's default, infinities the nearest limit.
        const double v = decibelsToGain ((float) clampOr (settings.gainDb[slot], -maxGainDb, maxGainDb, 0.0));
        const double f = clampOr (settings.frequency[slot], 20.0, maxFrequency, 100.0);
        const double k = std::tan (pi * f / sampleRate);
        double q = clampOr (settings.q[slot], minQ, maxQ, 9.0) / 2.0;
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

    // Two groups of four lanes side by side; the horizontal sum is off the recursion's path.
    const __m128 c0a = _mm_loadu_ps (b0.data()), c0b = _mm_loadu_ps (b0.data() + 4);
    const __m128 c1a = _mm_loadu_ps (b1.data()), c1b = _mm_loadu_ps (b1.data() + 4);
    const __m128 c2a = _mm_loadu_ps (b2.data()), c2b = _mm_loadu_ps (b2.data() + 4);
    const __m128 d2a = _mm_loadu_ps (a2.data()), d2b = _mm_loadu_ps (a2.data() + 4);
    __m128 x1a = _mm_loadu_ps (x1.data()), x1b = _mm_loadu_ps (x1.data() + 4);
    __m128 x2a = _mm_loadu_ps (x2.data()), x2b = _mm_loadu_ps (x2.data() + 4);
    __m128 y1a = _mm_loadu_ps (y1.data()), y1b = _mm_loadu_ps (y1.data() + 4);
    __m128 y2a = _mm_loadu_ps (y2.data()), y2b = _mm_loadu_ps (y2.data() + 4);

    for (int n = 0; n < count; ++n)
    {
        const __m128 x = _mm_set1_ps (samples[n]);
        const __m128 ya = _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c0a, x), _mm_mul_ps (c1a, _mm_sub_ps (x1a, y1a))),
                                                  _mm_mul_ps (c2a, x2a)),
                                      _mm_mul_ps (d2a, y2a));
        const __m128 yb = _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c0b, x), _mm_mul_ps (c1b, _mm_sub_ps (x1b, y1b))),
                                                  _mm_mul_ps (c2b, x2b)),
                                      _mm_mul_ps (d2b, y2b));
        x2a = x1a; x2b = x1b;
        x1a = x;   x1b = x;
        y2a = y1a; y2b = y1b;
        y1a = ya;  y1b = yb;

        // x + sum over the lanes of (y - x)
        const __m128 d = _mm_add_ps (_mm_sub_ps (ya, x), _mm_sub_ps (yb, x));
        const __m128 h = _mm_add_ps (d, _mm_movehl_ps (d, d));
        const __m128 sum = _mm_add_ss (h, _mm_shuffle_ps (h, h, 0x55));
        samples[n] += _mm_cvtss_f32 (sum);
    }

    _mm_storeu_ps (x1.data(), x1a); _mm_storeu_ps (x1.data() + 4, x1b);
    _mm_storeu_ps (x2.data(), x2a); _mm_storeu_ps (x2.data() + 4, x2b);
    _mm_storeu_ps (y1.data(), y1a); _mm_storeu_ps (y1.data() + 4, y1b);
    _mm_storeu_ps (y2.data(), y2a); _mm_storeu_ps (y2.data() + 4, y2b);

    // A NaN or infinite input would stay in the recursion for good; a history far below
    // audibility is zeroed so the bank comes to rest at exact zero (see the class comment).
    const float* histories[] = { x1.data(), x2.data(), y1.data(), y2.data() };
    bool bad = false;
    float largest = 0.0f;
    for (const float* h : histories)
    {
        bad |= anyNotFinite (h, numLanes);
        largest = std::max (largest, largestMagnitude (h, numLanes));
    }
    if (bad || largest < SimdBiquad::restThreshold)
    {
        x1.fill (0.0f);
        x2.fill (0.0f);
        y1.fill (0.0f);
        y2.fill (0.0f);
    }
}

//==============================================================================
std::array<float, 6> VoiceSerialEq::peakingCoefficients (float frequency, float q, float gainDb) noexcept
{
    // Values from outside: NaN takes the default setting, infinities the nearest limit.
    const double a = std::pow (10.0, clampOr (gainDb, -maxGainDb, maxGainDb, 0.0) / 40.0);
    const double w = 2.0 * pi * clampOr (frequency, 20.0, 20000.0, 100.0) / 48000.0;
    const double alpha = std::sin (w) / (2.0 * clampOr (q, minQ, maxQ, 9.0));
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
        active[s] = settings.gainDb[s] != 0.0f && settings.gainDb[s] == settings.gainDb[s];
    }
}

void VoiceSerialEq::process (float* samples, int count) noexcept
{
    for (int i = 0; i < numFilters; ++i)
        if (active[(size_t) i])
            filters[(size_t) i].process (samples, count);
}
} // namespace qrm
