#include "RackTestEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace racktest;

namespace
{
/** A rack with one Booster probe (wet = 2 x dry) in the chain, fed a constant 1. */
struct FadeFixture
{
    FadeFixture()
    {
        booster = static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (123476), probeTable (*findRackEffectType (123476))));
        host.prepareHost (48000.0, 512);
        host.setEffectParam (*booster, 1, 1.0f);
        host.getChain().insertEffect (123476, 0);
    }

    /** Runs n samples in 16-frame blocks and returns the left output. */
    std::vector<float> run (int n, bool bypassAll = false)
    {
        std::vector<float> out;
        PlayPosition position;
        for (int done = 0; done < n; done += 16)
        {
            float l[16], r[16];
            std::fill (l, l + 16, 1.0f);
            std::fill (r, r + 16, 1.0f);
            host.getChain().process (l, r, nullptr, nullptr, 16, host.getScratch(), bypassAll, position);
            out.insert (out.end(), l, l + 16);
            EXPECT_EQ (l[15], r[15]);
        }
        return out;
    }

    RackTestHost host;
    ProbeEffect* booster = nullptr;
};

double fadeIn (int n) { return 1.0 - std::pow (0.999, n); }

/** The one-pole fade as the chain computes it, in single precision: n steps from s towards t. */
float fadeStep (float s, float t) { return s * 0.999f + t * 0.001f; }
} // namespace

TEST (ChainCrossfade, SwitchAndBypassGlideInFromTheDryInputByPointNineNineNine)
{
    FadeFixture f;
    const auto out = f.run (4096);

    // Both fades start at 0 after prepare; the effect doubles the input:
    // work = dry (1 - s) + s 2 dry, out = in (1 - b) + b work, s and b the single-precision
    // one-pole recurrence, which stays within float rounding of 1 - 0.999^n.
    float s = 0.0f, b = 0.0f;
    for (int n = 1; n <= 4096; ++n)
    {
        s = fadeStep (s, 1.0f);
        b = fadeStep (b, 1.0f);
        const float work = 1.0f * (1.0f - s) + s * 2.0f;
        const float expected = 1.0f * (1.0f - b) + b * work;
        ASSERT_FLOAT_EQ (out[(size_t) n - 1], expected) << n;
        ASSERT_NEAR (s, fadeIn (n), 1.0e-4) << n;
    }
    EXPECT_NEAR (f.booster->getSwitchLevel(), fadeIn (4096), 1.0e-5);
    EXPECT_EQ (f.booster->getSwitchTarget(), 1.0f);
    EXPECT_NEAR (f.host.getChain().getBypassLevel(), fadeIn (4096), 1.0e-5);
}

TEST (ChainCrossfade, SwitchingOffFadesTheEffectOutButKeepsProcessingIt)
{
    FadeFixture f;
    f.run (20000);   // both fades settled (0.999^20000 ~ 2e-9)
    float s = f.booster->getSwitchLevel();
    const float b = f.host.getChain().getBypassLevel();
    ASSERT_NEAR (s, 1.0, 1.0e-4);

    f.host.setEffectParam (*f.booster, 0, 0.0f);
    const int blocksBefore = f.booster->blocks.load();
    const auto out = f.run (2048);

    const float s0 = s;
    for (int n = 1; n <= 2048; ++n)
    {
        s = fadeStep (s, 0.0f);
        const float work = 1.0f * (1.0f - s) + s * 2.0f;
        ASSERT_FLOAT_EQ (out[(size_t) n - 1], 1.0f * (1.0f - b) + b * work) << n;
        ASSERT_NEAR (s, s0 * std::pow (0.999, n), 1.0e-4) << n;
    }
    EXPECT_EQ (f.booster->blocks.load(), blocksBefore + 128);
    EXPECT_EQ (f.booster->getSwitchTarget(), 0.0f);
}

TEST (ChainCrossfade, BypassAllFadesToTheDryInput)
{
    FadeFixture f;
    f.run (20000);
    const float s = f.booster->getSwitchLevel();
    float b = f.host.getChain().getBypassLevel();
    const float work = 1.0f * (1.0f - s) + s * 2.0f;
    const auto out = f.run (2048, true);
    for (int n = 1; n <= 2048; ++n)
    {
        b = fadeStep (b, 0.0f);
        ASSERT_FLOAT_EQ (out[(size_t) n - 1], 1.0f * (1.0f - b) + b * work) << n;
    }
    EXPECT_NEAR (out.back(), 1.0 + std::pow (0.999, 2048), 1.0e-3);
    EXPECT_EQ (f.host.getChain().getBypassTarget(), 0.0f);
}

TEST (ChainCrossfade, StateLoadingSilencesTheWetSignalAndRunsNoEffect)
{
    FadeFixture f;
    f.run (20000);
    const int blocks = f.booster->blocks.load();
    const double seconds = f.booster->getSecondsProcessed();
    const float switchLevel = f.booster->getSwitchLevel();

    f.host.getChain().setStateLoading (true);
    float b = f.host.getChain().getBypassLevel();
    const auto out = f.run (2048);
    for (int n = 1; n <= 2048; ++n)
    {
        b = fadeStep (b, 1.0f);
        ASSERT_FLOAT_EQ (out[(size_t) n - 1], 1.0f * (1.0f - b)) << n;   // the wet signal is silence
    }
    EXPECT_EQ (f.booster->blocks.load(), blocks);
    EXPECT_EQ (f.booster->getSecondsProcessed(), seconds);
    EXPECT_EQ (f.booster->getSwitchLevel(), switchLevel);

    // With every effect bypassed the dry input passes while loading.
    const auto bypassed = f.run (20000, true);
    EXPECT_NEAR (bypassed.back(), 1.0f, 1.0e-4);

    f.host.getChain().setStateLoading (false);
    const auto back = f.run (20000);
    EXPECT_NEAR (back.back(), 2.0f, 1.0e-3);
}

TEST (ChainCrossfade, EffectWithoutSwitchRunsDirectlyWithoutAFade)
{
    RackTestHost host;
    auto* cab = static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (123482), probeTable (*findRackEffectType (123482))));
    host.prepareHost (48000.0, 512);
    host.setEffectParam (*cab, 0, 1.0f);   // gain 2
    host.getChain().insertEffect (123482, 0);

    float l[16], r[16];
    std::fill (l, l + 16, 1.0f);
    std::fill (r, r + 16, 1.0f);
    PlayPosition position;
    host.getChain().process (l, r, nullptr, nullptr, 16, host.getScratch(), false, position);
    // Only the bypass fade: out = 1 + b_n.
    for (int n = 1; n <= 16; ++n)
        EXPECT_NEAR (l[n - 1], 1.0 + fadeIn (n), 1.0e-6);
    EXPECT_EQ (cab->getSwitchLevel(), 0.0f);
}

TEST (ChainCrossfade, OddBlockLengthsWorkOnPaddedBuffersAndGiveTheArenaBack)
{
    FadeFixture f;
    PlayPosition position;
    for (int n : { 1, 3, 5, 7, 13, 16, 17, 511 })
    {
        std::vector<float> l ((size_t) n, 1.0f), r ((size_t) n, 1.0f);
        f.host.getChain().process (l.data(), r.data(), nullptr, nullptr, n, f.host.getScratch(), false, position);
        for (float v : l)
            EXPECT_TRUE (std::isfinite (v));
        EXPECT_EQ (f.host.getScratch().bytesInUse(), 0u);
    }
}

// A bad sample from the caller reached the output through the dry sides of the switch and bypass
// crossfades (0 x NaN is NaN), and one an effect let out went straight to the host. The chain
// clears both: the caller's bad samples count as silence, an effect's never leave the chain.
TEST (ChainCrossfade, BadSamplesNeverReachTheOutput)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1.0e30f };
    FadeFixture hit, clean;
    PlayPosition position;
    for (int block = 0; block < 40; ++block)
    {
        float l[16], r[16], cl[16], cr[16];
        std::fill (l, l + 16, 0.5f);
        std::fill (r, r + 16, -0.5f);
        std::copy (l, l + 16, cl);
        std::copy (r, r + 16, cr);
        if (block >= 2 && block < 6)
            for (int i = block; i < 16; i += 3)
                l[i] = r[15 - i] = bad[block - 2], cl[i] = cr[15 - i] = 0.0f;

        hit.host.getChain().process (l, r, nullptr, nullptr, 16, hit.host.getScratch(), block > 20, position);
        clean.host.getChain().process (cl, cr, nullptr, nullptr, 16, clean.host.getScratch(), block > 20, position);
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_EQ (l[i], cl[i]) << "block " << block << ", frame " << i;
            ASSERT_EQ (r[i], cr[i]) << "block " << block << ", frame " << i;
        }
    }

    struct Broken : ProbeEffect
    {
        using ProbeEffect::ProbeEffect;
        void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& p) override
        {
            ProbeEffect::process (channels, numSamples, scratch, p);
            channels[0][0] = std::numeric_limits<float>::quiet_NaN();
            channels[1][numSamples - 1] = std::numeric_limits<float>::infinity();
        }
    };
    RackTestHost host;
    host.addEffect (new Broken (123476), probeTable (*findRackEffectType (123476)));
    host.prepareHost (48000.0, 512);
    host.getChain().insertEffect (123476, 0);
    for (int block = 0; block < 8; ++block)
    {
        float l[16], r[16];
        std::fill (l, l + 16, 0.5f);
        std::fill (r, r + 16, 0.5f);
        host.getChain().process (l, r, nullptr, nullptr, 16, host.getScratch(), false, position);
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "block " << block << ", frame " << i;
    }
}

// Callers whose blocks have any length get whole chunks through a one-chunk delay: the output is
// the whole-chunk output, 16 frames late, whatever the block lengths (changing ones too).
TEST (ChainCrossfade, AnyBlockLengthGivesTheWholeChunkOutputOneChunkLate)
{
    const int total = 40 * 16;
    const auto input = [] (int i) { return std::sin (0.01f * (float) i) * 0.5f; };
    FadeFixture direct, any;
    any.host.getChain().setAnyBlockLength (true);
    any.host.prepareHost (48000.0, 512);
    EXPECT_EQ (any.host.getChain().getLatencyFrames(), 16);
    EXPECT_EQ (direct.host.getChain().getLatencyFrames(), 0);

    std::vector<float> expected, out;
    PlayPosition position;
    for (int start = 0; start < total; start += 16)
    {
        float l[16], r[16];
        for (int i = 0; i < 16; ++i)
            l[i] = r[i] = input (start + i);
        direct.host.getChain().process (l, r, nullptr, nullptr, 16, direct.host.getScratch(), false, position);
        expected.insert (expected.end(), l, l + 16);
    }
    const int lengths[] { 1, 7, 16, 33, 3, 64, 5, 2 };
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int n = std::min (lengths[k % 8], total - start);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = input (start + i);
        any.host.getChain().process (l.data(), r.data(), nullptr, nullptr, n, any.host.getScratch(), false, position);
        out.insert (out.end(), l.begin(), l.end());
        start += n;
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f) << i;
    for (int i = 16; i < total; ++i)
        ASSERT_EQ (out[(size_t) i], expected[(size_t) (i - 16)]) << i;
}
