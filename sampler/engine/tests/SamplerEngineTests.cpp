// The sampler engine as a whole: pitch, FIFO latency, stealing, real-time safety, the output
// stage, the processor-facing interface and resample-level changes.
#include "EngineTestSupport.h"
#include "engine/SamplerProcessor.h"

#include <AllocationCounter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qrm;
using namespace qrm::test;

namespace
{
/** A sampler that keeps every frame its internal blocks produce (the signal before the FIFO). */
class RecordingSampler : public HSampler
{
public:
    // Keeps the left channel and the length of each internal block. The vectors grow as it
    // records, so this class does not suit a test that counts allocations.
    void measureOutputLevel (const float* const* channels, int frames) noexcept override
    {
        if (! recording)
            return;
        left.insert (left.end(), channels[0], channels[0] + frames);
        blockSizes.push_back (frames);
    }
    bool recording = true;
    std::vector<float> left;
    std::vector<int> blockSizes;
};

/** The processor's side as a test double: a settings text, an engine latency, a listener. */
class ProcessorDouble : public SamplerProcessorContext
{
public:
    juce::String readResampleLevelText() override { return levelText; }
    // The rate is ignored: the test sets the latency directly.
    int getEngineLatencyFrames (double) override { return engineLatency; }
    void latencyChanged (int frames) override { reports.push_back (frames); }

    juce::String levelText;
    int engineLatency = 0;
    std::vector<int> reports;
};

// An octave up gives 1200, and one cent is a frequency change of about 0.06 %.
double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace

//==============================================================================
TEST (SamplerPitch, ASineRendersAtItsRatioAtEveryHostRateAndLevel)
{
    SampleFiles files;
    const auto sine = files.sine ("sine1k.wav", 1000.0, 120000);
    HSampler sampler;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const double ratio : { 1.0, 0.5, 0.7491535, 1.4983071 })
            for (const int level : { 0, 4, 6 })
            {
                // prepare() frees the voice of the previous pass and restarts the clock, so one
                // sampler serves every combination and each voice can start at time 0.
                sampler.prepare (rate);
                sampler.setResampleLevel (level);
                auto info = simpleVoice (sine);
                info.pitchRatio = ratio;
                sampler.startVoice (info, 0);
                // At the highest ratio 0.6 s uses about 43000 source frames, well inside the
                // 120000 written, so the sine cannot run out during the measurement.
                const int total = (int) (0.6 * rate);
                const auto out = renderFrames (sampler, total, 256);
                // Skips the first 0.1 s, which holds the FIFO delay and the onset; a silent or
                // rising start would upset both measurements.
                const int from = (int) (0.1 * rate);
                const double f = estimateFrequency (out.left.data() + from, total - from, rate);
                EXPECT_LT (std::fabs (cents (f, 1000.0 * ratio)), 1.0)
                    << "rate " << rate << " ratio " << ratio << " level " << level << ": " << f << " Hz";
                // A sine's RMS is its peak over the square root of two: 0.5 x 4.3096 / 1.4142 is
                // about 1.52. A centred voice reaches the left side at full gain.
                EXPECT_NEAR (rms (out.left.data() + from, total - from), 0.5 * pathGain / std::sqrt (2.0), 0.02);
            }
}

//==============================================================================
// One scenario, played with many host block sizes: voices started before and during the run,
// a release, parameter changes inside long host blocks. The host output must be the internal
// render delayed by exactly 16 frames, and the same signal whatever the block size.
namespace
{
struct ScenarioResult
{
    Stereo host;
    std::vector<float> internal;
    std::vector<int> blockSizes;
};

// Plays the fixed scene with one host block size. All event times are absolute frames, so two runs
// differ in how the host slices the time and in nothing else.
ScenarioResult playScenario (const DFDSample::Ptr& sine, const DFDSample::Ptr& dc, int hostBlock)
{
    RecordingSampler sampler;
    sampler.prepare (48000.0);

    auto a = simpleVoice (sine);
    a.pan = -0.5f;
    const auto idA = sampler.startVoice (a, 0);
    auto b = simpleVoice (dc);
    // 1 ms is 48 frames at this rate, added to a start time of 100.
    b.startDelayMs = 1.0;
    b.bus = 3;
    sampler.startVoice (b, 100);
    // These three changes are queued ahead of rendering. Their times, 2500, 1800 and 4100, are not
    // multiples of 16, so they fall between the boundaries of the 16-frame grid.
    sampler.setOutputGain (2500, 0.5f);
    sampler.setMixerLevel (HSampler::pitchBendLevel, 1800, 2.0f);
    sampler.setMixerLevel (3, 4100, 0.25f);

    bool startedLate = false, released = false;
    ScenarioResult r;
    r.host = renderFrames (sampler, 9000, hostBlock, [&] (std::int64_t now)
    {
        // True in the first host block that reaches past frame 3000. With blocks of 16 that is the
        // one at 2992, with 4096 the one at 0; the voice is stamped 3000 either way. The flag
        // keeps later blocks from starting it again.
        if (! startedLate && now + hostBlock > 3000)
        {
            auto c = simpleVoice (sine);
            c.pitchRatio = 1.25;
            c.pan = 0.75f;
            sampler.startVoice (c, 3000);
            startedLate = true;
        }
        // The release follows the same scheme: with blocks of 4096 it is sent at 4096 for frame
        // 5000.
        if (! released && now + hostBlock > 5000)
        {
            VoiceReleaseInfo rel;
            rel.fadeOutMs = 20.0f;
            sampler.releaseVoice (idA, 5000, rel);
            released = true;
        }
    });
    r.internal = sampler.left;
    r.blockSizes = sampler.blockSizes;
    return r;
}
} // namespace

TEST (SamplerFifo, OutputIsTheRenderDelayedBySixteenFramesForEveryHostBlock)
{
    SampleFiles files;
    const auto sine = files.sine ("sine.wav", 700.0, 60000);
    const auto dc = files.constant ("dc.wav", 0.25, 60000);

    const auto reference = playScenario (sine, dc, 16);
    // Guards the comparisons below, which two silent renders would pass.
    ASSERT_GT (peak (reference.host.left.data(), 9000), 0.1);

    // The sizes lie below, on and above the 16-frame grid, and 4096 exceeds the largest internal
    // block, so the sampler has to split it.
    for (const int block : { 1, 15, 16, 17, 1003, 1004, 1005, 4096 })
    {
        SCOPED_TRACE (::testing::Message() << "host block " << block);
        const auto r = playScenario (sine, dc, block);

        // The FIFO starts with 16 frames of silence, which reach the host first.
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (r.host.left[(size_t) i], 0.0f);
        // Host frame 8999 is compared with internal frame 8983, so at least 8984 internal frames
        // must exist before the loop indexes them.
        ASSERT_GE (r.internal.size(), 9000u - 16u);
        double worst = 0.0, worstRef = 0.0;
        for (int i = 16; i < 9000; ++i)
        {
            worst = std::max (worst, (double) std::fabs (r.host.left[(size_t) i] - r.internal[(size_t) i - 16]));
            // Adds the left and right differences of a frame, so the limit below covers both sides
            // together.
            worstRef = std::max (worstRef, (double) std::fabs (r.host.left[(size_t) i] - reference.host.left[(size_t) i])
                                             + std::fabs (r.host.right[(size_t) i] - reference.host.right[(size_t) i]));
        }
        // Must be exact, because the FIFO only delays the values. The comparison across block
        // sizes gets a small tolerance, as those are separate renders.
        EXPECT_EQ (worst, 0.0);
        EXPECT_LT (worstRef, 1.0e-5);

        for (const int n : r.blockSizes)
        {
            // Internal blocks are whole multiples of 16 frames, at most 63 x 16 = 1008.
            EXPECT_EQ (n % 16, 0);
            EXPECT_LE (n, 1008);
        }
    }
}

//==============================================================================
TEST (SamplerStealing, TheSixtyFifthStartStealsTheEarliestVoiceAndItsFadeIsInTheOutput)
{
    SampleFiles files;
    const auto sine = files.sine ("long.wav", 500.0, 200000);
    // stealAt must be a multiple of block (75 x 64), because the callback below tests for that
    // exact time and would otherwise never steal.
    constexpr int block = 64, stealAt = 4800, total = 12000;

    // Renders the first voice alone or in a crowd. The sampler comes from the caller, and the
    // voice's id goes out through the pointer so that the callback can ask about it.
    const auto run = [&] (bool crowd, std::int64_t* firstId, HSampler& sampler)
    {
        sampler.prepare (48000.0);
        auto a = simpleVoice (sine);
        a.pan = -1.0f;                           // alone on the left
        *firstId = sampler.startVoice (a, 0);
        // With the first voice these 63 fill the 64 places. They are panned hard right, so the
        // left output carries the first voice alone and can be compared with the uncrowded run.
        if (crowd)
        {
            auto other = simpleVoice (sine);
            other.pan = 1.0f;
            other.bus = 1;
            for (int i = 0; i < 63; ++i)
                sampler.startVoice (other, 0);
        }
        return renderFrames (sampler, total, block, [&] (std::int64_t now)
        {
            if (crowd && now == stealAt)
            {
                EXPECT_EQ (sampler.getNumActiveVoices(), 64);
                auto late = simpleVoice (sine);
                late.pan = 1.0f;
                // No place is free, so this start has to take the earliest voice's.
                const auto id = sampler.startVoice (late, now);
                EXPECT_TRUE (sampler.isVoiceActive (id));
                // The stolen id is inactive at once, although its fade is still to be heard in the
                // output.
                EXPECT_FALSE (sampler.isVoiceActive (*firstId));
                EXPECT_EQ (sampler.getNumActiveVoices(), 64);
                // Whatever arena memory the steal needed has been given back by the time
                // startVoice() returns.
                EXPECT_EQ (sampler.getArena().bytesInUse(), 0u);
            }
        });
    };

    HSampler alone, crowded;
    std::int64_t idAlone = 0, idCrowded = 0;
    // The undisturbed run is the reference: the stolen voice should equal it times the computed
    // gain.
    const auto ref = run (false, &idAlone, alone);
    const auto out = run (true, &idCrowded, crowded);

    // Hand-computed gain of the stolen voice: the fade falls by 0.0005 per frame from the
    // voice's frame position at the steal, through the voice's 10 ms one-pole; its tail is
    // rendered 2048 frames ahead, its last 256 frames tapered to zero, and nothing follows.
    const double k = std::exp (-1.0 / 480.0);
    // The smoother starts settled at full gain.
    double y = 1.0;
    // The steal at frame 4800 reaches the host 16 frames later, at 4816, because of the FIFO. Up
    // to there both runs must agree.
    const int first = stealAt + 16;
    for (int i = 0; i < first; ++i)
        ASSERT_NEAR (out.left[(size_t) i], ref.left[(size_t) i], 1.0e-5) << i;
    for (int j = 0; first + j < total; ++j)
    {
        // Falls in a straight line: 0.5 at j = 1000 and 0 from j = 2000 on.
        const double fade = std::max (1.0 - 0.0005 * j, 0.0);
        // The one-pole trails the ramp by about 480 x 0.0005 = 0.24, so y is still near 0.24 when
        // the fade itself reaches 0. That is why the taper matters.
        y = k * y + (1.0 - k) * fade;
        // 1 up to j = 1792, 0.5 at 1920 and 0 from 2048 on, so the tail ends without a step.
        const double taper = j < 2048 - 256 ? 1.0 : std::max (2048 - j, 0) / 256.0;
        const double expected = ref.left[(size_t) (first + j)] * y * taper;
        ASSERT_NEAR (out.left[(size_t) (first + j)], expected, 2.0e-3) << j;
    }
}

//==============================================================================
TEST (SamplerRealTime, NoAllocationAndAnEmptyArenaAfterWarmUpWhileStreamingStealingAndReleasing)
{
    SampleFiles files;
    std::vector<DFDSample::Ptr> samples;
    for (int i = 0; i < 4; ++i)   // 15 kB heads: the rest streams from disk
        samples.push_back (files.sine (std::string ("s") + char ('0' + i) + ".wav", 300.0 + 100 * i, 96000, 0.3, 15000));

    HSampler sampler;
    sampler.prepare (48000.0);
    sampler.setResampleLevel (6);
    std::vector<std::int64_t> ids;

    // Plays blocks of 256 frames with starts, a release, control changes and a level change in
    // each round. Warm-up and measured run share it, so the measured part meets work that has
    // already been done once.
    const auto play = [&] (int blocks)
    {
        float l[256], r[256];
        float* ch[2] = { l, r };
        for (int b = 0; b < blocks; ++b)
        {
            // Three voices start per block, 0, 40 and 80 frames in, and the sample choice rotates
            // with the block number.
            for (int v = 0; v < 3; ++v)
            {
                auto info = simpleVoice (samples[(size_t) ((b + v) % 4)]);
                info.vibrato = 1;
                info.bypassFilters = 0;
                info.toneCutoffHz = 3000.0;
                info.scoop = 1;
                info.drift = 1;
                info.resonatorTracking = { 1.0f, 2.0f, 0.5f, 1.0f };
                info.dampEnable = 1.0f;
                info.dampDelayMs = 50.0;
                ids.push_back (sampler.startVoice (info, sampler.getCurrentTime() + 40 * v));
            }
            // The tenth id from the end belongs to the last voice started three blocks earlier.
            // One release against three starts lets voices pile up to the limit, which forces
            // stealing.
            if (ids.size() > 10)
            {
                VoiceReleaseInfo rel;
                rel.releaseSample = samples[0];
                rel.releaseCrossfadeMs = 5.0f;
                rel.fadeDelayMs = 10.0f;
                rel.fadeOutMs = 30.0f;
                sampler.releaseVoice (ids[ids.size() - 10], sampler.getCurrentTime() + 10, rel);
            }
            sampler.setMixerLevel (HSampler::vibratoDepthLevel, sampler.getCurrentTime(), 0.5f + 0.5f * (float) (b % 2));
            sampler.setMixerLevel (HSampler::sustainLevel, sampler.getCurrentTime(), 0.3f);
            sampler.setSmoothingCutoff (sampler.getCurrentTime(), 0.7f);
            sampler.setModeFromTable (sampler.getCurrentTime(), b % 3);
            // Steps through levels 0 to 6 while voices are sounding.
            sampler.setResampleLevel (b % 7);
            sampler.setOutputBuffer (ch, 256);
            sampler.render();
            ASSERT_EQ (sampler.getArena().bytesInUse(), 0u);
            // peak() returns infinity for a NaN, so this bound catches NaN as well as runaway
            // levels.
            ASSERT_LT (peak (l, 256), 1000.0);
        }
    };

    // 40 blocks start 120 voices and release 37, so the 83 unreleased ones alone exceed the 64
    // places and stealing is under way before counting begins.
    play (40);   // warm-up
    // Must come before the counter: the measured blocks append 600 ids, and a growing vector would
    // be counted as an allocation.
    ids.reserve (100000);
    gvn::test::AllocationCounter counter;
    play (200);
    EXPECT_EQ (counter.count(), 0u);
    // The samples last 96000 frames and all 240 blocks take 61440, so no voice ends by itself and
    // the places stay full.
    EXPECT_EQ (sampler.getNumActiveVoices(), 64);
}

//==============================================================================
TEST (SamplerRobustness, ExtremeControlValuesNeverGiveNaNOrInfinity)
{
    SampleFiles files;
    const auto sine = files.sine ("x.wav", 440.0, 48000);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; std::function<void (HSampler&)> set; };
    // The mixer loops cover indexes 0 to 12; the bad index case takes the neighbours on both
    // sides, -1 and 13.
    const std::vector<Case> cases {
        { "nan bend ranges", [] (HSampler& s) { s.setPitchBend (0, 16383, nan, nan); } },
        { "huge bend range", [] (HSampler& s) { s.setPitchBend (0, 16383, 1.0e30f, 1.0e30f); } },
        { "bend out of range", [] (HSampler& s) { s.setPitchBend (0, 999999, 2.0f, 2.0f); } },
        { "nan mixer levels", [] (HSampler& s) { for (int i = 0; i < 13; ++i) s.setMixerLevel (i, 0, nan); } },
        { "huge mixer levels", [] (HSampler& s) { for (int i = 0; i < 13; ++i) s.setMixerLevel (i, 0, 1.0e30f); } },
        { "negative mixer levels", [] (HSampler& s) { for (int i = 0; i < 13; ++i) s.setMixerLevel (i, 0, -1.0e30f); } },
        { "bad mixer index", [] (HSampler& s) { s.setMixerLevel (-1, 0, 1.0f); s.setMixerLevel (13, 0, 1.0f); } },
        { "inf gains", [] (HSampler& s) { s.setOutputGain (0, inf); s.setAttenuation (0, -inf); s.setShapedAmount (0, inf); } },
        { "huge gains", [] (HSampler& s) { s.setOutputGain (0, 1.0e30f); s.setAttenuation (0, 1.0e30f); s.setShapedAmount (0, 1.0e30f); } },
        { "tone knob nan and 0", [] (HSampler& s) { s.setSmoothingCutoff (0, nan); s.setSmoothingCutoff (100, 0.0f); } },
        { "mode index out of range", [] (HSampler& s) { s.setModeFromTable (0, 99); s.setModeFromTable (10, -5); } },
        { "times at the ends", [] (HSampler& s) { s.setOutputGain (std::numeric_limits<std::int64_t>::min(), 0.5f);
                                                   s.setMixerLevel (0, std::numeric_limits<std::int64_t>::max(), 2.0f);
                                                   s.setModeFromTable (std::numeric_limits<std::int64_t>::max(), 1); } },
    };

    HSampler sampler;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sampler.prepare (48000.0);
        // Applied after prepare() and before the voice starts, so settings stamped 0 are in force
        // from its first frame.
        c.set (sampler);
        auto info = simpleVoice (sine);
        info.vibrato = 1;
        info.resonatorTracking = { 3.0f, 3.0f, 3.0f, 3.0f };
        sampler.startVoice (info, 0);
        const auto out = renderFrames (sampler, 6000, 512);
        // One check covers NaN and infinity, since peak() turns both into infinity.
        EXPECT_TRUE (std::isfinite (peak (out.left.data(), 6000)));
        EXPECT_TRUE (std::isfinite (peak (out.right.data(), 6000)));
    }
}

//==============================================================================
TEST (SamplerOutputStage, TheToneKnobAtZeroDarkensButNeverFreezesTheOutput)
{
    SampleFiles files;
    const auto dc = files.constant ("dc.wav", 0.5, 9600);
    HSampler sampler;
    sampler.prepare (48000.0);
    sampler.startVoice (simpleVoice (dc), 0);
    // Lets the level settle with the knob untouched; the result is dropped, but the clock moves on
    // to 4800.
    renderFrames (sampler, 4800, 64);
    sampler.setSmoothingCutoff (sampler.getCurrentTime(), 0.0f);
    const auto out = renderFrames (sampler, 48000, 64);   // the voice ends after 9600 source frames

    // With a frozen low-pass the output would hold the level it had when the knob reached 0.
    EXPECT_GT (std::fabs (out.left[4000]), 0.5);
    // By now the voice has long ended, so a low-pass that still moves must have decayed to near
    // silence.
    EXPECT_LT (std::fabs (out.left.back()), 1.0e-3);
    EXPECT_EQ (sampler.getNumActiveVoices(), 0);

    // A new preparation keeps the knob (recomputed for the rate): a 1 kHz tone stays dark.
    const auto sine = files.sine ("tone.wav", 1000.0, 48000);
    sampler.prepare (96000.0);
    sampler.startVoice (simpleVoice (sine), 0);
    const auto dark = renderFrames (sampler, 19200, 64);
    // The limit is 1 % of the tone's unfiltered peak, about 0.022. The second half is measured to
    // leave out the onset.
    EXPECT_LT (rms (dark.left.data() + 9600, 9600), 0.01 * 0.5 * pathGain);
}

TEST (SamplerOutputStage, ModeTableWeighsTheResonatorBankAndGain)
{
    SampleFiles files;
    const auto sine = files.sine ("m.wav", 200.26, 96000);   // the first resonator's centre
    double levels[3] {};
    for (int mode = 0; mode < 3; ++mode)
    {
        // A new sampler per mode keeps resonator memory and mode changes of one pass out of the
        // next.
        HSampler sampler;
        sampler.prepare (48000.0);
        sampler.setModeFromTable (0, mode);
        sampler.startVoice (simpleVoice (sine), 0);
        const auto out = renderFrames (sampler, 24000, 128);
        // Measures the second half, after the resonators have had 0.25 s to build up.
        levels[mode] = rms (out.left.data() + 12000, 12000);
    }
    // Index 2 is the plain sum; at its centre the first band-pass adds its lane gain.
    EXPECT_NEAR (levels[2], 0.5 * pathGain / std::sqrt (2.0), 0.02);
    // Index 0 has gain 0.4 and the bank at full weight, a ratio of about 2.65; index 1 has gain
    // 0.7 and the bank at 0.3, about 1.88.
    EXPECT_NEAR (levels[0] / levels[2], 0.4 * (1.0 + 5.617331), 0.4);
    EXPECT_NEAR (levels[1] / levels[2], 0.7 * (1.0 + 0.3 * 5.617331), 0.3);
}

//==============================================================================
// Pan "left" (-1, as the parameter texts call the first guitar's side) must come out of the
// host's left channel, and the six-channel layout copies the pair to 2 and 5.
TEST (SamplerOutputStage, PanLeftReachesTheHostsLeftChannelAndTheLayoutSkipsMissingChannels)
{
    SampleFiles files;
    const auto sine = files.sine ("p.wav", 440.0, 48000);
    HSampler sampler;
    ProcessorDouble processor;
    SamplerOutputStage stage (sampler, processor);

    struct Case { float pan; double left, right; };
    // Pan lowers the far side and leaves the near side at full gain: 0.5 halves the left and keeps
    // the right at 1.
    for (const Case c : { Case { -1.0f, 1.0, 0.0 }, Case { 0.0f, 1.0, 1.0 }, Case { 1.0f, 0.0, 1.0 }, Case { 0.5f, 0.5, 1.0 } })
    {
        stage.prepare (48000.0);
        auto info = simpleVoice (sine);
        info.pan = c.pan;
        sampler.startVoice (info, 0);
        // The buffers start at 7 so that a channel the stage leaves untouched shows up; channels 3
        // and 4 must be overwritten with zeros.
        std::vector<std::vector<float>> bus (6, std::vector<float> (9600, 7.0f));
        float* ch[6];
        for (int i = 0; i < 6; ++i)
            ch[i] = bus[(size_t) i].data();
        for (int done = 0; done < 9600; done += 480)
        {
            float* at[6];
            // The stage writes from the start of the pointers it gets, so they move on by the
            // frames already done.
            for (int i = 0; i < 6; ++i)
                at[i] = ch[i] + done;
            stage.renderBlock (at, 6, 480);
        }
        const double unity = 0.5 * pathGain / std::sqrt (2.0);
        EXPECT_NEAR (rms (ch[0] + 4800, 4800), c.left * unity, 0.01) << c.pan;
        EXPECT_NEAR (rms (ch[1] + 4800, 4800), c.right * unity, 0.01) << c.pan;
        // Exact equality, as these channels are copies and not separate renders.
        EXPECT_EQ (bus[2], bus[0]);
        EXPECT_EQ (bus[5], bus[1]);
        EXPECT_EQ (peak (ch[3], 9600), 0.0);
        EXPECT_EQ (peak (ch[4], 9600), 0.0);
    }

    // Mono, absent and null channels are skipped, never written.
    std::vector<float> mono (512, 0.0f);
    float* one[1] = { mono.data() };
    // The last voice is still sounding here, so these calls have a real signal to place in the
    // channels that exist.
    stage.renderBlock (one, 1, 512);
    float* holes[6] = { nullptr, mono.data(), nullptr, nullptr, nullptr, nullptr };
    stage.renderBlock (holes, 6, 512);
    stage.renderBlock (nullptr, 0, 512);
    EXPECT_TRUE (std::isfinite (peak (mono.data(), 512)));
}

TEST (SamplerOutputStage, PrepareReadsTheResampleLevelAndReportsLatencyOnlyWhenItChanges)
{
    HSampler sampler;
    ProcessorDouble processor;
    SamplerOutputStage stage (sampler, processor);

    struct Case { const char* text; int level; };
    // A digit from 0 to 6 is taken, with or without a line end; numbers outside that range and
    // words give level 4.
    for (const Case c : { Case { "2", 2 }, Case { "6\n", 6 }, Case { "9", 4 }, Case { "", 4 }, Case { "-1", 4 }, Case { "zero", 4 } })
    {
        processor.levelText = c.text;
        stage.prepare (44100.0);
        EXPECT_EQ (sampler.getResampleLevel(), c.level) << c.text;
    }
    // Six preparations give a single report, since the latency stays at the FIFO's 16 frames.
    EXPECT_EQ (processor.reports, std::vector<int> { 16 });

    // The reported latency is the engine's plus the FIFO's: 1500 + 16 = 1516. The second call
    // finds nothing new, so it returns false and sends no report.
    processor.engineLatency = 1500;
    EXPECT_TRUE (stage.updateLatency());
    EXPECT_FALSE (stage.updateLatency());
    EXPECT_EQ (processor.reports, (std::vector<int> { 16, 1516 }));
    EXPECT_EQ (stage.getLatency(), 1516);
}

//==============================================================================
TEST (SamplerLifecycle, PrepareFreesEveryVoiceAndResetsBothClocks)
{
    SampleFiles files;
    const auto sine = files.sine ("l.wav", 440.0, 96000);
    HSampler sampler;
    sampler.prepare (48000.0);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back (sampler.startVoice (simpleVoice (sine), 0));
    renderFrames (sampler, 1000, 100);
    ASSERT_EQ (sampler.getNumActiveVoices(), 10);
    // The clock counts host frames: ten blocks of 100.
    ASSERT_EQ (sampler.getCurrentTime(), 1000);

    sampler.prepare (96000.0);
    EXPECT_EQ (sampler.getNumActiveVoices(), 0);
    EXPECT_EQ (sampler.getCurrentTime(), 0);
    EXPECT_EQ (sampler.getRenderTime(), 0);
    // Silence here shows that no audio from before prepare() is left in the FIFO either.
    const auto out = renderFrames (sampler, 512, 512);
    EXPECT_EQ (peak (out.left.data(), 512), 0.0);

    // Ids come from one process-wide 64-bit counter: unique across samplers, always growing.
    HSampler other;
    other.prepare (48000.0);
    const auto next = other.startVoice (simpleVoice (sine), 0);
    EXPECT_GT (next, ids.back());
    // Back on the first sampler the id is still larger than the other one's, which a counter per
    // sampler would not give.
    EXPECT_GT (sampler.startVoice (simpleVoice (sine), 0), next);
}

TEST (SamplerLifecycle, ChangingTheResampleLevelWhilePlayingNeitherJumpsNorAllocates)
{
    SampleFiles files;
    const auto sine = files.sine ("r.wav", 1000.0, 96000);

    // Both runs are identical apart from the level changes, so their difference shows what the
    // changes do to the signal.
    const auto play = [&] (bool change)
    {
        HSampler sampler;
        sampler.prepare (48000.0);
        sampler.setResampleLevel (4);
        auto info = simpleVoice (sine);
        // A ratio of 1.1 puts most read positions between source frames, where the kernels have to
        // interpolate.
        info.pitchRatio = 1.1;
        sampler.startVoice (info, 0);
        gvn::test::AllocationCounter counter;
        // Paused so that the output buffers renderFrames() creates are not counted. Counting
        // begins just before the first level change and goes on through the second and the rest of
        // the render.
        counter.pause();
        Stereo out = renderFrames (sampler, 4800, 64, [&] (std::int64_t now)
        {
            // 2048 and 3072 are multiples of the 64-frame block, which these exact comparisons
            // need.
            if (change && now == 2048)
            {
                counter.resume();
                sampler.setResampleLevel (0);
            }
            if (change && now == 3072)
                sampler.setResampleLevel (6);
        });
        EXPECT_EQ (counter.count(), 0u);
        return out;
    };

    const auto steady = play (false);
    const auto changed = play (true);
    // Same timing at every level: only the kernels' small differences in response remain.
    double worst = 0.0;
    for (int i = 0; i < 4800; ++i)
        worst = std::max (worst, (double) std::fabs (changed.left[(size_t) i] - steady.left[(size_t) i]));
    // The bound is 1 % of the sine's output peak, about 0.022; a jump in timing or a dropped voice
    // would exceed it.
    EXPECT_LT (worst, 0.01 * pathGain * 0.5);
}

//==============================================================================
// The idle shortcuts (no voice: no control conversions; silence with clear filter memories: no
// tone stage) change no sample: idle stretches with level changes in them, a voice starting
// mid-block, its end and decay to silence, then a second voice, against the full work.
TEST (SamplerIdle, ShortcutsChangeNoSample)
{
    SampleFiles files;
    const auto sine = files.sine ("idle.wav", 440.0, 4800);
    std::vector<float> outputs[2];
    // Pass 0 does the full work and pass 1 uses the shortcuts, with the same calls at the same
    // times.
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts)
    {
        HSampler sampler;
        sampler.setIdleShortcuts (shortcuts == 1);
        sampler.prepare (48000.0);
        auto keep = [&] (const auto& r) { outputs[shortcuts].insert (outputs[shortcuts].end(), r.left.begin(), r.left.end()); };
        keep (renderFrames (sampler, 640, 64));
        // The three changes land 10, 20 and 30 frames into an idle stretch, so a shortcut that
        // skips idle work must still apply them before the first voice starts.
        sampler.setSmoothingCutoff (sampler.getCurrentTime() + 10, 0.4f);
        sampler.setModeFromTable (sampler.getCurrentTime() + 20, 1);
        sampler.setPitchBend (sampler.getCurrentTime() + 30, 4000, 2.0f, 2.0f);
        keep (renderFrames (sampler, 640, 64));
        // The start falls 37 frames into a 64-frame block, where silence turns into sound
        // part-way.
        sampler.startVoice (simpleVoice (sine), sampler.getCurrentTime() + 37);
        keep (renderFrames (sampler, 48000, 64));   // the voice ends after 4800 frames, the tail decays
        sampler.startVoice (simpleVoice (sine), sampler.getCurrentTime() + 5);
        keep (renderFrames (sampler, 4800, 64));
    }
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    double energy = 0.0;
    for (size_t i = 0; i < outputs[0].size(); ++i)
    {
        // Compared for exact equality: a shortcut may skip work but not alter a value.
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << i;
        energy += (double) outputs[0][i] * outputs[0][i];
    }
    // Shows that the compared signal was not silence.
    EXPECT_GT (energy, 1.0);
}
