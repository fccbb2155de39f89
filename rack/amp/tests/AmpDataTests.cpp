/*
 * Tests the holder that converts impulse responses to the running rate, then the table of built-in
 * speaker responses. The holder tests follow one order: addIR with the response's own rate,
 * prepare with the rate to run at, then getKernel, which does the conversion on demand and marks
 * the entry prepared. The table test measures each response by energy and by its level at chosen
 * frequencies, so it constrains the sound rather than exact sample values.
 */
#include "AmpImpulseResponses.h"
#include "AmpTestSupport.h"
#include "IRKernelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>

using namespace EffectRack;
using namespace amptest;

TEST (IRKernelData, KernelLengthFollowsTheLongestConvertedResponse)
{
    IRKernelData d;
    std::vector<float> ir (2048, 0.25f);
    d.addIR ("a", ir.data(), 2048, 96000.0);
    d.addIR ("b", ir.data(), 1000, 96000.0);
    EXPECT_EQ (d.getMaxKernelLength(), 0u);
    // NaN compares unequal to every rate, itself included, so the state before the first prepare
    // cannot pass for a rate already set.
    EXPECT_TRUE (std::isnan (d.getRunningRate()));
    // The 2048-sample response sets the length, not the 1000-sample one: 2048 * 44100 / 96000 =
    // 940.8, which becomes 941.
    const std::pair<double, unsigned> cases[] = { { 44100.0, 941 }, { 48000.0, 1024 }, { 96000.0, 2048 }, { 192000.0, 4096 } };
    for (auto [rate, length] : cases)
    {
        d.prepare (rate);
        EXPECT_EQ (d.getMaxKernelLength(), length) << rate;
        // prepare only settles the length; no kernel is converted until getKernel asks for it.
        EXPECT_FALSE (d.getEntry (0).prepared);
    }
}

TEST (IRKernelData, SameRateKeepsKernelsAndOwnRateCopies)
{
    IRKernelData d;
    std::vector<float> longer (2048), shorter (300);
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = std::sin (0.01f * (float) i);
    // The ramp falls from 1.0 to 0.701 and never reaches zero, so the zeros expected after sample
    // 300 can only be padding.
    for (size_t i = 0; i < shorter.size(); ++i)
        shorter[i] = 1.0f - 0.001f * (float) i;
    d.addIR ("long", longer.data(), 2048, 96000.0);
    d.addIR ("short", shorter.data(), 300, 96000.0);
    d.prepare (96000.0);
    const float* k = d.getKernel (1);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (k[i], shorter[(size_t) i]);
    for (int i = 300; i < 2048; ++i)
        ASSERT_EQ (k[i], 0.0f);

    d.prepare (96000.0);
    EXPECT_TRUE (d.getEntry (1).prepared) << "an unchanged rate keeps the kernels";
    // Compares addresses, not contents: a pointer fetched earlier stays usable across a prepare at
    // the same rate.
    EXPECT_EQ (d.getKernel (1), k);
    d.prepare (48000.0);
    EXPECT_FALSE (d.getEntry (1).prepared);
}

TEST (IRKernelData, LagrangeConversionKeepsAToneAndStartsAtZeroWhenUpsampling)
{
    // 1 kHz at 96 kHz, converted down to 44.1 kHz and up to 192 kHz.
    std::vector<float> tone (2048);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::sin (2 * pi * 1000.0 * (double) i / 96000.0);
    for (double rate : { 44100.0, 192000.0 })
    {
        IRKernelData d;
        d.addIR ("tone", tone.data(), 2048, 96000.0);
        d.prepare (rate);
        const float* k = d.getKernel (0);
        const unsigned L = d.getMaxKernelLength();
        std::vector<float> v (k, k + L);
        // Leaves out 20 samples at each end, where the interpolator reaches past the response. An
        // amplitude of 1.0 at both rates shows that conversion does not rescale the kernel.
        EXPECT_NEAR (amplitudeAt (v, 1000.0, rate, 20, L - 40), 1.0, 0.02) << rate;
        if (rate > 96000.0)
        {
            EXPECT_EQ (k[0], 0.0f);
        }
    }
    // The interpolator is exact for polynomials up to the fourth order.
    auto p = [] (float x) { return 0.5f * x * x * x * x - x * x + 3.0f; };
    // The points run from x = 2 down to x = -2, and the fraction counts from the middle one
    // towards the second argument: p(0.3) is about 2.914.
    EXPECT_NEAR (IRKernelData::lagrange (p (2), p (1), p (0), p (-1), p (-2), 0.3f), p (0.3f), 1.0e-5f);
    EXPECT_EQ (IRKernelData::lagrange (1, 2, 7, 4, 5, 0.0f), 7.0f);
}

TEST (IRKernelData, EmptyResponseHasZeroEnergyAndASilentKernel)
{
    IRKernelData d;
    std::vector<float> ir (512, 0.5f);
    d.addIR ("", nullptr, 0, 96000.0);
    d.addIR ("x", ir.data(), 512, 48000.0);
    EXPECT_EQ (d.getEntry (0).meanSquare, 0.0f);
    EXPECT_FLOAT_EQ (d.getEntry (1).meanSquare, 0.25f);
    d.prepare (48000.0);
    // The empty entry still gets a full-length kernel, 512 zeros here, because the other response
    // sets the common length.
    const float* k = d.getKernel (0);
    for (unsigned i = 0; i < d.getMaxKernelLength(); ++i)
        ASSERT_EQ (k[i], 0.0f);

    // A rate that is not a number gives empty kernels rather than a wild length.
    d.prepare (std::nan (""));
    EXPECT_EQ (d.getMaxKernelLength(), 0u);
    // Only the call itself is tested; with a length of zero the returned pointer must not be read.
    d.getKernel (1);
}

TEST (AmpImpulseResponses, EveryResponseSoundsLikeASpeaker)
{
    const auto& irs = ampImpulseResponses();
    for (size_t i = 0; i < irs.size(); ++i)
    {
        const auto& s = *irs[i].samples;
        ASSERT_EQ (s.size(), 2048u);
        double energy = 0;
        for (float v : s)
        {
            ASSERT_TRUE (std::isfinite (v));
            energy += (double) v * v;
        }
        EXPECT_GT (energy, 1.0e-4) << irs[i].name;
        EXPECT_EQ (s.back(), 0.0f) << "faded out";

        // Magnitude response (plain DFT of the whole response): the speaker band is well above
        // the sub-bass and the air band.
        auto level = [&] (double f) {
            // The sum is not normalised, so levels only mean something as ratios to one another.
            std::complex<double> sum;
            for (size_t n = 0; n < s.size(); ++n)
                sum += (double) s[n] * std::polar (1.0, -2 * pi * f * (double) n / 96000.0);
            return std::abs (sum);
        };
        // Taking the largest of three frequencies keeps a narrow notch at one of them from
        // lowering the reference.
        const double mids = std::max ({ level (1000.0), level (1500.0), level (2500.0) });
        EXPECT_LT (level (25.0), mids * 0.25) << irs[i].name;
        EXPECT_LT (level (12000.0), mids * 0.1) << irs[i].name;
        // A guitar cabinet: its body at 80-300 Hz, and a steep fall above 5-6 kHz.
        EXPECT_GT (std::max ({ level (120.0), level (160.0), level (220.0) }), mids * 0.5) << irs[i].name;
        EXPECT_LT (level (8000.0), mids * 0.2) << irs[i].name;
        EXPECT_LT (level (10000.0), mids * 0.04) << irs[i].name;
    }
    // This compares pointers, so both entries must use one vector; the next check compares the
    // sample values.
    EXPECT_EQ (irs[10].samples, irs[14].samples) << "OverdriveWhite and Wooden2 share their data";
    EXPECT_NE (*irs[0].samples, *irs[1].samples);
    EXPECT_STREQ (irs[0].name, "AmericanAMP");
    EXPECT_STREQ (irs[15].name, "Wooden3");
}
