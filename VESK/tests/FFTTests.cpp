#include <vesk/FFT.h>

#include <ostrel/Memory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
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
