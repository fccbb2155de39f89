// Bad input and the rest state of the recursive filters: a NaN or infinite sample spoils at most
// the call it arrives in, bad design values give finite filters, and silence brings the float
// filters to exact zero instead of a lasting subnormal output.

#include "filters/IirFilter.h"
#include "filters/SimdBiquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <memory>
#include <limits>
#include <vector>

namespace
{
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

std::vector<float> sine (int n, double normalisedHz)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979323846 * normalisedHz * i));
    return v;
}

bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

bool isSubnormal (float v) { return v != 0.0f && std::abs (v) < FLT_MIN; }

/** Peaking-filter coefficients (b0, b1, b2, a0, a1, a2) at normalised frequency f. */
std::array<float, 6> peaking (double f, double q, double gainDb)
{
    const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * 3.14159265358979323846 * f;
    const double alpha = std::sin (w) / (2.0 * q), c = -2.0 * std::cos (w);
    return { (float) (1 + alpha * a), (float) c, (float) (1 - alpha * a), (float) (1 + alpha / a), (float) c, (float) (1 - alpha / a) };
}
} // namespace

TEST (FilterBadInput, NonFiniteSampleSpoilsOnlyItsOwnCall)
{
    for (float bad : { qnan, -qnan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        SimdBiquad bq;
        const auto c = peaking (100.0 / 48000.0, 9.0, 12.0);
        bq.setCoefficients (c[0], c[1], c[2], c[3], c[4], c[5]);
        ButterworthFilter bw;
        bw.designLowPass (4, 0.05);
        IirCascadeState state;

        for (int tail : { 0, 1, 2, 3 }) // through the four-wide loop and the sample-by-sample tail
        {
            auto block = sine (64 + tail, 0.01);
            block[5] = bad;
            auto block2 = block;
            bq.process (block.data(), (int) block.size());
            bw.process ((int) block2.size(), block2.data(), state);

            auto next = sine (64, 0.01), next2 = next;
            bq.process (next.data(), 64);
            bw.process (64, next2.data(), state);
            ASSERT_TRUE (allFinite (next));
            ASSERT_TRUE (allFinite (next2));
        }
    }
}

TEST (FilterBadInput, BadDesignValuesGiveFiniteFilters)
{
    // SimdBiquad: a zero a0 or a coefficient that is not finite passes the signal through.
    const std::array<std::array<float, 6>, 4> badSets { { { 1, 0, 0, 0, 0, 0 },
                                                          { qnan, 0, 0, 1, 0, 0 },
                                                          { 1, inf, 0, 1, 0, 0 },
                                                          { 1, 0, 0, 1, -inf, 0 } } };
    for (const auto& c : badSets)
    {
        SimdBiquad bq;
        bq.setCoefficients (c[0], c[1], c[2], c[3], c[4], c[5]);
        auto x = sine (67, 0.02);
        const auto original = x;
        bq.process (x.data(), (int) x.size());
        EXPECT_EQ (x, original);
    }

    // Butterworth: cut-offs outside (0, 0.5) are taken at the edge, NaN keeps the last design.
    for (double cutoff : { (double) qnan, (double) inf, -(double) inf, -1.0, 0.0, 0.5, 0.7, 1e300 })
    {
        SCOPED_TRACE (cutoff);
        ButterworthFilter bw;
        bw.designLowPass (4, 0.1);
        bw.designLowPass (4, cutoff);
        bw.designHighPass (3, cutoff);
        for (int s = 0; s < bw.getCascade().getNumStages(); ++s)
        {
            const auto& st = bw.getCascade().getStage (s);
            for (double v : { st.a1, st.a2, st.b0, st.b1, st.b2 })
                ASSERT_TRUE (std::isfinite (v));
        }
        IirCascadeState state;
        auto x = sine (256, 0.02);
        bw.process ((int) x.size(), x.data(), state);
        EXPECT_TRUE (allFinite (x));
    }
}

TEST (FilterBadInput, SilenceBringsTheFloatBiquadToExactZero)
{
    // Slowly and quickly decaying filters, without and with the block's flush-to-zero guard.
    struct Case
    {
        double f, q, gainDb;
    };
    const Case cases[] = { { 100.0 / 48000.0, 9.0, 12.0 }, { 20.0 / 48000.0, 30.0, -12.0 }, { 0.3, 0.5, 6.0 }, { 0.45, 0.01, 12.0 } };

    for (bool guarded : { false, true })
    {
        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << "f " << k.f << " q " << k.q << (guarded ? " guarded" : " unguarded"));
            std::unique_ptr<juce::ScopedNoDenormals> guard (guarded ? new juce::ScopedNoDenormals() : nullptr);
            SimdBiquad bq;
            const auto c = peaking (k.f, k.q, k.gainDb);
            bq.setCoefficients (c[0], c[1], c[2], c[3], c[4], c[5]);

            auto x = sine (64, 0.01);
            bq.process (x.data(), 64);
            // Without the guard a fast decay may pass through subnormal values inside one call;
            // after it the history is zeroed. Under the guard none appear at all.
            int blocksWithSubnormals = 0, zeroBlocksInARow = 0;
            for (int b = 0; b < 48000 * 20 / 64 && zeroBlocksInARow < 16; ++b)
            {
                std::vector<float> silence (64, 0.0f);
                bq.process (silence.data(), 64);
                blocksWithSubnormals += std::any_of (silence.begin(), silence.end(), isSubnormal) ? 1 : 0;
                const bool zero = std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; });
                zeroBlocksInARow = zero ? zeroBlocksInARow + 1 : 0;
            }
            EXPECT_EQ (zeroBlocksInARow, 16);
            EXPECT_LE (blocksWithSubnormals, guarded ? 0 : 1);
        }
    }
}
