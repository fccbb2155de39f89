#pragma once

// Test-side spectrum analysis of a sine (FFTW, single precision).

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace gvn::test
{
struct SineAnalysis
{
    double peakHz = 0.0;   ///< interpolated frequency of the strongest component
    double thdNDb = 0.0;   ///< power outside the peak relative to the peak, dB
};

/** Blackman-Harris windowed spectrum of `signal`: the peak frequency (Gaussian interpolation
    of the log magnitudes around the maximum) and THD+N (power outside +-8 bins of the peak
    relative to the power inside, DC excluded). */
inline SineAnalysis analyseSine (const std::vector<float>& signal, double rate)
{
    static std::mutex planLock;      // FFTW's planner is not thread-safe
    const int n = (int) signal.size();
    std::vector<float> in ((size_t) n);
    std::vector<fftwf_complex> out ((size_t) (n / 2 + 1));
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i)
    {
        const double u = (double) i / n;
        const double w = 0.35875 - 0.48829 * std::cos (2 * pi * u) + 0.14128 * std::cos (4 * pi * u)
                         - 0.01168 * std::cos (6 * pi * u);
        in[(size_t) i] = (float) (signal[(size_t) i] * w);
    }
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> lock (planLock);
        plan = fftwf_plan_dft_r2c_1d (n, in.data(), out.data(), FFTW_ESTIMATE);
    }
    fftwf_execute (plan);
    {
        std::lock_guard<std::mutex> lock (planLock);
        fftwf_destroy_plan (plan);
    }

    std::vector<double> power ((size_t) (n / 2 + 1));
    int peak = 1;
    for (size_t k = 0; k < power.size(); ++k)
    {
        power[k] = (double) out[k][0] * out[k][0] + (double) out[k][1] * out[k][1];
        if (k > 0 && power[k] > power[(size_t) peak])
            peak = (int) k;
    }

    SineAnalysis result;
    if (peak > 0 && peak + 1 < (int) power.size())
    {
        const double a = std::log (power[(size_t) peak - 1] + 1e-300), b = std::log (power[(size_t) peak] + 1e-300),
                     c = std::log (power[(size_t) peak + 1] + 1e-300);
        const double denom = a - 2 * b + c;
        const double delta = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
        result.peakHz = (peak + delta) * rate / n;
    }

    double inside = 0.0, outside = 0.0;
    for (int k = 4; k < (int) power.size(); ++k)
        (std::abs (k - peak) <= 8 ? inside : outside) += power[(size_t) k];
    result.thdNDb = 10.0 * std::log10 ((outside + 1e-30) / (inside + 1e-30));
    return result;
}
} // namespace gvn::test
