#include "dsp/SmoothedParam.h"

#include <AllocationCounter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using qrm::SmoothedParam;

namespace
{
/** A time constant so short that neither the slew limit nor the low-pass acts: the raw steps show. */
constexpr double instantMs = 0.01;

std::vector<float> renderBlock (SmoothedParam& p, std::int64_t time, int count)
{
    std::vector<float> out ((size_t) count, -99.0f);
    p.render (time, out.data(), count);
    return out;
}
} // namespace

TEST (SmoothedParam, FirstChangeJumpsAtOnceWhateverItsTime)
{
    SmoothedParam p (10.0, 48000.0);
    EXPECT_TRUE (p.hasNeverBeenSet());
    p.scheduleValue (100000, 0.5f);
    EXPECT_FALSE (p.hasNeverBeenSet());
    EXPECT_EQ (p.getNumPending(), 0);
    for (float v : renderBlock (p, 0, 32))
        EXPECT_EQ (v, 0.5f);
}

TEST (SmoothedParam, StepsLandOnTheirExactFrames)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::int64_t, float>> events;   // after an initial 0 at time 0
        std::int64_t blockTime;
        int count;
        std::vector<std::pair<int, float>> expect;            // frame -> value from that frame on
        int pendingAfter;
    };
    const Case cases[] = {
        { "step inside the block", { { 1037, 1.0f } }, 1000, 64, { { 0, 0.0f }, { 37, 1.0f } }, 0 },
        { "two changes at the same time: the second wins", { { 1040, 0.2f }, { 1040, 0.7f } }, 1000, 64,
          { { 0, 0.0f }, { 40, 0.7f } }, 0 },
        { "a change at the block end waits for the next block", { { 1064, 1.0f } }, 1000, 64, { { 0, 0.0f } }, 0 },
        { "a change on the last frame", { { 1063, 1.0f } }, 1000, 64, { { 0, 0.0f }, { 63, 1.0f } }, 0 },
        { "a change beyond the block stays queued", { { 1065, 1.0f } }, 1000, 64, { { 0, 0.0f } }, 1 },
        { "a change before the block time applies at frame 0", { { 900, 0.3f } }, 1000, 64, { { 0, 0.3f } }, 0 },
        { "an earlier change moves to the latest scheduled time", { { 1020, 0.4f }, { 1010, 0.9f } }, 1000, 64,
          { { 0, 0.0f }, { 20, 0.9f } }, 0 },
        { "three steps", { { 1004, 0.1f }, { 1008, 0.2f }, { 1040, 0.3f } }, 1000, 32,
          { { 0, 0.0f }, { 4, 0.1f }, { 8, 0.2f } }, 1 },
    };

    for (const auto& c : cases)
    {
        SmoothedParam p (instantMs, 48000.0);
        p.scheduleValue (0, 0.0f);
        for (auto [t, v] : c.events)
            p.scheduleValue (t, v);

        const auto out = renderBlock (p, c.blockTime, c.count);
        for (size_t k = 0; k < c.expect.size(); ++k)
        {
            const int from = c.expect[k].first;
            const int to = k + 1 < c.expect.size() ? c.expect[k + 1].first : c.count;
            for (int f = from; f < to; ++f)
                ASSERT_NEAR (out[(size_t) f], c.expect[k].second, 1e-5f) << c.what << ", frame " << f;
        }
        EXPECT_EQ (p.getNumPending(), c.pendingAfter) << c.what;
    }
}

TEST (SmoothedParam, ChangeAtBlockEndAppearsOnFirstFrameOfNextBlock)
{
    SmoothedParam p (instantMs, 48000.0);
    p.scheduleValue (0, 0.0f);
    p.scheduleValue (1064, 1.0f);
    auto first = renderBlock (p, 1000, 64);
    EXPECT_EQ (first.back(), 0.0f);
    auto second = renderBlock (p, 1064, 16);
    EXPECT_NEAR (second.front(), 1.0f, 1e-5f);
}

TEST (SmoothedParam, SlewLimitAndLowPassFollowHandComputedValues)
{
    // 10 ms at 48000 Hz: the slew limit moves each lane by 4 / 480 per four frames, so it needs
    // 120 steps (480 frames, 10 ms) from 0 to 1; the one-pole a = exp(-2 pi / 480) lags behind.
    SmoothedParam p (10.0, 48000.0);
    p.scheduleValue (0, 0.0f);
    p.scheduleValue (0, 1.0f);

    const double a = std::exp (-2.0 * 3.14159265358979323846 / 480.0);
    EXPECT_NEAR (SmoothedParam::lowPassCoefficient (10.0, 48000.0), a, 1e-7);
    EXPECT_NEAR (SmoothedParam::slewStep (10.0, 48000.0), 4.0 / 480.0, 1e-9);

    const auto out = renderBlock (p, 0, 1024);

    double y = 0.0;
    for (int i = 0; i < 256; ++i)
    {
        const double s = std::min ((i + 1) / 120.0, 1.0);
        y = (1.0 - a) * s + a * y;
        for (int k = 0; k < 4; ++k)          // every lane sees the same step at frame 0
            ASSERT_NEAR (out[(size_t) (4 * i + k)], y, 2e-5) << "frame " << 4 * i + k;
    }
    // The slew limit alone has arrived after 10 ms; the output still lags by the low-pass.
    EXPECT_LT (out[479], 0.6f);
    EXPECT_GT (out[479], 0.4f);
    EXPECT_GT (out[1023], 0.9f);
}

TEST (SmoothedParam, LanesCarryTheirOwnStateAcrossBlocks)
{
    // A step that arrives at frame 2 reaches lanes 2 and 3 one vector before lanes 0 and 1.
    SmoothedParam whole (10.0, 48000.0), split (10.0, 48000.0);
    for (auto* p : { &whole, &split })
    {
        p->scheduleValue (0, 0.0f);
        p->scheduleValue (2, 1.0f);
        p->scheduleValue (300, 0.25f);
    }
    const auto ref = renderBlock (whole, 0, 512);
    auto a = renderBlock (split, 0, 256);
    auto b = renderBlock (split, 256, 256);
    a.insert (a.end(), b.begin(), b.end());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_EQ (a[i], ref[i]) << i;
    EXPECT_EQ (ref[0], ref[1]);
    EXPECT_GT (ref[2], ref[1]);
    EXPECT_EQ (ref[2], ref[3]);
}

TEST (SmoothedParam, SetSampleRateAppliesPendingChangesAtOnce)
{
    SmoothedParam p (10.0, 44100.0);
    p.scheduleValue (0, 0.1f);
    p.scheduleValue (5000, 0.6f);
    p.scheduleValue (9000, 0.8f);
    EXPECT_EQ (p.getNumPending(), 2);
    p.setSampleRate (96000.0);
    EXPECT_EQ (p.getNumPending(), 0);
    EXPECT_EQ (p.getLatestScheduledTime(), 0);
    EXPECT_EQ (p.getValue(), 0.8f);
    for (float v : renderBlock (p, 0, 16))
        EXPECT_EQ (v, 0.8f);

    // After the flush a change stamped 0 is queued again (no longer "never set").
    p.scheduleValue (10, 0.0f);
    EXPECT_EQ (p.getNumPending(), 1);
}

TEST (SmoothedParam, FullQueueKeepsTheNewestValue)
{
    SmoothedParam p (instantMs, 48000.0);
    p.scheduleValue (0, 0.0f);
    for (int i = 0; i < SmoothedParam::maxPendingEvents + 10; ++i)
        p.scheduleValue (100 + i, (float) i);
    EXPECT_EQ (p.getNumPending(), SmoothedParam::maxPendingEvents);
    std::vector<float> out (4096);
    p.render (0, out.data(), 4096);
    EXPECT_NEAR (out.back(), (float) (SmoothedParam::maxPendingEvents + 9), 0.01f);
}

TEST (SmoothedParam, SettledShortcutGivesTheSameBits)
{
    // Long holds let every lane settle (the shortcut fills those blocks); steps, a signed zero
    // after a positive value and a negative zero target, odd block lengths and time constants
    // from instant to slow. Every frame must carry the same bits as the full smoothing, and a
    // block that renderOrHold holds must be that value in every frame (the holds must happen).
    struct Case { double ms; std::vector<std::pair<std::int64_t, float>> changes; };
    const Case cases[] = {
        { 10.0, { { 0, 1.0f }, { 3000, 0.25f }, { 9000, 0.25f }, { 20000, 0.0f } } },
        { instantMs, { { 0, 0.5f }, { 37, -0.0f }, { 500, 0.0f }, { 1201, -0.0f }, { 4000, 1.0e-30f } } },
        { 500.0, { { 0, 0.0f }, { 10, 1.0f }, { 60000, 0.3f } } },
        { 0.5, { { 5, -2.0f }, { 333, 2.0f }, { 334, -0.0f } } },
    };
    int holds = 0;
    for (const auto& c : cases)
    {
        SmoothedParam fast (c.ms, 48000.0), full (c.ms, 48000.0), holding (c.ms, 48000.0);
        full.setSettledShortcut (false);
        for (auto* p : { &fast, &full, &holding })
            for (const auto& [time, value] : c.changes)
                p->scheduleValue (time, value);
        std::int64_t t = 0;
        for (int b = 0; b < 1500; ++b)
        {
            const int count = 16 + 16 * (b % 4) + (b % 7 == 3 ? 3 : 0);
            const auto x = renderBlock (fast, t, count), y = renderBlock (full, t, count);
            ASSERT_EQ (std::memcmp (x.data(), y.data(), sizeof (float) * (size_t) count), 0) << c.ms << " ms, block at " << t;
            std::vector<float> z ((size_t) count, 123.0f);
            float held = 0.0f;
            if (holding.renderOrHold (t, z.data(), count, held))
            {
                ++holds;
                std::fill (z.begin(), z.end(), held);
            }
            ASSERT_EQ (std::memcmp (z.data(), y.data(), sizeof (float) * (size_t) count), 0) << c.ms << " ms, held block at " << t;
            t += count;
        }
    }
    EXPECT_GT (holds, 1000);
}

TEST (SmoothedParam, SchedulingAndRenderingAllocateNothing)
{
    SmoothedParam p (10.0, 48000.0);
    std::vector<float> out (1024);
    gvn::test::AllocationCounter counter;
    p.scheduleValue (0, 0.0f);
    for (int i = 0; i < 200; ++i)
        p.scheduleValue (i * 7, (float) i);
    p.render (0, out.data(), 1024);
    p.clear();
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (counter.count(), 0u);
    }
}

TEST (SamplerControls, Conversions)
{
    using namespace qrm::SamplerControls;
    EXPECT_EQ (pitchBendSemitones (8192, 2.0f, 12.0f), 0.0f);
    EXPECT_FLOAT_EQ (pitchBendSemitones (0, 2.0f, 12.0f), -8191.0f / 8192.0f * 2.0f);
    EXPECT_FLOAT_EQ (pitchBendSemitones (16383, 2.0f, 12.0f), 8191.0f / 8192.0f * 12.0f);

    EXPECT_EQ (smoothingCoefficient (0.995f, 48000.0), 0.0f);       // no filtering
    EXPECT_EQ (smoothingCoefficient (0.0f, 48000.0), 1.0f);         // frozen state
    EXPECT_NEAR (smoothingCoefficient (0.5f, 48000.0),
                 std::exp (-6.283185307 * std::pow (0.5, 2.5) * 2000.0 / 48000.0), 1e-6);

    EXPECT_EQ (attenuationGain (0.0f), 1.0f);
    EXPECT_NEAR (attenuationGain (1.0f), std::pow (10.0, -3.0 / 20.0), 1e-6);
    EXPECT_NEAR (shapedGain (0.25f), 0.125f, 1e-7);
}
