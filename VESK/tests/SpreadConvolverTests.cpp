#include <vesk/SingleThreadAccumulatingConvolver.h>
#include <vesk/SpreadConvolver.h>
#include <vesk/ComplexMath.h>

#include <AllocationCounter.h>
#include <TestSignals.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

using vesk::SpreadConvolver;

namespace
{
constexpr unsigned int chunk = 16;

using gvn::test::decayingNoise;

std::vector<double> directConvolution (const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (size_t m = 0; m < std::min (h.size(), n + 1); ++m)
            acc += double (h[m]) * double (x[n - m]);
        y[n] = acc;
    }
    return y;
}

// Float rounding of an FFT path over a kernel of this energy (inputs within +-1), as the
// doubling convolver's tests allow.
double toleranceFor (const std::vector<float>& h, unsigned int planned)
{
    double energy = 0.0;
    for (float v : h)
        energy += double (v) * double (v);
    return 4.0 * double (FLT_EPSILON) * std::log2 (2.0 * planned) * std::sqrt (energy);
}

// Runs x through the convolver in host blocks taken in turn from `sizes` (empty: seeded random 1..700).
std::vector<float> runStream (SpreadConvolver& conv, const std::vector<float>& x, const std::vector<unsigned int>& sizes, bool inPlace)
{
    std::vector<float> y (x.size(), -999.0f);
    std::mt19937 rng (5);
    std::uniform_int_distribution<unsigned int> randomSize (1, 700);
    size_t pos = 0, turn = 0;
    while (pos < x.size())
    {
        unsigned int n = sizes.empty() ? randomSize (rng) : sizes[turn++ % sizes.size()];
        n = unsigned (std::min<size_t> (n, x.size() - pos));
        if (inPlace)
        {
            std::copy (x.begin() + long (pos), x.begin() + long (pos + n), y.begin() + long (pos));
            conv.process (y.data() + pos, y.data() + pos, n);
        }
        else
            conv.process (x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    return y;
}

double worstError (const std::vector<float>& y, const std::vector<double>& reference)
{
    double worst = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
        worst = std::max (worst, std::isfinite (y[n]) ? std::abs (double (y[n]) - reference[n]) : 1.0);
    return worst;
}
} // namespace

// Every plan depth (kernels from one tap to four levels past the longest cabinet response), host
// block schedules with partial chunks, in place or not, and schedule phases (also past the plan
// and between chunks), twice over a clear: always the direct convolution, at zero latency.
TEST (SpreadConvolver, MatchesDirectConvolutionForEveryPlanScheduleAndPhase)
{
    struct Case
    {
        size_t length;
        unsigned int phase;
        std::vector<unsigned int> sizes;
        bool inPlace;
    };
    const std::vector<Case> cases {
        { 1, 0, { 16 }, false },          { 5, 0, { 7 }, true },           { 64, 0, { 1 }, false },
        { 65, 48, { 16 }, false },        { 100, 37, { 16, 3, 29 }, true }, { 1000, 0, { 16 }, false },
        { 1000, 400, {}, false },         { 4096, 0, { 16 }, false },      { 4096, 16 * 5, { 333 }, true },
        { 4096, 16 * 93 + 7, {}, false }, { 8195, 0, { 64 }, false },      { 8192, 8192 + 48, { 1, 15, 16, 17, 100 }, false },
        { 32768, 16 * 700, { 16 }, false },
    };
    for (const auto& c : cases)
    {
        const auto h = decayingNoise (c.length, unsigned (c.length));
        const auto x = gvn::test::uniformNoise (std::min<size_t> (c.length * 2 + 3000, 40000), 8);
        const auto reference = directConvolution (h, x);

        SpreadConvolver conv;
        conv.init (chunk, unsigned (c.length));
        conv.set_schedule_phase (c.phase);
        conv.set_kernel (h.data(), unsigned (h.size()));
        EXPECT_GE (conv.planned_size(), std::max<size_t> (c.length, 4 * chunk));
        for (int round = 0; round < 2; ++round)
        {
            const auto y = runStream (conv, x, c.sizes, c.inPlace);
            EXPECT_LE (worstError (y, reference), toleranceFor (h, conv.planned_size()))
                << "kernel " << c.length << ", phase " << c.phase << ", round " << round;
            conv.clear_buffer();
        }
    }
}

// The doubling convolver's output, which the cabinets played so far: the same to float rounding
// (-110 dB of the peak) for a cabinet-sized kernel.
TEST (SpreadConvolver, SoundsLikeTheDoublingConvolver)
{
    for (unsigned int K : { 4096u, 8192u })
    {
        const auto h = decayingNoise (K - 300, 3);
        const auto x = gvn::test::uniformNoise (4 * K, 4, 0.8f);
        vesk::SingleThreadAccumulatingConvolver doubling;
        doubling.init (chunk, K);
        doubling.set_kernel (h.data(), unsigned (h.size()));
        SpreadConvolver spread;
        spread.init (chunk, K);
        spread.set_schedule_phase (K / 3);
        spread.set_kernel (h.data(), unsigned (h.size()));

        std::vector<float> a (x.size()), b (x.size());
        for (size_t pos = 0; pos < x.size(); pos += chunk)
        {
            doubling.process (x.data() + pos, a.data() + pos, chunk);
            spread.process (x.data() + pos, b.data() + pos, chunk);
        }
        double peak = 0.0, worst = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            peak = std::max (peak, (double) std::abs (a[n]));
            worst = std::max (worst, (double) std::abs (a[n] - b[n]));
        }
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (worst, peak * std::pow (10.0, -110.0 / 20.0)) << K;
    }
}

// Before a kernel change the output is the old kernel's, once the kernel's length has passed
// after it the new one's (in between, old input meets both). A kernel longer than the size given
// to init is cut there, and silence is silence.
TEST (SpreadConvolver, KernelChangesCutsAndSilence)
{
    constexpr unsigned int K = 1024;
    const auto a = decayingNoise (K, 1), b = decayingNoise (2 * K, 2);
    const auto x = gvn::test::uniformNoise (6 * K, 6);
    SpreadConvolver conv;
    conv.init (chunk, K);
    conv.set_kernel (a.data(), K);

    const size_t changeAt = 2 * K + 5 * chunk + 3;
    std::vector<float> y (x.size());
    conv.process (x.data(), y.data(), unsigned (changeAt));
    conv.set_kernel (b.data(), unsigned (b.size()));
    conv.process (x.data() + changeAt, y.data() + changeAt, unsigned (x.size() - changeAt));

    const auto ra = directConvolution (a, x);
    const auto rb = directConvolution (std::vector<float> (b.begin(), b.begin() + K), x);
    const double tolerance = toleranceFor (b, conv.planned_size());
    double worst = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        if (n < changeAt || n >= changeAt + K)
            worst = std::max (worst, std::abs (double (y[n]) - (n < changeAt ? ra[n] : rb[n])));
    EXPECT_LE (worst, tolerance);

    conv.zero_kernel();
    conv.clear_buffer();
    conv.process (x.data(), y.data(), 3 * K);
    EXPECT_TRUE (std::all_of (y.begin(), y.begin() + 3 * K, [] (float v) { return v == 0.0f; }));
}

TEST (SpreadConvolver, BadSizesUninitialisedUseAndNoAllocationOnTheAudioPath)
{
    SpreadConvolver conv;
    EXPECT_THROW (conv.init (0, 64), std::invalid_argument);
    EXPECT_THROW (conv.init (12, 64), std::invalid_argument);
    EXPECT_THROW (conv.init (16, (1u << 27) + 1), std::invalid_argument);

    SpreadConvolver fresh;
    std::vector<float> in (64, 1.0f), out (64, 7.0f);
    fresh.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 7.0f; }));
    EXPECT_EQ (fresh.proc_size(), 0u);

    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    conv.init (chunk, 8192);
    const auto h = decayingNoise (8192, 1);
    const auto x = gvn::test::uniformNoise (20000, 2);
    std::vector<float> y (x.size());
    gvn::test::AllocationCounter counter;
    conv.set_kernel (h.data(), 8192);
    size_t pos = 0;
    for (unsigned int n : { 1u, 16u, 5u, 4096u, 3000u, 37u, 9000u })
    {
        conv.process (x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    conv.clear_buffer();
    conv.zero_kernel();
    conv.process (x.data(), y.data(), 100);
    EXPECT_EQ (counter.count(), 0u);
}

// A bank of kernels over one input, kernels started and stopped at call boundaries inside and
// between chunks: each running kernel's output is the direct convolution of the input from its
// start on (nothing from before it is heard), before and after it leaves its own history for the
// shared one; stopped kernels' outputs are left alone; with every kernel stopped the next start
// begins a fresh history. In place on the first output or not, and nothing allocates.
TEST (SpreadConvolverBank, EachKernelConvolvesTheInputFromItsStart)
{
    const std::vector<std::vector<float>> kernels { decayingNoise (4096, 31), decayingNoise (1000, 32), decayingNoise (3001, 33) };
    struct Event
    {
        size_t at;
        unsigned int kernel;
        bool start;
    };
    // Kernels 0 and 2 start together; 1 starts among running ones inside a chunk and warms up, 2
    // restarts; 0 stops and comes back among running ones; then all stop, and 2 starts alone.
    const std::vector<Event> events { { 0, 0, true },      { 0, 2, true },      { 1000, 1, true },   { 1504, 2, true },   { 3000, 0, false },
                                      { 20007, 0, true },  { 26000, 1, false }, { 26000, 2, false }, { 27000, 0, false },
                                      { 28003, 2, true } };
    const size_t total = 34000;
    const auto x = gvn::test::uniformNoise (total, 9);

    for (bool inPlace : { false, true })
    {
        vesk::SpreadConvolverBank bank;
        bank.init (chunk, 4096, 3);
        bank.set_schedule_phase (16 * 5 + 3);
        for (unsigned int k = 0; k < 3; ++k)
            bank.set_kernel (k, kernels[k].data(), unsigned (kernels[k].size()));
        ASSERT_GT (bank.warm_up_chunks() * chunk, 3000u);
        ASSERT_LT (bank.warm_up_chunks() * chunk, 17000u); // kernels 1 and 2 join the shared history during the run

        std::vector<std::vector<float>> y (3, std::vector<float> (total, -999.0f));
        std::vector<float> io = x;
        std::mt19937 rng (7);
        std::uniform_int_distribution<size_t> randomSize (1, 700);
        gvn::test::AllocationCounter counter;
        size_t pos = 0, next = 0;
        while (pos < total)
        {
            for (; next < events.size() && events[next].at == pos; ++next)
                events[next].start ? bank.start (events[next].kernel) : bank.stop (events[next].kernel);
            size_t n = std::min (randomSize (rng), total - pos);
            if (next < events.size())
                n = std::min (n, events[next].at - pos);
            float* outs[3] { y[0].data() + pos, y[1].data() + pos, y[2].data() + pos };
            if (inPlace)
                outs[0] = io.data() + pos;
            bank.process (inPlace ? io.data() + pos : x.data() + pos, outs, unsigned (n));
            if (inPlace && bank.running (0))
                std::copy (io.begin() + long (pos), io.begin() + long (pos + n), y[0].begin() + long (pos));
            pos += n;
        }
        if (gvn::test::AllocationCounter::available())
        {
            EXPECT_EQ (counter.count(), 0u);
        }

        for (unsigned int k = 0; k < 3; ++k)
        {
            // The expected output: over each running span, the convolution of the input from the span's start.
            std::vector<double> expected (total, -999.0);
            size_t from = 0;
            bool on = false;
            for (size_t e = 0; e <= events.size(); ++e)
            {
                const size_t at = e < events.size() ? events[e].at : total;
                if (e < events.size() && events[e].kernel != k)
                    continue;
                if (on)
                {
                    const std::vector<float> gated (x.begin() + long (from), x.begin() + long (at));
                    const auto part = directConvolution (kernels[k], gated);
                    std::copy (part.begin(), part.end(), expected.begin() + long (from));
                }
                if (e < events.size())
                {
                    on = events[e].start;
                    from = at;
                }
            }
            double worst = 0.0;
            for (size_t n = 0; n < total; ++n)
                worst = std::max (worst, expected[n] == -999.0 ? (y[k][n] == -999.0f ? 0.0 : 1.0) : std::abs (y[k][n] - expected[n]));
            EXPECT_LE (worst, toleranceFor (kernels[k], bank.planned_size())) << "kernel " << k << (inPlace ? ", in place" : "");
        }
    }
}

// The spread convolver's spectrum products, on AVX2/FMA where the processor has them and on SSE2:
// a x b and a x b + c against double-precision products, for counts that end inside a step of four
// and of two, written over an input or not.
TEST (SpreadConvolver, SpectrumProductsMatchOnEveryInstructionSet)
{
    using C = std::complex<float>;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> v (-2.0f, 2.0f);
    const bool wideWas = vesk::impl::fast_complex_math_wide();
    for (bool wide : { true, false })
    {
        vesk::impl::set_fast_complex_math_wide (wide);
        for (int n : { 2, 4, 6, 8, 18, 34, 514 })
        {
            std::vector<C> a ((size_t) n + 2), b ((size_t) n + 2), c ((size_t) n + 2);
            for (size_t k = 0; k < a.size(); ++k)
            {
                a[k] = { v (rng), v (rng) };
                b[k] = { v (rng), v (rng) };
                c[k] = { v (rng), v (rng) };
            }
            const C sentinel (1234.0f, -1234.0f);
            std::vector<C> product (a.size(), sentinel), sum (a.size(), sentinel), overB = b, overC = c;
            vesk::impl::fast_mul_complex_array (a.data(), b.data(), product.data(), n);
            vesk::impl::fast_mul_add_complex_array (a.data(), b.data(), c.data(), sum.data(), n);
            vesk::impl::fast_mul_complex_array (a.data(), overB.data(), overB.data(), n);
            vesk::impl::fast_mac_complex_array (a.data(), b.data(), overC.data(), n);
            for (size_t k = 0; k < a.size(); ++k)
            {
                if ((int) k >= n)
                {
                    EXPECT_EQ (product[k], sentinel) << "written past the count, n " << n;
                    continue;
                }
                const std::complex<double> p = std::complex<double> (a[k]) * std::complex<double> (b[k]);
                const std::complex<double> q = p + std::complex<double> (c[k]);
                for (const auto& [got, want] : { std::pair { product[k], p }, { overB[k], p }, { sum[k], q }, { overC[k], q } })
                    EXPECT_LT (std::abs (std::complex<double> (got) - want), 4e-6) << (wide ? "wide" : "sse2") << ", n " << n << ", k " << k;
            }
        }
    }
    vesk::impl::set_fast_complex_math_wide (wideWas);
    if (! wideWas)
        GTEST_LOG_ (INFO) << "this processor has no AVX2/FMA: only the SSE2 products ran";
}
