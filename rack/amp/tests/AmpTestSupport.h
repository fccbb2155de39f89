#pragma once

// Signals and measurements shared by the AMP test programs.

#include <cmath>
#include <vector>

namespace amptest
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<double> stereoSine (int frames, double freq, double rate, double amplitude)
{
    std::vector<double> v ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
        v[(size_t) 2 * i] = v[(size_t) 2 * i + 1] = amplitude * std::sin (2 * pi * freq * i / rate);
    return v;
}

/** Amplitude of the component at freq in x[start .. start + count) (stride apart), Hann-windowed. */
template <typename T>
double amplitudeAt (const std::vector<T>& x, double freq, double rate, size_t start, size_t count, size_t stride = 1)
{
    double re = 0, im = 0, wsum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2 * pi * (double) i / (double) count);
        const double s = (double) x[(start + i) * stride] * w;
        re += s * std::cos (2 * pi * freq * (double) i / rate);
        im -= s * std::sin (2 * pi * freq * (double) i / rate);
        wsum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / wsum;
}

inline double db (double a) { return 20.0 * std::log10 (std::max (a, 1.0e-30)); }
} // namespace amptest
