// The resampler at its band edge: stepped tones through every level at pitch ratios below and
// above 1. Tones in the pass band must come out clean (aliasing and imaging products, which land
// away from the wanted frequency, stay below a bound per level); tones in the stop band must come
// out attenuated, whatever frequency their aliases fold to.

#include "dsp/ResamplerKernel.h"
#include "ArrayWindow.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qrm::Resampler;

namespace
{
constexpr double pi = 3.14159265358979323846;

using gvn::test::ArrayWindow;

/** Resamples a 48 kHz sine of `hz` at a constant pitch ratio through one level (running rate 48000). */
std::vector<float> resampleTone (const Kernel& kernel, double hz, double ratio, int outFrames)
{
    const int needed = (int) std::ceil (outFrames * ratio) + 256;
    std::vector<float> src ((size_t) needed);
    for (int n = 0; n < needed; ++n)
        src[(size_t) n] = (float) (0.5 * std::sin (2.0 * pi * hz * (n - 64) / 48000.0));
    std::vector<float> pitch ((size_t) outFrames, (float) ratio);
    ArrayWindow window { src.data() + 64 };
    ReadPosition pos;
    std::vector<float> out ((size_t) outFrames);
    resample (kernel, window, pos, pitch.data(), 1.0, out.data(), outFrames);
    return out;
}

double powerDb (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10 (sum / (double) x.size() + 1e-30);
}
} // namespace

TEST (ResamplerBandEdge, SteppedTonesAtPitchRatiosAroundOne)
{
#if GORVANTH_HAVE_FFTW
    // Bounds per level (0 .. 6), a few dB above what the kernels reach (the analysis itself
    // floors near -92 dB). Products: everything in the output of a pass-band tone away from the
    // wanted frequency (its images when reading slower, aliases and interpolation errors), dB
    // below the tone. Stop band: the output level of a tone at 18 kHz or above, dB below a
    // 1 kHz tone; read faster than 1 this is what folds back as aliasing. The short kernels of
    // levels 0 to 3 have a wide transition, so their stop band at 18 kHz is shallow.
    const double productBoundDb[] = { -53.0, -70.0, -85.0, -85.0, -85.0, -85.0, -85.0 };
    const double stopBoundDb[] = { -8.0, -8.0, -19.0, -26.0, -60.0, -60.0, -60.0 };
    constexpr int frames = 16384;
    const double passEdgeHz = 11000.0, stopEdgeHz = 18000.0;

    KernelGroup group;
    group.prepareKernels (48000.0);
    for (int level = 0; level < 7; ++level)
    {
        const Kernel& kernel = group.getKernel (level);
        for (double ratio : { 0.5, 0.67, 1.5, 2.0 })
        {
            const double reference = powerDb (resampleTone (kernel, 1000.0, ratio, frames));
            double worstProduct = -300.0, worstStop = -300.0;
            for (double hz = 500.0; hz < 24000.0; hz += 500.0)
            {
                const auto out = resampleTone (kernel, hz, ratio, frames);
                if (hz <= passEdgeHz && hz * ratio < 23000.0)
                {
                    const auto a = gvn::test::analyseSine (out, 48000.0);
                    EXPECT_NEAR (a.peakHz, hz * ratio, 48000.0 / frames * 2.0) << "level " << level << " ratio " << ratio << " tone " << hz;
                    worstProduct = std::max (worstProduct, a.thdNDb);
                }
                else if (hz >= stopEdgeHz)
                {
                    worstStop = std::max (worstStop, powerDb (out) - reference);
                }
            }
            EXPECT_LT (worstProduct, productBoundDb[level]) << "level " << level << " ratio " << ratio;
            EXPECT_LT (worstStop, stopBoundDb[level]) << "level " << level << " ratio " << ratio;
        }
    }
#else
    GTEST_SKIP() << "FFTW3f not available";
#endif
}
