/*
 * Tests the resampler in two parts: the coefficient tables that prepareKernels() builds for seven
 * quality levels, and the loop that applies them to a source. The table tests read rows directly
 * and check their shape, sums and frequency response. The loop tests pass an ArrayWindow, a
 * ReadPosition and a pitch value per output frame to resample(), then compare the output with a
 * constant, a scalar version or the spectrum of a sine. The window starts 64 samples into the
 * source, leaving real data for the taps that reach back before frame 0.
 */
#include "dsp/ResamplerKernel.h"
#include "ArrayWindow.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace qrm::Resampler;

namespace
{
constexpr double pi = 3.14159265358979323846;

using gvn::test::ArrayWindow;

/** Magnitude of a kernel row at frequency hz (source rate 48000). */
double rowMagnitude (const Kernel& k, int row, double hz)
{
    // This is the Fourier sum of the row at a single frequency. A row's sub-sample delay only
    // turns the phase, so the magnitudes of different phase rows can be compared directly.
    std::complex<double> sum;
    for (int j = 0; j < k.stride; ++j)
        sum += (double) k.row (row)[j] * std::polar (1.0, -2.0 * pi * hz * j / 48000.0);
    return std::abs (sum);
}
} // namespace

TEST (ResamplerKernel, ShapesOfTheSevenLevels)
{
    const int taps[] = { 7, 7, 15, 19, 31, 31, 31 };
    const int strides[] = { 8, 8, 16, 20, 32, 32, 32 };
    const int phases[] = { 8, 64, 64, 64, 64, 128, 256 };

    KernelGroup group;
    // A new group already has level 4 selected, but its kernels hold no table until
    // prepareKernels() runs; taps is -1 until then.
    EXPECT_EQ (group.getResampleLevel(), 4);
    EXPECT_FALSE (group.getKernel (0).isReady());
    EXPECT_EQ (group.getKernel (0).taps, -1);

    group.prepareKernels (44100.0);
    for (int lvl = 0; lvl < 7; ++lvl)
    {
        const auto& k = group.getKernel (lvl);
        EXPECT_EQ (k.taps, taps[lvl]);
        // A stride is the tap count rounded up to a multiple of 4 floats, for example 19 to 20. A
        // row then fills whole 16-byte vectors, so the aligned start of row 0, checked below,
        // carries over to each later row.
        EXPECT_EQ (k.stride, strides[lvl]);
        EXPECT_EQ (k.phases, phases[lvl]);
        EXPECT_EQ (k.referenceRate, 48000.0f);
        EXPECT_EQ (k.rate, 44100.0f);
        EXPECT_FLOAT_EQ (k.rateRatio, 48000.0f / 44100.0f);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (k.row (0)) % 16, 0u);
    }
}

TEST (ResamplerKernel, EveryPhaseRowSumsToOne)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        KernelGroup group;
        group.prepareKernels (rate);
        for (int lvl = 0; lvl < 7; ++lvl)
        {
            const auto& k = group.getKernel (lvl);
            for (int w = 0; w < k.phases; ++w)
            {
                double sum = 0.0, diff = 0.0;
                for (int j = 0; j < k.stride; ++j)
                {
                    // Rows come in pairs: the even row of a phase must sum to 1 and the odd row
                    // after it to 0. Adding any fraction of the odd row then leaves the sum at 1,
                    // so the level of a steady signal does not ripple between phases.
                    sum += k.row (2 * w)[j];
                    diff += k.row (2 * w + 1)[j];
                }
                ASSERT_NEAR (sum, 1.0, 1e-5) << "level " << lvl << " phase " << w;
                ASSERT_NEAR (diff, 0.0, 1e-5) << "level " << lvl << " phase " << w;
                // Entries left over at the end of the stride must be exactly 0, so that they add
                // nothing to a sum over the whole row.
                for (int j = 2 * k.halfOrder + 2; j < k.stride; ++j)
                    ASSERT_EQ (k.row (2 * w)[j], 0.0f);
            }
        }
    }
}

TEST (ResamplerKernel, CutOffFollowsTheRunningRate)
{
    EXPECT_DOUBLE_EQ (cutoffForRate (96000.0), 13000.0);
    EXPECT_DOUBLE_EQ (cutoffForRate (48000.0), 13000.0);
    // Below 48 kHz the cut-off shrinks with the rate: 13000 * 44100 / 48000 = 11943.75. Above it,
    // the cut-off stays at 13000.
    EXPECT_DOUBLE_EQ (cutoffForRate (44100.0), 11943.75);
}

TEST (ResamplerKernel, PassbandAndStopbandSitAroundTheCutOff)
{
    // A windowed sinc passes half amplitude at its cut-off; its transition spans the window's
    // main lobe, 4 bins of the window length 2b + 1 on either side (Blackman-Harris).
    struct Expect { double passbandHz; double passTolDb; double minStopDb; };
    const Expect expect[] = {
        { 1000.0, 0.5, 0.0 }, { 1000.0, 0.5, 0.0 },           // 7 taps: no stopband below Nyquist
        { 2000.0, 0.1, 0.0 }, { 3000.0, 0.1, 0.0 },
        { 5000.0, 0.01, 85.0 }, { 5000.0, 0.01, 85.0 }, { 5000.0, 0.01, 85.0 },
    };

    for (double rate : { 44100.0, 48000.0 })
    {
        KernelGroup group;
        group.prepareKernels (rate);
        const double fc = cutoffForRate (rate);
        for (int lvl = 0; lvl < 7; ++lvl)
        {
            const auto& k = group.getKernel (lvl);
            // For a window of 31 this is 4 * 48000 / 31, about 6194 Hz, so at 48 kHz the stop band
            // starts near 19194 Hz. For a window of 7 it is about 27429 Hz, which lies past the 24
            // kHz limit.
            const double transition = 4.0 * 48000.0 / (2 * k.halfOrder + 1);
            // The first, an inner and the last phase stand for the whole table; with 8 phases
            // these are 0, 2 and 7.
            for (int w : { 0, k.phases / 3, k.phases - 1 })
            {
                const int row = 2 * w;
                EXPECT_NEAR (rowMagnitude (k, row, 0.0), 1.0, 1e-5);
                const double passDb = 20.0 * std::log10 (rowMagnitude (k, row, expect[lvl].passbandHz));
                EXPECT_NEAR (passDb, 0.0, expect[lvl].passTolDb) << "level " << lvl;
                // The shorter kernels have such a wide transition that their half-amplitude point
                // is not held to fc.
                if (lvl >= 4)
                {
                    EXPECT_NEAR (rowMagnitude (k, row, fc), 0.5, 0.03) << "level " << lvl;
                }
                if (expect[lvl].minStopDb > 0.0)
                {
                    for (double hz = fc + transition; hz <= 24000.0; hz += 250.0)
                        ASSERT_LT (20.0 * std::log10 (rowMagnitude (k, row, hz)), -expect[lvl].minStopDb)
                            << "level " << lvl << " at " << hz << " Hz";
                }
                // Every level attenuates the upper band.
                EXPECT_LT (rowMagnitude (k, row, 23000.0), 0.5) << "level " << lvl;
            }
        }
    }
}

TEST (ResamplerKernel, ConstantSourceResamplesToTheConstant)
{
    std::vector<float> src (8192, 0.75f);
    ArrayWindow window { src.data() + 64 };
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> pitchDist (0.3f, 2.5f);
    std::vector<float> pitch (1000);
    for (auto& p : pitch)
        p = pitchDist (rng);

    KernelGroup group;
    group.prepareKernels (44100.0);
    for (int lvl = 0; lvl < 7; ++lvl)
    {
        ReadPosition pos;
        std::vector<float> out (pitch.size());
        // The pitch changes on each frame, so the reads land on many different fractions. At most
        // 1000 * 2.5 * 1.09, about 2720 source frames, are crossed, well inside the 8192
        // available.
        resample (group.getKernel (lvl), window, pos, pitch.data(), 48000.0 / 44100.0, out.data(), (int) out.size());
        for (float v : out)
            ASSERT_NEAR (v, 0.75f, 2e-6f) << "level " << lvl;
    }
}

TEST (ResamplerKernel, VectorLoopEqualsScalarReference)
{
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> src (16384);
    for (auto& v : src)
        v = dist (rng);
    std::vector<float> pitch (2000);
    std::uniform_real_distribution<float> pitchDist (0.5f, 2.0f);
    for (auto& p : pitch)
        p = pitchDist (rng);

    KernelGroup group;
    group.prepareKernels (96000.0);
    // Both loops of the 32-tap kernels: the AVX2/FMA one where the processor has it, and SSE2.
    for (bool wide : { true, false })
    {
        allowWideKernel (wide);
        // Without the processor support this pass still runs and compares, but on the other loop;
        // the message keeps that from going unnoticed.
        if (wide && ! wideKernelInUse())
            std::printf ("no AVX2/FMA on this processor: the wide loop is not exercised\n");
        for (int lvl = 0; lvl < 7; ++lvl)
        {
            ArrayWindow window { src.data() + 64 };
            ReadPosition a, b;
            // Starting between two source samples brings interpolation into play from the first
            // frame.
            a.fraction = b.fraction = 0.37f;
            std::vector<float> fast (pitch.size()), ref (pitch.size());
            resample (group.getKernel (lvl), window, a, pitch.data(), 0.5, fast.data(), (int) fast.size());
            resampleScalar (group.getKernel (lvl), window, b, pitch.data(), 0.5, ref.data(), (int) ref.size());
            // The read positions must agree exactly, since a tiny difference would grow over
            // successive blocks. The samples only have to be close, because the two loops may add
            // and round their products in a different order.
            EXPECT_EQ (a.integer, b.integer);
            EXPECT_EQ (a.fraction, b.fraction);
            for (size_t i = 0; i < fast.size(); ++i)
                ASSERT_NEAR (fast[i], ref[i], 2e-6f) << "level " << lvl << " frame " << i << (wide ? " (wide loop)" : " (SSE2)");
        }
    }
    // The switch belongs to no kernel group, so it would stay off for whatever resamples next in
    // the process.
    allowWideKernel (true);
}

TEST (ResamplerKernel, ResampleLevelOutsideTheRangeBecomesFour)
{
    KernelGroup group;
    group.setResampleLevel (6);
    EXPECT_EQ (group.getResampleLevel(), 6);
    // An invalid level is neither clamped to 6 nor ignored in favour of the current 6: it selects
    // 4.
    group.setResampleLevel (9);
    EXPECT_EQ (group.getResampleLevel(), 4);
    // Level 0 is valid and is set first, so that the 4 after -1 cannot be a leftover from the
    // previous check.
    group.setResampleLevel (0);
    group.setResampleLevel (-1);
    EXPECT_EQ (group.getResampleLevel(), 4);

    EXPECT_EQ (KernelGroup::parseLevelText ("2"), 2);
    EXPECT_EQ (KernelGroup::parseLevelText ("9"), 4);
    EXPECT_EQ (KernelGroup::parseLevelText ("-1"), 4);
    // Text without a number must not be read as 0, which is a valid level; like empty and null
    // text, it gives 4.
    EXPECT_EQ (KernelGroup::parseLevelText ("abc"), 4);
    EXPECT_EQ (KernelGroup::parseLevelText (""), 4);
    EXPECT_EQ (KernelGroup::parseLevelText (nullptr), 4);
}

TEST (ResamplerKernel, SinePitchAndPurityAtEveryRateAndLevel)
{
#if GORVANTH_HAVE_FFTW
    // A 48 kHz sine read at several pitch ratios and output rates: the spectral peak lies within
    // one cent of f0 x ratio, and everything else (THD+N) stays below a bound per level.
    const double f0 = 4000.0;
    // Level 0 interpolates linearly between only 8 phases; the others reach the floor of the
    // analysis itself (the window's side lobes, about -92 dB).
    const double thdBoundDb[] = { -70.0, -85.0, -85.0, -85.0, -85.0, -85.0, -85.0 };
    const int fftSize = 32768;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        KernelGroup group;
        group.prepareKernels (rate);
        for (double ratio : { 0.5, 0.8909, 1.0, 1.3348, 2.0 })
        {
            // Source frames advanced per output frame at ratio 1: about 1.088 at 44.1 kHz and 0.5
            // at 96 kHz. It cancels the rate difference, so the output tone is f0 * ratio at any
            // rate.
            const double stepBase = 48000.0 / rate;
            // The extra 256 samples cover the 64 before the window's start and leave 192 beyond
            // the last position read.
            const int needed = (int) std::ceil (fftSize * ratio * stepBase) + 256;
            std::vector<float> src ((size_t) needed);
            for (int n = 0; n < needed; ++n)
                src[(size_t) n] = (float) (0.5 * std::sin (2.0 * pi * f0 * (n - 64) / 48000.0));
            std::vector<float> pitch ((size_t) fftSize, (float) ratio);

            for (int lvl = 0; lvl < 7; ++lvl)
            {
                ArrayWindow window { src.data() + 64 };
                ReadPosition pos;
                std::vector<float> out ((size_t) fftSize);
                resample (group.getKernel (lvl), window, pos, pitch.data(), stepBase, out.data(), fftSize);

                const auto analysis = gvn::test::analyseSine (out, rate);
                // The pitch buffer holds floats, so the expected value uses the same rounded
                // ratio; 0.8909 has no exact float.
                const double expectedHz = f0 * (double) (float) ratio;
                // At 2000 Hz one cent is about 1.16 Hz, less than the 1.35 Hz between spectrum
                // bins at 44.1 kHz, so this check relies on the interpolated peak.
                const double cents = 1200.0 * std::log2 (analysis.peakHz / expectedHz);
                EXPECT_LT (std::abs (cents), 1.0) << "rate " << rate << " ratio " << ratio << " level " << lvl;
                EXPECT_LT (analysis.thdNDb, thdBoundDb[lvl]) << "rate " << rate << " ratio " << ratio << " level " << lvl;
            }
        }
    }
#else
    GTEST_SKIP() << "FFTW3f not available";
#endif
}
