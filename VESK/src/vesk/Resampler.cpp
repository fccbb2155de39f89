/*
 * Converts whole blocks of samples to another rate by weighting the input around each output
 * position with a tabulated windowed sinc. init must run first, as it builds the FilterTable that
 * the resample overloads then only read. The array-returning overloads size their result with
 * outputLength, and every overload ends in run, which asks a callable for the step so that fixed
 * and varying steps share one loop. The single-point filter and window functions are static and
 * need no table.
 */
#include "Resampler.h"

#include <ostrel/Logger.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace vesk
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// v = 0 is the window's centre, where the coefficients add up to 1; v = pi/2 is its edge, where
// 0.3635819 - 0.4891775 + 0.1365995 - 0.0106411 leaves 0.0003628.
double blackmanNuttall (double v) noexcept
{
    return 0.3635819 + 0.4891775 * std::cos (2.0 * v) + 0.1365995 * std::cos (4.0 * v) + 0.0106411 * std::cos (6.0 * v);
}

bool isUsableStep (double s) noexcept { return std::isfinite (s) && s > 0.0; }

/** 2 x taps + the sum of 1/step, truncated, + 1; -1 when not a positive 32-bit length. */
template <typename StepAt>
int outputLength (int taps, int count, StepAt stepAt)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double s = stepAt (i);
        if (! isUsableStep (s))
            return -1;
        sum += 1.0 / s;
    }
    // 16 taps and 100 samples at step 2 give 32 + 50 + 1 = 83. The range is tested as a double
    // because casting an out-of-range value to int is undefined.
    const double length = std::trunc (2.0 * taps + sum) + 1.0;
    if (! std::isfinite (length) || length < 1.0 || length > (double) INT_MAX)
        return -1;
    return (int) length;
}
} // namespace

// Entry i is the filter's weight at i / pointsPerTap input samples from the centre, on either
// side, up to i = taps x pointsPerTap; zeros follow as padding.
struct Resampler::FilterTable
{
    int taps = 0;
    int pointsPerTap = 0;
    std::unique_ptr<double[]> table;
    int size = 0;
    double cutoff = 0.0;
    double sampleRate = 0.0;

    /** The table interpolated linearly at u (0 <= u <= taps x points + points - 1). */
    double at (double u) const noexcept
    {
        const auto m = (int) u;
        const double a = table[m];
        return a + (table[m + 1] - a) * (u - m);
    }
};

// Defined here, where FilterTable is complete, because the unique_ptr member needs the full type
// to delete it.
Resampler::Resampler() = default;
Resampler::~Resampler() = default;

void Resampler::init (double sampleRate, double cutoff, int taps, int pointsPerTap)
{
    // Built aside and moved in last, so a failed allocation leaves the previous table in place.
    auto t = std::make_unique<FilterTable>();
    t->taps = std::max (taps, 1);
    t->pointsPerTap = std::max (pointsPerTap, 1);
    t->cutoff = cutoff;
    t->sampleRate = sampleRate;

    const long long n = (long long) t->taps * t->pointsPerTap;
    const long long size = n + t->pointsPerTap + 1;
    if (size > (long long) INT_MAX)
        throw std::bad_alloc();
    t->size = (int) size;
    t->table.reset (new double[(size_t) size]);

    const double w = 2.0 * pi * (cutoff / sampleRate);
    for (long long i = 0; i <= n; ++i)
        t->table[i] = sinc (w * (double) i / t->pointsPerTap) * blackmanNuttall (pi * (double) i / (2.0 * (double) n));
    // A fractional stretch lets run read past the last weight: 1 tap, 4 points, step 1.5 and frac
    // 0.9 give (1 + 0.9) x 4 / 1.5 = 5.07, beyond entry 4. The padding keeps that read and its
    // interpolation neighbour inside the table.
    for (long long i = n + 1; i < size; ++i)
        t->table[i] = 0.0;

    double sum = 0.0;
    for (long long i = 0; i < n; ++i)
        sum += t->table[i];
    const double s = (2.0 * sum + t->table[n]) / t->pointsPerTap;
    if (std::isfinite (s) && s != 0.0)
        for (long long i = 0; i <= n; ++i)
            t->table[i] /= s;

    table = std::move (t);
}

int Resampler::getTaps() const noexcept { return table != nullptr ? table->taps : 0; }
int Resampler::getPointsPerTap() const noexcept { return table != nullptr ? table->pointsPerTap : 0; }
// The pointer belongs to this object and dangles after the next init, which replaces the table.
const double* Resampler::getTable() const noexcept { return table != nullptr ? table->table.get() : nullptr; }
int Resampler::getTableSize() const noexcept { return table != nullptr ? table->size : 0; }

// Callers test this first because their later steps dereference table.
bool Resampler::reportMissingTable() const
{
    if (table != nullptr)
        return false;
    std::fputs ("set samplerate first!!\n", stdout);
    std::fflush (stdout);
    ostrel::logAssertion ("VESK/src/vesk/Resampler", 257);
    return true;
}

template <typename Sample, typename StepAt>
void Resampler::run (const Sample* in, int count, StepAt stepAt, Sample* out, int outCount) const
{
    const FilterTable& t = *table;
    const double points = t.pointsPerTap;
    // Input outside the block counts as silence, so positions before the start and past the end
    // need no special case.
    auto x = [&] (long long m) -> double { return m >= 0 && m < count ? (double) in[m] : 0.0; };

    long long index = 0;
    double frac = 0.0;
    for (int k = 0; k < outCount; ++k)
    {
        // The step is read at the old position, then applied: frac 0.75 and step 1.5 give p =
        // 2.25, so index grows by 2 and frac becomes 0.25. frac stays in [0, 1), which keeps j -
        // frac positive below.
        const double step = stepAt (index, frac);
        const double p = frac + step;
        const double whole = std::trunc (p);
        index += (long long) whole;
        frac = p - whole;

        // At step 2 the table is read at half the rate over twice the reach, and dividing by o
        // restores the gain. Steps below 1 leave the filter unstretched.
        const double o = std::max (step, 1.0);
        const double scale = points / o;
        double acc = t.at (frac * scale) * x (index);
        const double reach = t.taps * o;
        for (long long j = 1; (double) j < reach; ++j)
        {
            acc += t.at (((double) j + frac) * scale) * x (index - j);
            acc += t.at (((double) j - frac) * scale) * x (index + j);
        }
        // out must not overlap in, since later outputs still read earlier input.
        out[k] = (Sample) (acc / o);
    }
}

template <typename Array, typename Sample>
Array Resampler::resampleVarying (const Sample* in, const Sample* steps, int count) const
{
    Array result;
    if (reportMissingTable() || count <= 0)
        return result;
    const int length = outputLength (table->taps, count, [&] (int i) { return (double) steps[i]; });
    if (length <= 0)
        return result;
    result.resize (length);
    run (in, count,
         [&] (long long index, double frac)
         {
             // Past the end the last step holds. outputLength has already rejected unusable steps,
             // so the interpolated ones are positive too.
             const double s0 = steps[std::min<long long> (index, count - 1)];
             const double s1 = steps[std::min<long long> (index + 1, count - 1)];
             return s0 + (s1 - s0) * frac;
         },
         result.begin(), length);
    return result;
}

template <typename Array, typename Sample>
Array Resampler::resampleFixed (const Sample* in, Sample step, int count) const
{
    Array result;
    // The step is checked here as well because outputLength looks at none when count is 0, a case
    // that yields 2 x taps + 1 samples.
    if (reportMissingTable() || count < 0 || ! isUsableStep (step))
        return result;
    const int length = outputLength (table->taps, count, [&] (int) { return (double) step; });
    if (length <= 0)
        return result;
    result.resize (length);
    run (in, count, [&] (long long, double) { return (double) step; }, result.begin(), length);
    return result;
}

Resampler::DoubleArray Resampler::resample (const double* in, const double* steps, int count) const
{
    return resampleVarying<DoubleArray> (in, steps, count);
}

Resampler::DoubleArray Resampler::resample (const double* in, double step, int count) const
{
    return resampleFixed<DoubleArray> (in, step, count);
}

Resampler::FloatArray Resampler::resample (const float* in, const float* steps, int count) const
{
    return resampleVarying<FloatArray> (in, steps, count);
}

Resampler::FloatArray Resampler::resample (const float* in, float step, int count) const
{
    return resampleFixed<FloatArray> (in, step, count);
}

void Resampler::resample (const float* in, float step, int count, float* out, int outCount) const
{
    // On these early returns out is left untouched.
    if (reportMissingTable() || count < 0 || outCount <= 0 || ! isUsableStep (step))
        return;
    run (in, count, [&] (long long, double) { return (double) step; }, out, outCount);
}

//==============================================================================
double Resampler::sinc (double x) noexcept
{
    const double a = std::abs (x);
    // Near 0 the series replaces the quotient, which would be 0 / 0 at x = 0.
    if (a >= 0x1p-13)
        return std::sin (x) / x;
    const double x2 = x * x;
    if (a >= 0x1p-26)
        return 1.0 - x2 / 6.0 + x2 * x2 / 120.0;
    if (a >= 0x1p-52)
        return 1.0 - x2 / 6.0;
    return 1.0;
}

double Resampler::continues_rectangular_sinc_filter_ont_point (double a, double b, double, double t)
{
    return sinc (2.0 * pi * b * std::abs (t) / a);
}

double Resampler::continues_blackman_harris_window_one_point (double a, double t)
{
    const double u = pi * std::abs (t) / (2.0 * a + 1.0);
    return 0.35875 + 0.48829 * std::cos (2.0 * u) + 0.14128 * std::cos (4.0 * u) + 0.01168 * std::cos (6.0 * u);
}

double Resampler::continues_blackman_nuttall_window_one_point (double a, double t)
{
    return blackmanNuttall (pi * std::abs (t) / (2.0 * a));
}

double Resampler::continues_hann_window_one_point (double a, double t)
{
    const double s = std::sin (pi * std::abs (t + a) / (2.0 * a));
    return s * s;
}

double Resampler::continues_flat_top_window_one_point (double a, double t)
{
    // Peaks at 1 + 1.93 + 1.29 + 0.388 + 0.028 = 4.636 for t = 0, not at 1, and falls to 0 at t =
    // -a and t = a.
    const double u = pi * std::abs (t + a) / (2.0 * a);
    return 1.0 - 1.93 * std::cos (2.0 * u) + 1.29 * std::cos (4.0 * u) - 0.388 * std::cos (6.0 * u) + 0.028 * std::cos (8.0 * u);
}

double Resampler::continues_resampling_filter_one_point (double a, double b, double h, double t, double)
{
    return sinc (2.0 * pi * b * std::abs (t) / a) * continues_blackman_nuttall_window_one_point (h, t);
}

void Resampler::continues_resampling_filter (double* out, double a, double b, double h, double e)
{
    double sum = 0.0;
    int count = 0;
    // out needs room for every i below 2h + 1: h = 2 writes 5 values, at distances -2 to 2.
    for (int i = 0; (double) i < 2.0 * h + 1.0; ++i, ++count)
    {
        out[i] = continues_resampling_filter_one_point (a, b, h, (double) i - h, e);
        sum += out[i];
    }
    if (sum != 0.0 && std::isfinite (sum))
        for (int i = 0; i < count; ++i)
            out[i] /= sum;
}

double Rand()
{
    static bool negative = false;
    const double v = negative ? -1e-7 : 1e-7;
    negative = ! negative;
    return v;
}
} // namespace vesk
