// Voice rendering: the pitch curve and its controls, the end of a source, late data, filters.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrm;
using namespace qrm::test;

namespace
{
// Renders single voices offline through a sampler and measures the output buffer: frequency in
// short windows, RMS level, peak, and the time a voice turns inactive. Each test fills a start
// record, starts the voice at frame 0, renders a fixed number of frames and compares the result
// with hand-worked values. Mixer, attenuation and gain settings go in before prepare, which
// applies them at once. Tests that render more than once call prepare again, which drops earlier
// voices and returns render time to 0.
constexpr double rate = 48000.0;

double frequencyOf (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    // Seconds become frame indices, so 0.1 to 0.5 s covers frames 4800 up to 24000. Nothing checks
    // the range: the buffer must reach toSeconds.
    const int a = (int) (fromSeconds * rate), b = (int) (toSeconds * rate);
    return estimateFrequency (x.data() + a, b - a, rate);
}

// Signed distance in cents: a ratio of 2 gives 1200, and f below the reference gives a negative
// value. Both frequencies must be positive.
double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

class VoiceRender : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so files must stand before the sample it creates.
    // The sampler comes last and is therefore destroyed first.
    SampleFiles files;
    DFDSample::Ptr sine = files.sine ("sine.wav", 1000.0, 150000);
    HSampler sampler;

    void SetUp() override { sampler.prepare (rate); }
};
} // namespace

TEST_F (VoiceRender, PitchFollowsBendAndTuneUnlessPlain)
{
    struct Case { bool plain, bend, tune; double expected; };
    for (const Case c : { Case { false, true, true, 2.0 * 1.25 }, Case { false, true, false, 2.0 },
                          Case { false, false, true, 1.25 }, Case { true, true, true, 1.0 } })
    {
        // Twelve semitones of bend double the pitch, while the tune level is itself the ratio.
        // Both are set in every case, so only the voice's flags decide which apply.
        sampler.setMixerLevel (HSampler::pitchBendLevel, 0, 12.0f);
        sampler.setMixerLevel (HSampler::tuneRatioLevel, 0, 1.25f);
        sampler.prepare (rate);
        auto info = simpleVoice (sine);
        info.plain = c.plain;
        info.followPitchBend = c.bend;
        info.useTuneRatio = c.tune;
        sampler.startVoice (info, 0);
        const auto out = renderFrames (sampler, 24000, 128);
        // The fastest case, 2.5, reads 60000 of the 150000 source frames by 0.5 s, so the source
        // cannot run out inside the window.
        EXPECT_LT (std::fabs (cents (frequencyOf (out.left, 0.1, 0.5), 1000.0 * c.expected)), 1.0)
            << c.plain << c.bend << c.tune;
    }
}

TEST_F (VoiceRender, GlideHoldsTheStartPitchThenMovesToTheRatio)
{
    auto info = simpleVoice (sine);
    info.pitchRatio = 1.5;
    info.glideStartFactor = 0.5;
    info.glideDelayMs = 100.0;
    info.glideMs = 100.0;
    sampler.startVoice (info, 0);
    const auto out = renderFrames (sampler, 19200, 64);
    // The held pitch is 1.5 x 0.5 = 0.75 of 1000 Hz. The window closes before the glide starts at
    // 0.1 s.
    EXPECT_LT (std::fabs (cents (frequencyOf (out.left, 0.02, 0.095), 750.0)), 1.0);
    const double middle = frequencyOf (out.left, 0.145, 0.155);   // halfway: 0.5 + 0.5 x 0.5 = 0.75
    // The window is centred on 0.15 s, the middle of the glide, so the pitch change on either side
    // averages out. The wider 15 Hz tolerance allows for measuring a moving pitch over only 10 ms.
    EXPECT_NEAR (middle, 1500.0 * 0.75, 15.0);
    EXPECT_LT (std::fabs (cents (frequencyOf (out.left, 0.25, 0.4), 1500.0)), 1.0);
}

TEST_F (VoiceRender, DriftSettlesSixCentsUpAndScoopReturns)
{
    auto drift = simpleVoice (sine);
    drift.drift = 1;
    sampler.startVoice (drift, 0);
    const auto a = renderFrames (sampler, (int) (1.5 * rate), 256);
    EXPECT_NEAR (cents (frequencyOf (a.left, 1.05, 1.5), 1000.0), 1200.0 * std::log2 (1.0034717), 0.3);
    // Centred on 0.5 s, where half the drift has built up: about 3 cents of the final 6.
    EXPECT_NEAR (cents (frequencyOf (a.left, 0.45, 0.55), 1000.0), 1200.0 * std::log2 (1.0 + 0.0034717 * 0.5), 0.5);

    sampler.prepare (rate);
    auto scoop = simpleVoice (sine);
    scoop.scoop = 1;
    sampler.startVoice (scoop, 0);
    const auto b = renderFrames (sampler, (int) (0.5 * rate), 256);
    EXPECT_NEAR (cents (frequencyOf (b.left, 0.125, 0.135), 1000.0), 6.0, 1.0);
    EXPECT_LT (std::fabs (cents (frequencyOf (b.left, 0.22, 0.5), 1000.0)), 0.3);
}

TEST_F (VoiceRender, VibratoSwingsThePitchOnlyWithDepth)
{
    // Measures the pitch in successive 50 ms windows and returns the distance from lowest to
    // highest in cents. The vibrato flag stays on in both runs, so depth alone makes the
    // difference.
    const auto spread = [&] (float depth)
    {
        sampler.setMixerLevel (HSampler::vibratoDepthLevel, 0, depth);
        sampler.setMixerLevel (HSampler::vibratoSpeedLevel, 0, 1.0f);
        sampler.prepare (rate);
        auto info = simpleVoice (sine);
        info.vibrato = 1;
        sampler.startVoice (info, 0);
        const auto out = renderFrames (sampler, 96000, 256);
        double lo = 1.0e9, hi = 0.0;
        for (double t = 0.2; t < 1.9; t += 0.05)
        {
            const double f = frequencyOf (out.left, t, t + 0.05);
            lo = std::min (lo, f);
            hi = std::max (hi, f);
        }
        return cents (hi, lo);
    };
    EXPECT_LT (spread (0.0f), 1.0);
    EXPECT_GT (spread (1.0f), 20.0);
}

TEST_F (VoiceRender, AVoiceEndsWhenItsReadingPassesTheEndOfTheSource)
{
    const auto shortSample = files.sine ("short.wav", 1000.0, 9600);
    auto info = simpleVoice (shortSample);
    info.pitchRatio = 2.0;                         // 9600 source frames last 4800 output frames
    const auto id = sampler.startVoice (info, 0);
    std::int64_t endedAt = -1;
    const auto out = renderFrames (sampler, 9600, 64, [&] (std::int64_t now)
    {
        // The endedAt < 0 test keeps the first time the voice was seen inactive.
        if (endedAt < 0 && ! sampler.isVoiceActive (id))
            endedAt = now;
    });
    // The window is refilled in 2048-frame steps: the end shows once the reading passes the
    // frames delivered up to the refill that reported it (a few windows past the source's end).
    EXPECT_GE (endedAt, 4800 - 64);
    EXPECT_LE (endedAt, 4800 + 2048);
    EXPECT_GT (rms (out.left.data() + 1000, 3000), 0.5);
    EXPECT_EQ (peak (out.left.data() + 4800 + 100, 9600 - 4900), 0.0);
}

TEST_F (VoiceRender, DataThatComesTooLateFadesTheVoiceOutAndEndsIt)
{
    AsyncFileReadManager::User disk;
    disk->setPaused (true);                         // nothing beyond the preloaded head arrives
    const auto streamed = files.sine ("streamed.wav", 1000.0, 96000, 0.5, 15000);
    const auto id = sampler.startVoice (simpleVoice (streamed), 0);
    std::int64_t endedAt = -1;
    const auto out = renderFrames (sampler, 48000, 64, [&] (std::int64_t now)
    {
        if (endedAt < 0 && ! sampler.isVoiceActive (id))
            endedAt = now;
    });
    // Reading resumes only after the whole render, so no late data can rescue the voice.
    disk->setPaused (false);

    EXPECT_GT (endedAt, 0);
    EXPECT_GT (rms (out.left.data() + 1000, 2000), 0.5);
    EXPECT_TRUE (std::isfinite (peak (out.left.data(), 48000)));
    // No step: neighbouring frames never differ by more than a full-scale sine's slope allows.
    double worstStep = 0.0;
    for (size_t i = 1; i < out.left.size(); ++i)
        worstStep = std::max (worstStep, (double) std::fabs (out.left[i] - out.left[i - 1]));
    // A sine's steepest step is amplitude x 2 pi f / rate, here about 0.065 x pathGain, plus 5%
    // margin. A hard cut near a crest would jump by up to 0.5 x pathGain.
    EXPECT_LT (worstStep, 0.5 * pathGain * 2.0 * 3.1416 * 1000.0 / rate * 1.05);
    EXPECT_EQ (peak (out.left.data() + endedAt + 16, 48000 - (int) endedAt - 16), 0.0);
}

TEST_F (VoiceRender, DarkeningCrossFadesToTheLowPassedSignalAfterItsDelay)
{
    const auto high = files.sine ("high.wav", 2000.0, 96000);
    auto info = simpleVoice (high);
    info.bypassFilters = 0;
    info.toneCutoffHz = -1.0;                       // only the darkening filter acts
    info.darkenDelayMs = 100.0;
    info.darkenMs = 40.0;
    sampler.startVoice (info, 0);
    const auto out = renderFrames (sampler, 24000, 128);
    // Frames 2400 to 4800 end at 100 ms, just before darkening begins.
    const double before = rms (out.left.data() + 2400, 2400);
    EXPECT_NEAR (before, 0.5 * pathGain / std::sqrt (2.0), 0.02);
    // Measured from 250 ms, well after the cross-fade ends at 140 ms. The limit is a drop of 60
    // dB.
    EXPECT_LT (rms (out.left.data() + 12000, 12000), before * 1.0e-3);

    // The tone low-pass (second order) at 500 Hz takes a 2 kHz sine down by about (500/2000)^2.
    sampler.prepare (rate);
    auto tone = simpleVoice (high);
    tone.bypassFilters = 0;
    tone.toneCutoffHz = 500.0;
    sampler.startVoice (tone, 0);
    const auto toned = renderFrames (sampler, 12000, 128);
    EXPECT_NEAR (rms (toned.left.data() + 4800, 4800) / before, 1.0 / 16.0, 0.02);
}

TEST_F (VoiceRender, ResonatorsFollowTheAttenuationOffsetsAndReplaceTheSignalWhenAsked)
{
    const auto level = [&] (float attenuation, bool only, bool plain = false)
    {
        sampler.setAttenuation (0, attenuation);
        // Cancels the attenuation's own gain, so levels measured at different attenuations can be
        // compared directly.
        sampler.setOutputGain (0, 1.0f / SamplerControls::attenuationGain (attenuation));
        sampler.prepare (rate);
        auto info = simpleVoice (files.sine ("f0.wav", 220.0, 48000));
        // Matches the source's frequency, so the first harmonic's resonator sits on the tone.
        info.fundamentalHz = 220.0f;
        info.resonatorOnly = only;
        info.plain = plain;
        sampler.startVoice (info, 0);
        const auto out = renderFrames (sampler, 24000, 128);
        EXPECT_TRUE (std::isfinite (peak (out.left.data(), 24000)));
        return rms (out.left.data() + 12000, 12000);
    };
    // At attenuation 0 every offset is 0 dB: the resonators add nothing.
    EXPECT_NEAR (level (0.0f, false), 0.5 * pathGain / std::sqrt (2.0), 0.02);
    // With the direct signal replaced and no resonator contribution, almost nothing remains.
    EXPECT_LT (level (0.0f, true), 1.0e-3);
    // At 1/3 the first harmonic's lane gets 5.6 dB: its resonator adds to the fundamental.
    EXPECT_GT (level (1.0f / 3.0f, true), 0.05);
    // Plain voices skip the resonators altogether.
    EXPECT_NEAR (level (1.0f / 3.0f, true, true), 0.5 * pathGain / std::sqrt (2.0), 0.02);
}
