// Voice start and release: start offsets, release scheduling, envelopes, the owner's stop call,
// silent and unknown voices, sanitised start records.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qrm;
using namespace qrm::test;

namespace
{
constexpr double rate = 48000.0;

/** The voice's output smoothing written plainly: a slew limit of 4/480 per 4-frame lane step
    (full scale in 10 ms), then a one-pole with coefficient exp(-1/480), both from 0. */
std::vector<double> smoothGain (const std::vector<double>& raw)
{
    std::vector<double> out (raw.size());
    double lanes[4] {}, y = 0.0;
    const double step = 4.0 / 480.0, k = std::exp (-1.0 / 480.0);
    for (size_t i = 0; i < raw.size(); ++i)
    {
        double& s = lanes[i % 4];
        s += std::clamp (raw[i] - s, -step, step);
        y = k * y + (1.0 - k) * s;
        out[i] = y;
    }
    return out;
}

/** First frame whose magnitude is above zero. */
int onset (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

class VoiceStartRelease : public ::testing::Test
{
protected:
    SampleFiles files;
    DFDSample::Ptr dc = files.constant ("dc.wav", 0.5, 200000);
    HSampler sampler;

    void SetUp() override { sampler.prepare (rate); }
};
} // namespace

TEST_F (VoiceStartRelease, StartOffsetsRoundToSixteenFramesFromTheNextBlock)
{
    struct Case { std::int64_t ahead, offset; };
    for (const Case c : { Case { -1000, 0 }, Case { 0, 0 }, Case { 7, 0 }, Case { 8, 16 }, Case { 100, 96 }, Case { 1037, 1040 } })
    {
        SCOPED_TRACE (c.ahead);
        sampler.prepare (rate);
        renderFrames (sampler, 320, 64);
        ASSERT_EQ (sampler.getRenderTime(), 320);
        const auto id = sampler.startVoice (simpleVoice (dc), 320 + c.ahead);
        ASSERT_NE (sampler.findVoice (id), nullptr);
        EXPECT_EQ (sampler.findVoice (id)->getStartOffset(), c.offset);

        // The voice's first sound leaves the host 16 frames after its first frame.
        const auto out = renderFrames (sampler, 2048, 48);
        EXPECT_EQ (onset (out.left), c.offset + 16);
    }
}

TEST_F (VoiceStartRelease, ReleaseSchedulesTheFadeFromTheReleaseFrame)
{
    struct Case { std::int64_t start, release; float delayMs, fadeMs; std::int64_t releaseFrame, fadeStart, fadeEnd; };
    const Case cases[] {
        { 1000, 500, 0.0f, 0.0f, 0, 0, 0 },                       // before the start: frame 0
        { 0, 2001, 0.0f, 90.0f, 2000, 2000, 2000 + 4320 },         // time rounded down to 4
        { 400, 3000, 10.0f, 5.0f, 2600, 2600 + 480, 2600 + 480 + 240 },
        { 0, 4802, 0.1f, 0.05f, 4800, 4804, 4804 + 4 },          // 4.8 + 2 and 2.4 + 2 frames round down to 4
    };
    for (const auto& c : cases)
    {
        sampler.prepare (rate);
        const auto id = sampler.startVoice (simpleVoice (dc), c.start);
        VoiceReleaseInfo rel;
        rel.fadeDelayMs = c.delayMs;
        rel.fadeOutMs = c.fadeMs;
        sampler.releaseVoice (id, c.release, rel);
        const auto* v = sampler.findVoice (id);
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (v->getReleaseFrame(), c.releaseFrame);
        EXPECT_EQ (v->getFirstFade().holdEnd, c.fadeStart);
        EXPECT_EQ (v->getFirstFade().rampEnd, c.fadeEnd);
    }

    // A second release before rendering arrives replaces the first; an unknown id changes nothing.
    sampler.prepare (rate);
    const auto id = sampler.startVoice (simpleVoice (dc), 0);
    VoiceReleaseInfo rel;
    sampler.releaseVoice (id, 20000, rel);
    sampler.releaseVoice (id, 6000, rel);
    sampler.releaseVoice (id + 1000000, 100, rel);
    EXPECT_EQ (sampler.findVoice (id)->getReleaseFrame(), 6000);
    renderFrames (sampler, 5984, 64);
    EXPECT_FALSE (sampler.findVoice (id)->hasReleaseStarted());
    renderFrames (sampler, 64, 64);
    EXPECT_TRUE (sampler.findVoice (id)->hasReleaseStarted());
}

TEST_F (VoiceStartRelease, TheReleaseSampleTakesOverOnceRenderingReachesTheReleaseFrame)
{
    const auto body = files.sine ("body.wav", 1000.0, 96000);
    const auto tail = files.sine ("tail.wav", 1500.0, 96000);
    const auto id = sampler.startVoice (simpleVoice (body), 0);
    VoiceReleaseInfo rel;
    rel.releaseSample = tail;
    rel.releaseCrossfadeMs = 10.0f;
    rel.fadeDelayMs = 1000.0f;                   // the voice's own fade waits
    rel.fadeOutMs = 100.0f;
    sampler.releaseVoice (id, 9600, rel);
    const auto out = renderFrames (sampler, 48000, 64);

    EXPECT_NEAR (estimateFrequency (out.left.data() + 2400, 7000, rate), 1000.0, 0.5);
    // The source chain reads up to two 2048-frame windows ahead of the voice, so the release
    // sample is heard within that distance (plus its cross-fade) after the release frame.
    EXPECT_NEAR (estimateFrequency (out.left.data() + 9600 + 5000, 30000, rate), 1500.0, 0.5);
    EXPECT_TRUE (sampler.findVoice (id)->hasReleaseStarted());
}

TEST_F (VoiceStartRelease, TheReleaseSampleStartsAFixedLeadAfterTheReleaseFrameWhateverTheHostBlock)
{
    // A level of 0.5 whose release sample holds 0.25, switched without a cross-fade while the
    // voice's own fade waits: the switch is where the output crosses the middle. The source runs
    // ahead of the voice by an amount that depends on where the internal blocks fall; the release
    // starts a fixed source lead after its frame, so every host block hears it at the same frame.
    const auto quarter = files.constant ("quarter.wav", 0.25, 96000);
    for (const std::int64_t releaseAt : { 9600, 9613, 20000 })
    {
        SCOPED_TRACE (releaseAt);
        std::int64_t reference = -1;
        for (int block : { 64, 1, 48, 1000, 4096 })
        {
            SCOPED_TRACE (block);
            sampler.prepare (rate);
            const auto id = sampler.startVoice (simpleVoice (dc), 0);
            VoiceReleaseInfo rel;
            rel.releaseSample = quarter;
            rel.fadeDelayMs = 2000.0f;
            sampler.releaseVoice (id, releaseAt, rel);
            const auto out = renderFrames (sampler, 40000, block);
            const float high = out.left[4000], low = out.left[39000];
            ASSERT_NEAR (low / high, 0.5f, 1.0e-3f);
            std::int64_t crossing = -1;
            for (size_t i = 4000; i < out.left.size() && crossing < 0; ++i)
                if (out.left[i] < 0.75f * high)
                    crossing = (std::int64_t) i;
            if (reference < 0)
                reference = crossing;
            EXPECT_EQ (crossing, reference);
            // The release frame (rounded down to 4), the lead in source frames (1:1 here), rounded
            // to 16 as the reader does, and the FIFO's 16 frames; the interpolation taps put the
            // middle of the step within a few frames of it.
            const auto expected = (((releaseAt & ~3) + HVoice::releaseSourceLead + 8) & ~15) + 16;
            EXPECT_NEAR ((double) crossing, (double) expected, 24.0);
        }
    }
}

TEST_F (VoiceStartRelease, AZeroLengthFadeClosesTheGainAtItsStartAndTheVoiceEndsATenthOfASecondLater)
{
    CountingReactor owner;
    auto info = simpleVoice (dc);
    info.owner = &owner;
    const auto id = sampler.startVoice (info, 0);
    VoiceReleaseInfo rel;
    rel.fadeOutMs = 0.0f;
    sampler.releaseVoice (id, 3200, rel);

    std::int64_t endedAt = -1;
    const auto out = renderFrames (sampler, 12800, 16, [&] (std::int64_t now)
    {
        if (endedAt < 0 && ! sampler.isVoiceActive (id))
            endedAt = now;
    });
    // The tail counter (4800 frames) starts counting with the block that reaches the fade's end,
    // here the block ending at frame 3200.
    EXPECT_EQ (endedAt, 3184 + 4800);
    EXPECT_EQ (owner.stops, 1);

    std::vector<double> raw (12800 - 16, 1.0);
    std::fill (raw.begin() + 3200, raw.end(), 0.0);
    const auto g = smoothGain (raw);
    for (int i = 16; i < 8000; i += 7)
        ASSERT_NEAR (out.left[(size_t) i], 0.5 * pathGain * g[(size_t) i - 16], 1.0e-4) << i;
    EXPECT_EQ (peak (out.left.data() + 8016, 12800 - 8016), 0.0);
}

TEST_F (VoiceStartRelease, StartDelayFadeInAndAccentFollowTheirHandComputedCurve)
{
    auto info = simpleVoice (dc);
    info.gainDb = -6.0206f;           // base level 0.5
    info.accentDb = 6.0206f;          // accent level 1.0
    info.startDelayMs = 5.0;          // 240 frames (+ 8, down to a multiple of 16: 240)
    info.fadeInMs = 10.0;             // E = 480
    info.accentHoldMs = 20.0;         // P = 960 + E
    info.accentDecayMs = 10.0;        // G = 480
    sampler.startVoice (info, 0);
    const auto out = renderFrames (sampler, 6000, 32);

    const double A = std::pow (10.0, 0.0 / 20.0), B = std::pow (10.0, -6.0206 / 20.0);
    std::vector<double> raw (6000 - 16, 0.0);
    for (int i = 240; i < (int) raw.size(); ++i)
    {
        const int j = i - 240;
        const double fadeIn = std::min (j / 480.0, 1.0);
        const double level = j < 1440 ? A : std::max (B, A + (B - A) * (j - 1440 + 1) / 480.0);
        raw[(size_t) i] = fadeIn * level;
    }
    const auto g = smoothGain (raw);
    for (int i = 16; i < 6000; ++i)
        ASSERT_NEAR (out.left[(size_t) i], 0.5 * pathGain * g[(size_t) i - 16], 2.0e-4) << i;
}

TEST_F (VoiceStartRelease, SustainZeroDampsTheVoiceShutAfterItsDelayThenItEnds)
{
    sampler.setMixerLevel (HSampler::sustainLevel, 0, 0.0f);
    sampler.prepare (rate);                       // applies the change at once
    auto info = simpleVoice (dc);
    info.dampEnable = 1.0f;
    info.dampDelayMs = 20.0;                      // 960 frames
    info.dampMs = 90.0;                           // 4320 frames to close
    const auto id = sampler.startVoice (info, 0);

    std::int64_t endedAt = -1;
    const auto out = renderFrames (sampler, 12000, 16, [&] (std::int64_t now)
    {
        if (endedAt < 0 && ! sampler.isVoiceActive (id))
            endedAt = now;
    });

    std::vector<double> raw (12000 - 16, 1.0);
    double d = 1.0;
    for (int i = 960; i < (int) raw.size(); i += 4)
    {
        d = std::max (d - 4.0 / 4320.0, 0.0);
        for (int j = 0; j < 4; ++j)
            raw[(size_t) (i + j)] = d;
    }
    const auto g = smoothGain (raw);
    for (int i = 16; i < 6000; i += 5)
        ASSERT_NEAR (out.left[(size_t) i], 0.5 * pathGain * g[(size_t) i - 16], 2.0e-4) << i;
    // Closed at 960 + 4320 = 5280, in the block ending there; then 4800 frames of tail.
    EXPECT_NEAR ((double) endedAt, 5264 + 4800, 16.0);
}

TEST_F (VoiceStartRelease, TheOwnerHearsOfANaturalEndOnceAndNothingWhenItDiedFirst)
{
    const auto shortSample = files.constant ("short.wav", 0.5, 4800);
    CountingReactor owner;
    auto info = simpleVoice (shortSample);
    info.owner = &owner;
    const auto id = sampler.startVoice (info, 0);

    auto gone = std::make_unique<CountingReactor>();
    auto orphan = simpleVoice (shortSample);
    orphan.owner = gone.get();
    const auto orphanId = sampler.startVoice (orphan, 0);
    gone.reset();                                 // the link empties; nobody is called

    renderFrames (sampler, 4096, 64);
    EXPECT_TRUE (sampler.isVoiceActive (id));
    EXPECT_EQ (owner.stops, 0);
    renderFrames (sampler, 4096, 64);
    EXPECT_FALSE (sampler.isVoiceActive (id));
    EXPECT_FALSE (sampler.isVoiceActive (orphanId));
    EXPECT_EQ (owner.stops, 1);
    info.owner.reset();
    EXPECT_EQ (owner.countWeakPointers(), 0);        // the voice let go of its link
}

TEST_F (VoiceStartRelease, AnEmptyFirstLayerGivesASilentVoiceFreedInTheNextBlock)
{
    VoiceStartInfo info;
    info.layers.samples[1] = dc;                  // only a second layer: still silent
    const auto id = sampler.startVoice (info, 0);
    EXPECT_GT (id, 0);
    EXPECT_TRUE (sampler.isVoiceActive (id));
    const auto out = renderFrames (sampler, 64, 64);
    EXPECT_FALSE (sampler.isVoiceActive (id));
    EXPECT_EQ (peak (out.left.data(), 64), 0.0);
}

// Every field that becomes a frame count, an index or a gain: NaN, infinities and huge values
// give a playable voice with finite output and a bounded life.
TEST_F (VoiceStartRelease, DamagedStartAndReleaseRecordsAreSanitised)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; std::function<void (VoiceStartInfo&, VoiceReleaseInfo&)> damage; };
    const std::vector<Case> cases {
        { "nan times", [] (VoiceStartInfo& s, VoiceReleaseInfo& r) {
              s.startDelayMs = s.fadeInMs = s.accentHoldMs = s.accentDecayMs = s.dampDelayMs = s.dampMs = s.fadeOutMs = nan;
              s.vibratoSpeedDelayMs = s.vibratoSpeedRiseMs = s.vibratoDepthDelayMs = s.vibratoDepthRiseMs = nan;
              s.glideDelayMs = s.glideMs = s.darkenDelayMs = s.darkenMs = nan;
              r.fadeDelayMs = r.fadeOutMs = r.releaseCrossfadeMs = (float) nan; } },
        { "infinite times", [] (VoiceStartInfo& s, VoiceReleaseInfo& r) {
              s.startDelayMs = -inf; s.fadeInMs = inf; s.accentHoldMs = inf; s.accentDecayMs = -inf; s.dampMs = inf;
              s.fadeOutMs = inf; s.glideDelayMs = -inf; s.glideMs = inf; s.darkenDelayMs = -inf; s.darkenMs = inf;
              r.fadeDelayMs = (float) -inf; r.fadeOutMs = (float) inf; r.releaseCrossfadeMs = (float) inf; } },
        { "huge and negative", [] (VoiceStartInfo& s, VoiceReleaseInfo& r) {
              s.startDelayMs = -5.0; s.fadeInMs = 1.0e300; s.dampMs = -1.0; s.fadeOutMs = 1.0e300; s.dampDelayMs = 0.0;
              s.bus = 1 << 30; r.fadeDelayMs = 3.0e38f; r.fadeOutMs = -7.0f; r.releaseCrossfadeMs = 3.0e38f;
              r.releaseStart = std::numeric_limits<std::int64_t>::min(); } },
        { "bad bus and pan", [] (VoiceStartInfo& s, VoiceReleaseInfo&) { s.bus = -3; s.pan = (float) nan; } },
        { "bad pitch", [] (VoiceStartInfo& s, VoiceReleaseInfo&) {
              s.pitchRatio = nan; s.glideStartFactor = -inf; s.fundamentalHz = (float) inf; s.vibratoRange = (float) nan; s.vibrato = 1; } },
        { "zero and huge pitch", [] (VoiceStartInfo& s, VoiceReleaseInfo&) { s.pitchRatio = 0.0; s.glideStartFactor = 1.0e300; s.glideMs = 10.0; } },
        { "bad gains and curves", [] (VoiceStartInfo& s, VoiceReleaseInfo& r) {
              s.gainDb = (float) nan; s.accentDb = (float) inf; s.accentHoldMs = 5.0; s.fadeOutCurve = (float) nan;
              r.releaseGainDb = (float) inf; r.releaseCrossfadeCurve = (float) -inf; } },
        { "bad resonators", [] (VoiceStartInfo& s, VoiceReleaseInfo&) {
              s.resonatorTracking = { (float) nan, (float) inf, -1.0e30f, 1.0e30f }; s.resonatorQ = 0.0f; s.resonatorOnly = 1; } },
        { "bad filters", [] (VoiceStartInfo& s, VoiceReleaseInfo&) {
              s.bypassFilters = 0; s.toneCutoffHz = nan; s.darkenCutoffHz = inf; s.darkenDelayMs = 0.0; s.darkenMs = 0.0;
              s.eq.q.fill ((float) nan); s.eq.gainDb.fill ((float) inf); s.filterBank.frequency.fill ((float) -inf);
              s.filterBank.enabled.fill (1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sampler.prepare (rate);
        auto info = simpleVoice (dc);
        VoiceReleaseInfo rel;
        rel.releaseSample = dc;
        c.damage (info, rel);
        const auto id = sampler.startVoice (info, 0);
        const auto* v = sampler.findVoice (id);
        ASSERT_NE (v, nullptr);
        // Times at the ends of the range start and release voices without overflowing.
        const auto past = sampler.startVoice (info, std::numeric_limits<std::int64_t>::min());
        sampler.releaseVoice (past, std::numeric_limits<std::int64_t>::max(), rel);
        const auto future = sampler.startVoice (info, std::numeric_limits<std::int64_t>::max());
        sampler.releaseVoice (future, std::numeric_limits<std::int64_t>::min(), rel);
        EXPECT_GE (v->getBus(), 0);
        EXPECT_LT (v->getBus(), HSampler::numBuses);
        const auto a = renderFrames (sampler, 2048, 256);
        sampler.releaseVoice (id, 1024, rel);
        const auto b = renderFrames (sampler, 4096, 256);
        EXPECT_TRUE (std::isfinite (peak (a.left.data(), 2048)) && std::isfinite (peak (b.left.data(), 4096)));
        EXPECT_TRUE (std::isfinite (peak (a.right.data(), 2048)) && std::isfinite (peak (b.right.data(), 4096)));
        EXPECT_EQ (sampler.getArena().bytesInUse(), 0u);
    }
}
