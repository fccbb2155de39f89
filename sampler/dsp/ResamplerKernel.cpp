/*
 * Builds the interpolation tables the resampler reads, and holds two atomic settings: the quality
 * level and whether the wide loop is allowed. Kernel::prepare takes a cut-off from cutoffForRate,
 * then calls windowedSinc twice per phase to store a row and its difference to the next one.
 * KernelGroup repeats this for each entry of levelShapes. Preparing frees the old table first, so
 * no reader may hold a row pointer across it.
 */
#include "ResamplerKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace qrm::Resampler
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double referenceRate = 48000.0;
constexpr double bandLimitHz = 13000.0;

/** Blackman-Harris (4 terms) at u in [0, 1] across the window, 0 outside. */
double blackmanHarris (double u) noexcept
{
    if (u < 0.0 || u > 1.0)
        return 0.0;
    return 0.35875 - 0.48829 * std::cos (2.0 * pi * u) + 0.14128 * std::cos (4.0 * pi * u)
           - 0.01168 * std::cos (6.0 * pi * u);
}
} // namespace

void windowedSinc (float* out, double cutoffHz, int halfOrder, double shift) noexcept
{
    if (halfOrder < 1)
        return;

    const int n = 2 * halfOrder + 2;
    const double halfWidth = halfOrder + 0.5;
    double values[2 * 64 + 2];
    // The buffer holds 130 taps; prepare limits halfOrder to 63, so its rows need at most 128.
    const int count = std::min (n, (int) (sizeof (values) / sizeof (values[0])));

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double t = i - halfOrder - shift;
        const double theta = 2.0 * pi * cutoffHz * t / referenceRate;
        // At shift 0 the centre tap has t = 0, where the quotient would be 0 / 0; its limit 1 is
        // used instead.
        const double s = theta == 0.0 ? 1.0 : std::sin (theta) / theta;
        const double v = s * blackmanHarris ((t + halfWidth) / (2.0 * halfWidth));
        values[i] = v;
        sum += v;
    }
    for (int i = 0; i < count; ++i)
        out[i] = (float) (values[i] / sum);
}

double cutoffForRate (double rate) noexcept
{
    return std::min (rate / referenceRate, 1.0) * bandLimitHz;
}

void Kernel::prepare (int newHalfOrder, int newPhases, double newRate)
{
    table.reset();
    newHalfOrder = std::clamp (newHalfOrder, 1, 63);
    newPhases = std::max (newPhases, 1);

    taps = 2 * newHalfOrder + 1;
    // Rounds the 2 halfOrder + 2 taps written per row up to a multiple of 4: halfOrder 9 gives 22
    // / 4 * 4 = 20. The byte count is then a multiple of 16, as aligned_alloc requires.
    stride = (2 * newHalfOrder + 4) / 4 * 4;
    const std::size_t floats = (std::size_t) stride * (std::size_t) newPhases * 2;
    auto* mem = static_cast<float*> (std::aligned_alloc (16, floats * sizeof (float)));
    if (mem == nullptr)
        throw std::bad_alloc();
    std::memset (mem, 0, floats * sizeof (float));
    table.reset (mem);

    const double fc = cutoffForRate (newRate);
    std::vector<float> next ((size_t) stride, 0.0f);
    for (int w = 0; w < newPhases; ++w)
    {
        float* r0 = mem + (std::size_t) (2 * w) * (std::size_t) stride;
        float* r1 = r0 + stride;
        windowedSinc (r0, fc, newHalfOrder, (double) w / newPhases);
        // For the last phase the shift is 1, which is the shift 0 row moved one tap along, so
        // interpolation continues smoothly into the next integer position.
        windowedSinc (next.data(), fc, newHalfOrder, (double) (w + 1) / newPhases);
        for (int j = 0; j < 2 * newHalfOrder + 2; ++j)
            r1[j] = next[(size_t) j] - r0[j];
    }

    halfOrder = newHalfOrder;
    phases = newPhases;
    referenceRate = (float) Resampler::referenceRate;
    rate = (float) newRate;
    rateRatio = (float) (Resampler::referenceRate / newRate);
}

namespace
{
std::atomic<bool> wideAllowed { true };

bool detect() noexcept
{
#if QRM_RESAMPLER_HAS_WIDE_PATH
    __builtin_cpu_init();   // this runs among the static initialisers
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

// Checked once when the library loads, so the audio thread never meets a first-use guard.
const bool processorHasAvx2Fma = detect();
} // namespace

bool wideKernelInUse() noexcept { return processorHasAvx2Fma && wideAllowed.load (std::memory_order_relaxed); }

void allowWideKernel (bool allowed) noexcept { wideAllowed.store (allowed, std::memory_order_relaxed); }

void KernelGroup::prepareKernels (double rate)
{
    for (std::size_t i = 0; i < kernels.size(); ++i)
        kernels[i].prepare (levelShapes[i].halfOrder, levelShapes[i].phases, rate);
}

void KernelGroup::setResampleLevel (int newLevel) noexcept
{
    level.store (newLevel >= 0 && newLevel <= 6 ? newLevel : defaultLevel, std::memory_order_seq_cst);
}

int KernelGroup::parseLevelText (const char* text) noexcept
{
    if (text == nullptr)
        return defaultLevel;
    char* end = nullptr;
    const long v = std::strtol (text, &end, 10);
    // Text without digits leaves end at text, and an overflowing number saturates outside the
    // range, so both give the default. Trailing characters are ignored: 5x gives 5.
    if (end == text || v < 0 || v > 6)
        return defaultLevel;
    return (int) v;
}
} // namespace qrm::Resampler
