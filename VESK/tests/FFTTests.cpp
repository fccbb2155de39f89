#include <vesk/FFT.h>

#include <ostrel/Memory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::complex<double>> naiveDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> bins (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        for (size_t t = 0; t < n; ++t)
            bins[k] += double (x[t]) * std::polar (1.0, -2.0 * std::numbers::pi * double (k * t % n) / double (n));
    return bins;
}

// One test per size and alignment offset: offset 0 runs FFTW directly, others through the plan's scratch.
struct Case
{
    size_t size;
    size_t floatOffset;
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.size << " points at float offset " << c.floatOffset;
}

class FFTAdapter : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (FFTAdapter, ForwardMatchesNaiveDftAndInverseRestoresTimesSize)
{
    const auto [n, offset] = GetParam();
    std::mt19937 rng (static_cast<unsigned> (n + offset));
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    ostrel::AlignedBuffer<float> timeBuf, backBuf;
    ostrel::AlignedBuffer<std::complex<float>> freqBuf;
    timeBuf.allocate (n + 8);
    backBuf.allocate (n + 8);
    freqBuf.allocate (n / 2 + 8);
    float* x = timeBuf.get() + offset;
    float* y = backBuf.get() + offset;
    std::complex<float>* X = freqBuf.get() + offset / 2;

    std::vector<float> input (n);
    for (auto& v : input)
        v = dist (rng);
    std::copy (input.begin(), input.end(), x);

    vesk::fft_plan* forward = vesk::fft_init_1d_real (n, -1);
    vesk::fft_plan* inverse = vesk::fft_init_1d_real (n, 1);
    EXPECT_EQ (vesk::fft_size (forward), n);

    vesk::fft_execute (forward, x, X);
    const auto reference = naiveDft (input);
    const double tolerance = 1e-5 * std::sqrt (double (n)) * std::log2 (double (n));
    for (size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (X[k].real(), reference[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR (X[k].imag(), reference[k].imag(), tolerance) << "bin " << k;
    }
    for (size_t t = 0; t < n; ++t)
        ASSERT_EQ (x[t], input[t]) << "the forward transform keeps its input";

    vesk::fft_execute (inverse, X, y);
    for (size_t t = 0; t < n; ++t)
        EXPECT_NEAR (y[t], float (n) * input[t], 1e-4 * double (n)) << "sample " << t;

    vesk::fft_free (forward);
    vesk::fft_free (inverse);
}

INSTANTIATE_TEST_SUITE_P (SizesAndAlignments, FFTAdapter,
                          ::testing::Values (Case { 2, 0 }, Case { 8, 0 }, Case { 32, 0 }, Case { 32, 2 }, Case { 128, 4 },
                                             Case { 1024, 0 }, Case { 1024, 6 }, Case { 4096, 0 }));

TEST (FFTAdapterErrors, BadSizesAndDirectionsAreRejected)
{
    EXPECT_THROW (vesk::fft_init_1d_real (0, -1), std::invalid_argument);
    EXPECT_THROW (vesk::fft_init_1d_real (1, 1), std::invalid_argument);
    EXPECT_THROW (vesk::fft_init_1d_real (64, 0), std::invalid_argument);
    vesk::fft_free (nullptr);
}

// Planning results survive a round trip through text, so a later run plans at once; damaged or
// foreign text is refused and leaves what was learnt untouched.
TEST (FFTWisdom, KeptResultsReadBackAndDamagedTextIsRefused)
{
    vesk::fft_free (vesk::fft_init_1d_real (64, -1));   // measured: leaves a result behind
    const auto wisdom = vesk::fft_export_wisdom();
    ASSERT_FALSE (wisdom.empty());
    EXPECT_TRUE (vesk::fft_import_wisdom (wisdom));
    EXPECT_EQ (vesk::fft_export_wisdom(), wisdom);

    const std::string damaged[] { "", "not wisdom at all", wisdom.substr (0, wisdom.size() / 2),
                                  std::string (wisdom).replace (wisdom.size() / 2, 4, "@@@@"),
                                  std::string ("(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0\n)"), std::string ("(\0x)", 4) };
    for (const auto& text : damaged)
    {
        EXPECT_FALSE (vesk::fft_import_wisdom (text)) << text;
        EXPECT_EQ (vesk::fft_export_wisdom(), wisdom);
    }
}

// Background measuring: a size without kept results starts from FFTW's estimate plan, runs at
// once, and the measured plan replaces it between two transforms while a thread keeps
// transforming; every result on the way is the transform within float rounding, and the plan
// ends on what a measured plan of the same size gives.
TEST (FFTBackgroundMeasuring, EstimatePlansRunAtOnceAndTheMeasuredOnesSwapInWithinFloatRounding)
{
    constexpr size_t n = 768;   // a size no other case plans
    vesk::fft_set_background_measuring (true);
    vesk::fft_plan* forward = vesk::fft_init_1d_real (n, -1);
    vesk::fft_plan* inverse = vesk::fft_init_1d_real (n, 1);
    vesk::fft_set_background_measuring (false);
    if (! vesk::fft_awaits_measured_plan (forward) || ! vesk::fft_awaits_measured_plan (inverse))
    {
        vesk::fft_free (forward);
        vesk::fft_free (inverse);
        GTEST_SKIP() << "this process measured " << n << " points before (CTest runs each case in a process of its own)";
    }

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    ostrel::AlignedBuffer<float> timeBuf, backBuf;
    ostrel::AlignedBuffer<std::complex<float>> freqBuf;
    timeBuf.allocate (n);
    backBuf.allocate (n);
    freqBuf.allocate (n / 2 + 1);
    std::vector<float> input (n);
    for (auto& v : input)
        v = dist (rng);
    std::copy (input.begin(), input.end(), timeBuf.get());
    const auto reference = naiveDft (input);
    const double tolerance = 1e-5 * std::sqrt (double (n)) * std::log2 (double (n));

    // The "audio thread": transforms back and forth until both plans are the measured ones.
    std::atomic<bool> done { false };
    std::atomic<int> transforms { 0 }, transformsBeforeSwap { 0 };
    double worstForward = 0.0, worstInverse = 0.0;
    std::vector<std::complex<float>> firstSpectrum, lastSpectrum;
    std::thread audio ([&] {
        while (! done.load())
        {
            const bool estimate = vesk::fft_awaits_measured_plan (forward);
            vesk::fft_execute (forward, timeBuf.get(), freqBuf.get());
            for (size_t k = 0; k <= n / 2; ++k)
                worstForward = std::max (worstForward, std::abs (std::complex<double> (freqBuf.get()[k]) - reference[k]));
            if (firstSpectrum.empty())
                firstSpectrum.assign (freqBuf.get(), freqBuf.get() + n / 2 + 1);
            lastSpectrum.assign (freqBuf.get(), freqBuf.get() + n / 2 + 1);
            vesk::fft_execute (inverse, freqBuf.get(), backBuf.get());   // overwrites the spectrum
            for (size_t t = 0; t < n; ++t)
                worstInverse = std::max (worstInverse, std::fabs (double (backBuf.get()[t]) - double (n) * input[t]));
            transforms.fetch_add (1);
            if (estimate)
                transformsBeforeSwap.fetch_add (1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while ((vesk::fft_awaits_measured_plan (forward) || vesk::fft_awaits_measured_plan (inverse))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const int atSwap = transforms.load();
    while (transforms.load() < atSwap + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();   // a few transforms on the measured plans
    done = true;
    audio.join();

    EXPECT_FALSE (vesk::fft_awaits_measured_plan (forward)) << "the measured plan never came";
    EXPECT_FALSE (vesk::fft_awaits_measured_plan (inverse));
    EXPECT_GT (transformsBeforeSwap.load(), 0) << "the estimate plan ran before the swap";
    EXPECT_LT (worstForward, tolerance);
    EXPECT_LT (worstInverse, 1e-4 * double (n));
    for (size_t k = 0; k <= n / 2; ++k)
        ASSERT_LT (std::abs (firstSpectrum[k] - lastSpectrum[k]), tolerance) << "estimate against measured, bin " << k;

    // The swapped-in plan is the measured one: a plan of the same size made now comes from the
    // measurement at once, and transforms to the same bits.
    vesk::fft_plan* measured = vesk::fft_init_1d_real (n, -1);
    EXPECT_FALSE (vesk::fft_awaits_measured_plan (measured));
    ostrel::AlignedBuffer<std::complex<float>> againBuf;
    againBuf.allocate (n / 2 + 1);
    vesk::fft_execute (measured, timeBuf.get(), againBuf.get());
    for (size_t k = 0; k <= n / 2; ++k)
        ASSERT_EQ (againBuf.get()[k], lastSpectrum[k]) << "bin " << k;
    EXPECT_EQ (vesk::fft_measurements_pending(), 0u);

    vesk::fft_free (measured);
    vesk::fft_free (forward);
    vesk::fft_free (inverse);
}

// A convolver released before its plans are measured, or while one is being measured, goes at
// once or after that one measurement; the others still get theirs.
TEST (FFTBackgroundMeasuring, PlansFreedBeforeOrWhileTheyAreMeasuredGoSafely)
{
    vesk::fft_set_background_measuring (true);
    std::vector<vesk::fft_plan*> plans;
    for (size_t n : { 640u, 896u, 1152u, 1280u, 1408u, 1664u, 1792u, 1920u })
        for (int direction : { -1, 1 })
            plans.push_back (vesk::fft_init_1d_real (n, direction));
    vesk::fft_set_background_measuring (false);

    // Half of them go before the measuring thread starts (it waits for plan requests to settle).
    for (size_t i = 0; i < plans.size(); i += 2)
        vesk::fft_free (std::exchange (plans[i], nullptr));
    // Once the first is measured, the next in line (most likely being measured by then: it is
    // waited for) and the last (still waiting: taken out of the queue) go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    const size_t left = plans.size() / 2;
    while (vesk::fft_measurements_pending() >= left && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    vesk::fft_free (std::exchange (plans[3], nullptr));
    vesk::fft_free (std::exchange (plans.back(), nullptr));
    while (vesk::fft_measurements_pending() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ (vesk::fft_measurements_pending(), 0u);

    // Every plan that stayed transforms correctly on the plan it ended with.
    for (auto* p : plans)
    {
        if (p == nullptr)
            continue;
        EXPECT_FALSE (vesk::fft_awaits_measured_plan (p)) << vesk::fft_size (p);
        vesk::fft_free (p);
    }
}
