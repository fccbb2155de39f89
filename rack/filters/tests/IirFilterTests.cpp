/*
 * Holds the Butterworth designer and the four-wide float biquad against references computed
 * separately from them. The design tests compare a cascade's complex response with closed
 * formulas, and one test also runs sines through it to show that processing follows the design.
 * Filter memory lives in an IirCascadeState apart from the coefficients, so a fresh state starts a
 * run from rest. The SimdBiquad tests check its matrix against hand-unrolled values, then its
 * output against a plain double-precision loop.
 */
#include "filters/IirFilter.h"
#include "filters/SimdBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Analytic magnitude of a digital Butterworth filter designed by the prewarped bilinear transform. */
double butterworthMagnitude (int order, double cutoff, double w, bool highPass)
{
    // w is in radians per sample and cutoff in cycles per sample. Both pass through the same
    // tangent, so the ratio is 1 at the cut-off and the magnitude there is 1/sqrt(2) for every
    // order.
    const double ratio = std::tan (w / 2.0) / std::tan (pi * cutoff);
    const double r = highPass ? 1.0 / ratio : ratio;
    return 1.0 / std::sqrt (1.0 + std::pow (r, 2.0 * order));
}

/** Filters a sine through the cascade and returns the steady-state amplitude. */
double measuredGain (const IirCascade& cascade, double w)
{
    // The first 20000 samples let the start-up transient die away. The 4000 measured ones hold 80,
    // 400 and 600 periods at the frequencies 0.02, 0.1 and 0.15.
    const int settle = 20000, measure = 4000;
    std::vector<float> buf ((size_t) (settle + measure));
    for (size_t n = 0; n < buf.size(); ++n)
        buf[n] = (float) std::sin (w * (double) n);
    IirCascadeState state;
    cascade.process ((int) buf.size(), buf.data(), state);
    // RMS over whole periods (the test frequencies divide the measured span).
    double sum = 0.0;
    for (size_t n = (size_t) settle; n < buf.size(); ++n)
        sum += (double) buf[n] * buf[n];
    // A sine of amplitude A has the mean square A*A/2, so doubling the mean before the root gives
    // A itself.
    return std::sqrt (2.0 * sum / measure);
}
} // namespace

TEST (IirDesign, CascadeMatchesAnalyticButterworthForOrdersOneToEight)
{
    const double cutoffs[] = { 0.0002, 0.01, 0.1, 0.25, 0.4 };   // 0.0002: 10 Hz at 48 kHz
    const double freqs[] = { 0.001, 0.005, 0.02, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.49 };

    for (int order = 1; order <= 8; ++order)
    {
        for (double fc : cutoffs)
        {
            for (bool highPass : { false, true })
            {
                ButterworthFilter filter;
                if (highPass)
                    filter.designHighPass (order, fc);
                else
                    filter.designLowPass (order, fc);

                // Each stage takes two poles and an odd order needs one more for its single pole:
                // order 4 gives 2 stages, order 5 gives 3.
                EXPECT_EQ (filter.getCascade().getNumStages(), (order + 1) / 2);
                for (double f : freqs)
                {
                    const double w = 2.0 * pi * f;
                    const double expected = butterworthMagnitude (order, fc, w, highPass);
                    const double actual = std::abs (filter.getCascade().response (w));
                    // The absolute term decides deep in the stop band, where the expected gain is
                    // far below 1e-9 and a purely relative bound would demand too much.
                    EXPECT_NEAR (actual, expected, 1.0e-9 + 1.0e-9 * expected)
                        << "order " << order << " fc " << fc << " f " << f << (highPass ? " high" : " low");
                }
            }
        }
    }
}

TEST (IirDesign, ProcessingFollowsTheDesignedResponse)
{
    for (int order : { 1, 2, 3, 6 })
    {
        ButterworthFilter filter;
        filter.designLowPass (order, 0.1);
        for (double f : { 0.02, 0.1, 0.15 })
        {
            const double w = 2.0 * pi * f;
            // The samples pass through a float buffer and the gain is measured, not evaluated,
            // hence a much wider tolerance than for the response.
            EXPECT_NEAR (measuredGain (filter.getCascade(), w), butterworthMagnitude (order, 0.1, w, false), 2.0e-3)
                << "order " << order << " f " << f;
        }
    }
}

TEST (IirDesign, SecondOrderQuarterRateCoefficients)
{
    ButterworthFilter filter;
    filter.designLowPass (2, 0.25);
    const auto& cascade = filter.getCascade();
    ASSERT_EQ (cascade.getNumStages(), 1);
    const auto& st = cascade.getStage (0);
    // With tan(pi * 0.25) = 1 the divisor is 2 + sqrt(2) = 3.4142: b0 = 1 / 3.4142 = 0.2929, b1 is
    // twice that, a1 vanishes and a2 = (2 - sqrt(2)) / 3.4142 = 0.1716. At DC both coefficient
    // sums are 1.1716, so the gain is 1.
    EXPECT_NEAR (st.b0, 0.2929, 5e-5);
    EXPECT_NEAR (st.b1, 0.5858, 5e-5);
    EXPECT_NEAR (st.b2, 0.2929, 5e-5);
    EXPECT_NEAR (st.a0, 1.0, 1e-12);
    EXPECT_NEAR (st.a1, 0.0, 1e-12);
    EXPECT_NEAR (st.a2, 0.1716, 5e-5);
    EXPECT_NEAR (std::abs (cascade.response (0.0)), 1.0, 1e-12);
}

TEST (IirDesign, OddOrderEndsWithFirstOrderStage)
{
    ButterworthFilter filter;
    filter.designLowPass (3, 0.1);
    const auto& cascade = filter.getCascade();
    ASSERT_EQ (cascade.getNumStages(), 2);
    EXPECT_EQ (cascade.getStage (1).a2, 0.0);
    EXPECT_EQ (cascade.getStage (1).b2, 0.0);
    EXPECT_NE (cascade.getStage (0).a2, 0.0);
}

TEST (IirDesign, HighPassIsPlusOneAtNyquistForOddAndEvenOrders)
{
    for (int order : { 1, 2, 3, 4, 5 })
    {
        ButterworthFilter filter;
        filter.designHighPass (order, 0.05);
        // Real and imaginary parts are checked because the magnitude alone would hide a sign flip,
        // which is -1 here.
        const auto h = filter.getCascade().response (pi);
        EXPECT_NEAR (h.real(), 1.0, 1e-12) << order;
        EXPECT_NEAR (h.imag(), 0.0, 1e-12) << order;
    }
}

TEST (IirDesign, OddOrderLowAndHighPassSumToAnAllPass)
{
    // A crossover of the same cut-off sums flat (order 1: exactly 1) only when the high-pass is
    // not inverted; summed with a negated high-pass it would notch at the cut-off.
    for (int order : { 1, 3, 5 })
    {
        ButterworthFilter low, high;
        low.designLowPass (order, 0.02);
        high.designHighPass (order, 0.02);
        for (double f : { 0.001, 0.01, 0.02, 0.05, 0.2, 0.45 })
        {
            const double w = 2.0 * pi * f;
            // For order 3, with s as the prewarped frequency, the sum (1 + s^3) / ((s + 1)(s^2 + s
            // + 1)) reduces to (s^2 - s + 1) / (s^2 + s + 1), whose magnitude is 1. Even orders do
            // not belong in this list: order 2 has the numerator 1 + s^2, which is zero at the
            // cut-off.
            const auto sum = low.getCascade().response (w) + high.getCascade().response (w);
            EXPECT_NEAR (std::abs (sum), 1.0, 1e-9) << "order " << order << " f " << f;
        }
    }
}

TEST (IirDesign, PrototypeIsCachedByOrder)
{
    IirPrototype proto;
    EXPECT_EQ (proto.order, -1);
    proto.designButterworthLowPass (4);
    EXPECT_EQ (proto.layout.numPoles, 4);
    EXPECT_EQ (proto.layout.numPairs, 2);
    // The 7.0 is a marker: it survives a second design of order 4 and gives way to 1.0 once order
    // 5 rebuilds the layout.
    proto.layout.normalGain = 7.0;     // untouched when the order does not change
    proto.designButterworthLowPass (4);
    EXPECT_EQ (proto.layout.normalGain, 7.0);
    proto.designButterworthLowPass (5);
    EXPECT_EQ (proto.layout.numPairs, 3);
    EXPECT_EQ (proto.layout.normalGain, 1.0);
    // numPairs counts the lone real pole too: order 5 has two conjugate pairs at indices 0 and 1,
    // then the single at index 2.
    EXPECT_TRUE (proto.layout.pairs[2].isSingle());
    EXPECT_EQ (proto.layout.pairs[2].poles[0], std::complex<double> (-1.0, 0.0));
}

TEST (IirDesign, SilenceNeverDecaysIntoDenormals)
{
    ButterworthFilter filter;
    filter.designLowPass (3, 0.001);
    IirCascadeState state;
    const double firstOffset = state.offset;
    // One impulse and 100000 zeros. The total must stay odd for the offset's sign check below.
    std::vector<float> buf (100001, 0.0f);
    buf[0] = 1.0f;
    filter.process ((int) buf.size(), buf.data(), state);

    EXPECT_EQ (state.offset, -firstOffset);      // odd number of samples: the sign flipped
    // The smallest normal double is about 2.2e-308, so a memory above 1e-300 cannot be subnormal.
    for (int s = 0; s < filter.getCascade().getNumStages(); ++s)
        for (double m : state.memories[(size_t) s])
            EXPECT_TRUE (m == 0.0 || std::abs (m) > 1.0e-300) << m;
    // At cut-off 0.001 the slowest poles decay over roughly 320 samples, so the impulse is long
    // gone by sample 90000.
    for (size_t n = 90000; n < buf.size(); ++n)
        ASSERT_LT (std::abs (buf[n]), 1.0e-6f);

    // Clearing empties the memories but keeps the offset with the sign the last call left.
    state.clear();
    EXPECT_EQ (state.memories[0][0], 0.0);
    EXPECT_EQ (state.offset, -firstOffset);
}

//==============================================================================
TEST (SimdBiquad, MatrixColumnsMatchTheUnrolledRecurrence)
{
    SimdBiquad bq;
    bq.setCoefficients (0.5f, 0.15f, 0.1f, 1.0f, -0.4f, 0.1f);
    const float* x0 = bq.getMatrixColumn (3);
    const float* yPrev = bq.getMatrixColumn (6);
    // Column 3 is what x0 alone adds to four successive outputs: 0.5, then 0.15 + 0.4 * 0.5 =
    // 0.35, then 0.1 + 0.4 * 0.35 - 0.1 * 0.5 = 0.19, then 0.4 * 0.19 - 0.1 * 0.35 = 0.041. Column
    // 6 does the same for the previous output, starting at -a1 = 0.4.
    const float expectX0[] = { 0.5f, 0.35f, 0.19f, 0.041f };
    const float expectY1[] = { 0.4f, 0.06f, -0.016f, -0.0124f };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (x0[k], expectX0[k], 1e-6f);
        EXPECT_NEAR (yPrev[k], expectY1[k], 1e-6f);
    }
}

TEST (SimdBiquad, EqualsScalarDirectFormOverRandomInput)
{
    struct Coeffs { float b0, b1, b2, a0, a1, a2; };
    const Coeffs cases[] = {
        { 0.5f, 0.15f, 0.1f, 1.0f, -0.4f, 0.1f },
        { 1.02f, -1.9f, 0.91f, 1.05f, -1.9f, 0.88f },      // peaking-style, poles near the unit circle
        { 0.0675f, 0.135f, 0.0675f, 1.0f, -1.143f, 0.4128f },
        { 2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f },
    };

    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        // 1001 leaves one sample beyond the groups of four. The chunks below add up to 124, a
        // multiple of four, so that sample falls in the last call.
        for (int count : { 4096, 1001 })
        {
            std::vector<float> in ((size_t) count);
            for (auto& v : in)
                v = dist (rng);

            // Scalar reference: the same recurrence in double precision.
            const double b0 = c.b0 / (double) c.a0, b1 = c.b1 / (double) c.a0, b2 = c.b2 / (double) c.a0;
            const double a1 = c.a1 / (double) c.a0, a2 = c.a2 / (double) c.a0;
            std::vector<double> ref ((size_t) count);
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            double peak = 0;
            for (int n = 0; n < count; ++n)
            {
                const double y = b0 * in[(size_t) n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The older value moves first; assigning x1 or y1 earlier would lose the sample
                // that x2 or y2 needs.
                x2 = x1; x1 = in[(size_t) n]; y2 = y1; y1 = y;
                ref[(size_t) n] = y;
                peak = std::max (peak, std::abs (y));
            }

            SimdBiquad bq;
            bq.setCoefficients (c.b0, c.b1, c.b2, c.a0, c.a1, c.a2);
            std::vector<float> out = in;
            // Uneven chunks carry the history correctly between calls.
            int pos = 0;
            for (int chunk : { 8, 12, 4, 100 })
            {
                const int n = std::min (chunk, count - pos);
                bq.process (out.data() + pos, n);
                pos += n;
            }
            bq.process (out.data() + pos, count - pos);

            for (int n = 0; n < count; ++n)
                ASSERT_NEAR (out[(size_t) n], ref[(size_t) n], 2e-5 * std::max (1.0, peak)) << "sample " << n;
        }
    }
}
