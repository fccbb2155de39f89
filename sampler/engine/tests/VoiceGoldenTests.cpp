// The sound of the voice engine at every resample level, held against renders recorded in
// tests/golden/voice_renders.txt. Work on the engine's speed must keep the sound to within float
// rounding: every recorded frame and every 500-frame energy must match within a small fraction of
// the render's peak. Regenerate after an intended change of sound with GORVANTH_UPDATE_GOLDEN=1
// and review the diff.
//
// The scene plays eight voices at ratios 0.71 .. 1.33 through every per-voice path: vibrato off,
// then on with depth, glide, scoop, drift, damping, tone and darkening filters, tracking
// resonators, a plain voice, fade-in with accent and a release; pitch bend, tune and attenuation
// move part-way through.
#include "Golden.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace qrm;
using namespace qrm::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int totalFrames = 12000;
constexpr int pickEvery = 97;      // recorded frames: 0, 97, 194, ...
constexpr int energyWindow = 500;

/** A guitar-like tone: decaying harmonics with a little deterministic noise (24-bit frames). */
std::vector<int32_t> harmonicTone (double f0, int frames, std::uint32_t seed)
{
    std::vector<int32_t> data ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double t = i / 48000.0;
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * 3.14159265358979323846 * f0 * h * t) / h;
        x = 0.3 * x * std::exp (-0.5 * t) + 0.003 * ((double) (seed >> 8) / 8388608.0 - 1.0);
        data[(size_t) i] = (int32_t) std::lround (std::clamp (x, -0.99, 0.99) * 8388607.0);
    }
    return data;
}

/** Voice v of a scene: panned left, centre or right by `panWidth`, on bus v % 3, at -9 dB. */
VoiceStartInfo sceneVoice (const DFDSample::Ptr& sample, double ratio, int v, float panWidth)
{
    VoiceStartInfo info;
    info.layers.samples[0] = sample;
    info.pitchRatio = ratio;
    info.pan = (float) ((v % 3) - 1) * panWidth;
    info.bus = v % 3;
    info.gainDb = -9.0f;
    return info;
}

Stereo renderScene (SampleFiles& files, int level)
{
    const DFDSample::Ptr tones[2] { files.write ("low.wav", harmonicTone (110.0, 30000, 7u)),
                                    files.write ("high.wav", harmonicTone (329.6, 30000, 11u)) };
    HSampler sampler;
    sampler.prepare (rate);
    sampler.setResampleLevel (level);
    sampler.setMixerLevel (HSampler::vibratoSpeedLevel, 0, 0.6f);

    const double ratios[8] { 0.7071, 1.335, 0.84, 1.12, 0.95, 1.26, 0.79, 1.06 };
    std::int64_t releaseId = -1;
    auto start = [&] (int v)
    {
        VoiceStartInfo info = sceneVoice (tones[v % 2], ratios[v], v, 0.7f);
        switch (v)
        {
            case 1: info.glideStartFactor = 0.9; info.glideDelayMs = 20.0; info.glideMs = 60.0; break;
            case 2: info.scoop = 1; break;
            case 3: info.drift = 1; info.dampDelayMs = 150.0; info.dampMs = 120.0; break;
            case 4: info.bypassFilters = 0; info.toneCutoffHz = 3000.0;
                    info.darkenDelayMs = 50.0; info.darkenMs = 100.0; info.darkenCutoffHz = 1500.0; break;
            case 5: info.resonatorTracking = { 2.0f, 1.0f, 0.5f, 0.25f }; break;
            case 6: info.plain = 1; break;
            case 7: info.fadeInMs = 10.0; info.accentDb = 6.0f; info.accentHoldMs = 20.0; info.accentDecayMs = 50.0;
                    info.vibratoDepthDelayMs = 30.0; info.vibratoDepthRiseMs = 40.0; break;
            default: break;
        }
        return sampler.startVoice (info, sampler.getCurrentTime());
    };

    return renderFrames (sampler, totalFrames, 64, [&] (std::int64_t now)
    {
        if (now == 0)
            for (int v = 0; v < 7; ++v)
                start (v);
        if (now == 1024)
            releaseId = start (7);
        if (now == 3008)
            sampler.setMixerLevel (HSampler::vibratoDepthLevel, now, 0.8f);
        if (now == 5056)
            sampler.setMixerLevel (HSampler::pitchBendLevel, now, 1.5f);
        if (now == 7040)
            sampler.setMixerLevel (HSampler::tuneRatioLevel, now, 1.01f);
        if (now == 8000)
        {
            VoiceReleaseInfo rel;
            rel.fadeOutMs = 30.0f;
            sampler.releaseVoice (releaseId, now, rel);
        }
        if (now == 9024)
            sampler.setAttenuation (now, 0.4f);
        if (now == 9536)
            sampler.setMixerLevel (HSampler::sustainLevel, now, 0.3f);
    });
}

struct Record
{
    std::vector<float> left, right;   // frames 0, pickEvery, ...
    std::vector<double> energy;       // sum of squares (both sides) per window
};

Record recordOf (const Stereo& s)
{
    Record r;
    for (int i = 0; i < totalFrames; i += pickEvery)
    {
        r.left.push_back (s.left[(size_t) i]);
        r.right.push_back (s.right[(size_t) i]);
    }
    for (int w = 0; w + energyWindow <= totalFrames; w += energyWindow)
    {
        double e = 0.0;
        for (int i = w; i < w + energyWindow; ++i)
            e += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
        r.energy.push_back (e);
    }
    return r;
}

std::string goldenPath() { return GORVANTH_VOICE_GOLDEN; }
std::string toneGoldenPath() { return GORVANTH_TONE_GOLDEN; }

/** Lines "level f <index> <left> <right>" and "level e <index> <energy>" (the tone stage's file:
    the scene's pickup mode in place of the level). */
std::map<int, Record> readGolden (const std::string& path)
{
    std::map<int, Record> out;
    std::ifstream in (path);
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        int level = -1, index = -1;
        std::string kind;
        fields >> level >> kind >> index;
        auto& r = out[level];
        if (kind == "f")
        {
            float l = 0, rr = 0;
            fields >> l >> rr;
            r.left.push_back (l);
            r.right.push_back (rr);
        }
        else if (kind == "e")
        {
            double e = 0;
            fields >> e;
            r.energy.push_back (e);
        }
    }
    return out;
}

void writeGolden (const std::string& path, const std::map<int, Record>& records)
{
    std::ofstream out (path);
    out << "# Voice engine renders (VoiceGoldenTests.cpp): level f index left right / level e window energy\n";
    char text[128];
    for (const auto& [level, r] : records)
    {
        for (size_t i = 0; i < r.left.size(); ++i)
        {
            std::snprintf (text, sizeof text, "%d f %d %.9g %.9g\n", level, (int) i, r.left[i], r.right[i]);
            out << text;
        }
        for (size_t i = 0; i < r.energy.size(); ++i)
        {
            std::snprintf (text, sizeof text, "%d e %d %.17g\n", level, (int) i, r.energy[i]);
            out << text;
        }
    }
}
/** Every recorded frame within 5e-6 of the recording's peak, every window's energy within 1e-4. */
void expectMatches (const Record& g, const Record& r)
{
    ASSERT_EQ (g.left.size(), r.left.size());
    ASSERT_EQ (g.energy.size(), r.energy.size());

    float peakValue = 0.0f;
    for (size_t i = 0; i < g.left.size(); ++i)
        peakValue = std::max ({ peakValue, std::fabs (g.left[i]), std::fabs (g.right[i]) });
    ASSERT_GT (peakValue, 0.05f) << "the scene must make sound";

    // Float rounding moves a frame by far less than this; a changed path moves it by more.
    const float tolerance = 5.0e-6f * peakValue;
    for (size_t i = 0; i < g.left.size(); ++i)
    {
        EXPECT_NEAR (r.left[i], g.left[i], tolerance) << "frame " << i * pickEvery;
        EXPECT_NEAR (r.right[i], g.right[i], tolerance) << "frame " << i * pickEvery;
    }
    for (size_t i = 0; i < g.energy.size(); ++i)
        EXPECT_NEAR (r.energy[i], g.energy[i], 1.0e-4 * g.energy[i] + 1.0e-9) << "window " << i;
}

/** The output stage: four voices through the tone stage from pickup mode `mode`, the mode, the
    tone knob, the vol knob, the master volume and the attenuation moving and settling. */
Stereo renderToneScene (SampleFiles& files, int mode, bool shortcuts)
{
    const DFDSample::Ptr tones[2] { files.write ("low.wav", harmonicTone (110.0, 30000, 7u)),
                                    files.write ("high.wav", harmonicTone (329.6, 30000, 11u)) };
    HSampler sampler;
    sampler.setIdleShortcuts (shortcuts);
    sampler.prepare (rate);
    sampler.setModeFromTable (0, mode);
    sampler.setSmoothingCutoff (0, 0.55f);
    sampler.setShapedAmount (0, 0.8f);

    const double ratios[4] { 0.84, 1.12, 0.95, 1.26 };
    return renderFrames (sampler, totalFrames, 64, [&] (std::int64_t now)
    {
        if (now == 0)
            for (int v = 0; v < 4; ++v)
                sampler.startVoice (sceneVoice (tones[v % 2], ratios[v], v, 0.6f), now);
        if (now == 3008)
            sampler.setModeFromTable (now + 5, (mode + 1) % 3);
        if (now == 5056)
            sampler.setSmoothingCutoff (now, 0.3f);
        if (now == 7040)
            sampler.setShapedAmount (now + 9, 0.6f);
        if (now == 8000)
            sampler.setOutputGain (now, 0.7f);
        if (now == 9024)
            sampler.setSmoothingCutoff (now, 1.0f);
        if (now == 9536)
            sampler.setAttenuation (now, 0.3f);
    });
}
} // namespace

TEST (VoiceGolden, ToneStageSoundsAsRecorded)
{
    SampleFiles files;
    std::map<int, Record> now;
    for (int mode = 0; mode < 3; ++mode)
        now[mode] = recordOf (renderToneScene (files, mode, true));

    if (gvn::test::updateGoldenRequested())
    {
        writeGolden (toneGoldenPath(), now);
        GTEST_SKIP() << "golden renders rewritten: " << toneGoldenPath();
    }

    const auto golden = readGolden (toneGoldenPath());
    ASSERT_EQ (golden.size(), 3u) << "missing or damaged " << toneGoldenPath();
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE ("pickup mode " + std::to_string (mode));
        expectMatches (golden.at (mode), now.at (mode));
        SCOPED_TRACE ("without the shortcuts");
        expectMatches (golden.at (mode), recordOf (renderToneScene (files, mode, false)));
    }
}

TEST (VoiceGolden, EveryLevelSoundsAsRecorded)
{
    SampleFiles files;
    std::map<int, Record> now;
    for (int level = 0; level <= 6; ++level)
        now[level] = recordOf (renderScene (files, level));

    if (gvn::test::updateGoldenRequested())
    {
        writeGolden (goldenPath(), now);
        GTEST_SKIP() << "golden renders rewritten: " << goldenPath();
    }

    const auto golden = readGolden (goldenPath());
    ASSERT_EQ (golden.size(), 7u) << "missing or damaged " << goldenPath();

    // The same scene with the 32-tap kernels kept on their SSE2 loop (the renders above used the
    // AVX2/FMA loop where the processor has it): both must match the recording.
    std::map<int, Record> baseline;
    qrm::Resampler::allowWideKernel (false);
    for (int level = 4; level <= 6; ++level)
        baseline[level] = recordOf (renderScene (files, level));
    qrm::Resampler::allowWideKernel (true);

    for (const auto* renders : { &now, &baseline })
    {
        for (const auto& [level, r] : *renders)
        {
            SCOPED_TRACE ("level " + std::to_string (level) + (renders == &baseline ? " (SSE2 loop)" : ""));
            expectMatches (golden.at (level), r);
        }
    }
}
