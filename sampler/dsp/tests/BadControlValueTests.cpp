// NaN, infinite, negative and huge control values at the audio-thread entry points of the voice
// DSP: the smoothed parameters, the vibrato generator, the resampler's pitch and the voice
// filters. Each entry point meets every value of one table; afterwards it must work normally.

#include "dsp/ResamplerKernel.h"
#include "dsp/SmoothedParam.h"
#include "dsp/VibratoCurves.h"
#include "dsp/VoiceFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One row of the table: name only labels the failure trace, value is what gets fed in.
struct BadValue
{
    const char* name;
    float value;
};

// Every test that loops over this table runs each row, so a new row must satisfy all their bounds.
// Rows differ in kind: an isfinite check stops the first four but lets the last four through, and
// those need a range limit instead.
const BadValue badValues[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "-NaN", -std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
    { "-1", -1.0f },
    { "-1e30", -1.0e30f },
    { "1e30", 1.0e30f },
    { "FLT_MAX", FLT_MAX },
};

bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

// Half-scale sine at a fixed rate of 48000, so 1000 Hz repeats every 48 samples. Each call starts
// at phase 0, which means blocks made by separate calls do not join up smoothly.
std::vector<float> sine (int n, double hz)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979323846 * hz * i / 48000.0));
    return v;
}
} // namespace

TEST (BadControlValues, SmoothedParamIgnoresValuesThatAreNotFiniteAndRecoversFromHugeOnes)
{
    for (const auto& bad : badValues)
    {
        SCOPED_TRACE (bad.name);
        qrm::SmoothedParam p (1.0, 48000.0);
        p.scheduleValue (0, 0.5f);
        p.scheduleValue (10, bad.value);
        // The good value comes last, so the smoother has about 4700 of the 4800 frames to come
        // back from whatever the bad one did.
        p.scheduleValue (100, 0.25f);

        std::vector<float> out (4800);
        p.render (0, out.data(), 2400);
        // The second half has no scheduled change of its own; it continues from the smoothing
        // state the first call left behind.
        p.render (2400, out.data() + 2400, 2400);
        ASSERT_TRUE (allFinite (out));
        EXPECT_NEAR (out.back(), 0.25f, 1e-4f);
        EXPECT_EQ (p.getValue(), 0.25f);
    }
}

TEST (BadControlValues, VibratoSpeedAndDepthStayInsideTheTables)
{
    qrm::CrudeVibCurveGenerator gen;
    for (const auto& bad : badValues)
    {
        for (int which = 0; which < 2; ++which) // 0: speed, 1: depth
        {
            SCOPED_TRACE (std::string (bad.name) + (which == 0 ? " speed" : " depth"));
            gen.prepare (48000.0);
            constexpr int n = 256;
            // Controls come four to each output value, hence 4 * n. The bad value goes into the
            // first of each four for the first 128 outputs, and the remaining 128 outputs see good
            // controls only.
            std::vector<float> speed (4 * n, 0.5f), depth (4 * n, 0.7f), out (n);
            for (int k = 0; k < n / 2; ++k)
                (which == 0 ? speed : depth)[(size_t) (4 * k)] = bad.value;

            gen.generate (out.data(), speed.data(), depth.data(), n);
            ASSERT_TRUE (allFinite (out));
            // A huge depth used as it is could still give finite output, which allFinite would
            // accept. The curves lie in 0 to 1, so this bound shows that depth was limited too.
            for (float v : out)
                EXPECT_LE (std::abs (v), 1.0f);
            EXPECT_TRUE (std::isfinite (gen.getPhase()));
            EXPECT_GE (gen.getPhase(), 0.0f);
            EXPECT_LE (gen.getPhase(), (float) qrm::VibratoCurveTables::recordedLength);

            // Good values afterwards give a moving, non-zero curve again.
            std::fill (speed.begin(), speed.end(), 0.5f);
            std::fill (depth.begin(), depth.end(), 0.7f);
            const float before = gen.getPhase();
            gen.generate (out.data(), speed.data(), depth.data(), n);
            // This comparison is valid only while the phase does not wrap. At speed 0.5 the step
            // is 353 / 133.54 frames, so 256 outputs of four steps move it about 2707 frames, far
            // less than the recording.
            EXPECT_GT (gen.getPhase(), before);
        }
    }

    // A bad rate keeps the previous one.
    gen.prepare (std::numeric_limits<double>::quiet_NaN());
    // The phase step is inversely proportional to the rate, so a rate of 0 taken literally would
    // make the phase infinite.
    gen.prepare (0.0);
    std::vector<float> speed (4, 1.0f), depth (4, 1.0f), out (1);
    gen.generate (out.data(), speed.data(), depth.data(), 1);
    EXPECT_TRUE (std::isfinite (gen.getPhase()));
    EXPECT_GT (gen.getPhase(), 0.0f);
}

// A tiny rate stepped the phase by about 1e12 frames per value, where taking the loop off no
// longer moves it: generate never returned. Such rates run as the lowest rate taken.
TEST (BadControlValues, VibratoAtATinyRateRunsAsTheLowestRate)
{
    constexpr int n = 512;
    std::vector<float> speed (4 * n, 8.0f), depth (4 * n, 1.0f);
    std::vector<float> expected (n), out (n);
    qrm::CrudeVibCurveGenerator lowest;
    lowest.prepare (qrm::CrudeVibCurveGenerator::minSampleRate);
    lowest.generate (expected.data(), speed.data(), depth.data(), n);

    // 4.9e-324 is the smallest positive double, so a test for zero alone would not catch it.
    for (const double rate : { 1.0e-6, 4.9e-324, 1.0, 7999.0 })
    {
        SCOPED_TRACE (rate);
        qrm::CrudeVibCurveGenerator gen;
        gen.prepare (rate);
        gen.generate (out.data(), speed.data(), depth.data(), n);
        // Exact equality works because both generators start fresh and must do the same arithmetic
        // at the same rate.
        EXPECT_EQ (out, expected);
        EXPECT_LE (gen.getPhase(), (float) qrm::VibratoCurveTables::recordedLength);
    }
}

TEST (BadControlValues, ResamplerPitchMovesTheReadPositionOnlyForwardAndBounded)
{
    using namespace qrm::Resampler;
    // Stands in for the source window and records the range of positions the kernel asks for. It
    // holds a reference, so src must outlive it.
    struct Window
    {
        const std::vector<float>& src;
        std::int64_t highest = 0;
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        const float* getReadPointer (std::int64_t position) noexcept
        {
            highest = std::max (highest, position);
            lowest = std::min (lowest, position);
            // The raw position is recorded before this clamp, so a wild request still shows up in
            // the checks. The lower limit of 31 keeps the 31 samples before the pointer inside the
            // array.
            const auto clamped = std::clamp<std::int64_t> (position, 31, (std::int64_t) src.size() - 1);
            return src.data() + clamped;
        }
    };

    KernelGroup group;
    group.prepareKernels (48000.0);
    const auto src = sine (200000, 1000.0);
    constexpr int count = 256;

    for (const auto& bad : badValues)
    {
        for (bool scalar : { false, true })
        {
            SCOPED_TRACE (std::string (bad.name) + (scalar ? " scalar" : " vector"));
            Window window { src };
            ReadPosition pos;
            pos.integer = 100;
            std::vector<float> pitch (count, 1.0f), out (count);
            for (int i = 10; i < 20; ++i)
                pitch[(size_t) i] = bad.value;

            if (scalar)
                resampleScalar (group.getKernel (4), window, pos, pitch.data(), 1.0, out.data(), count);
            else
                resample (group.getKernel (4), window, pos, pitch.data(), 1.0, out.data(), count);

            ASSERT_TRUE (allFinite (out));
            EXPECT_TRUE (pos.fraction >= 0.0f && pos.fraction < 1.0f);
            // Reading starts at frame 100 and asks for a position 32 frames further on. A negative
            // pitch that moved the position backwards could take a request below 132.
            EXPECT_GE (window.lowest, 100 + 32);
            // The 246 good frames advance one frame each, from 100 to 346; one frame is allowed
            // for the fraction. The ten bad ones may add nothing, but must not subtract.
            EXPECT_GE (pos.integer, 100 + count - 10 - 1);
            // Upper limit: each of the ten bad frames may advance by at most maxStepFrames.
            EXPECT_LE (pos.integer, 100 + count + (std::int64_t) (10 * maxStepFrames));

            // The position still advances normally afterwards.
            const auto before = pos.integer;
            std::fill (pitch.begin(), pitch.end(), 1.0f);
            resample (group.getKernel (4), window, pos, pitch.data(), 1.0, out.data(), count);
            EXPECT_EQ (pos.integer - before, count);

            ReadPosition p2;
            // Calls the step directly as well, so its limits are checked without the resampling
            // loop around it.
            p2.advance ((double) bad.value);
            EXPECT_TRUE (p2.integer >= 0 && p2.integer <= (std::int64_t) maxStepFrames);
            EXPECT_TRUE (p2.fraction >= 0.0f && p2.fraction < 1.0f);
        }
    }
}

TEST (BadControlValues, VoiceFilterSettingsGiveFiniteFilters)
{
    const auto input = sine (4096, 440.0);
    for (const auto& bad : badValues)
    {
        for (int field = 0; field < 3; ++field) // frequency, Q, gain
        {
            SCOPED_TRACE (std::string (bad.name) + " in field " + std::to_string (field));
            qrm::VoiceFilterBankSettings bank;
            qrm::VoiceEqSettings eq;
            for (int i = 0; i < 4; ++i)
            {
                bank.enabled[(size_t) i] = true;
                bank.gainDb[(size_t) i] = 6.0f;
                eq.gainDb[(size_t) i] = 6.0f;
            }
            auto& b = field == 0 ? bank.frequency : field == 1 ? bank.q : bank.gainDb;
            auto& e = field == 0 ? eq.frequency : field == 1 ? eq.q : eq.gainDb;
            // Index 1 is among the four filters given a gain above, and in the bank also enabled,
            // so the bad value lands in a filter that is in use.
            b[1] = bad.value;
            e[1] = bad.value;

            qrm::VoiceFilterBank fb;
            fb.design (bank);
            qrm::VoiceSerialEq seq;
            seq.design (eq);
            for (int lane = 0; lane < 8; ++lane)
                for (float c : fb.getLane (lane))
                    ASSERT_TRUE (std::isfinite (c));
            for (int i = 0; i < 8; ++i)
                for (float c : seq.getFilter (i).getCoefficients())
                    ASSERT_TRUE (std::isfinite (c));

            auto x = input;
            fb.process (x.data(), (int) x.size());
            // Both process in place, so the serial EQ is fed the bank's output.
            seq.process (x.data(), (int) x.size());
            EXPECT_TRUE (allFinite (x));
        }
    }
}

TEST (BadControlValues, OneBadInputSampleSpoilsOnlyItsOwnBlockOfTheVoiceFilters)
{
    qrm::VoiceFilterBankSettings bank;
    qrm::VoiceEqSettings eq;
    for (int i = 0; i < 8; ++i)
    {
        bank.enabled[(size_t) i] = true;
        bank.frequency[(size_t) i] = 200.0f * (float) (i + 1);
        bank.gainDb[(size_t) i] = 6.0f;
        eq.frequency[(size_t) i] = 150.0f * (float) (i + 1);
        eq.gainDb[(size_t) i] = -4.0f;
    }

    for (const auto& bad : badValues)
    {
        if (std::isfinite (bad.value))
            continue; // finite input samples are ordinary (if loud) signal
        SCOPED_TRACE (bad.name);
        qrm::VoiceFilterBank fb;
        fb.design (bank);
        qrm::VoiceSerialEq seq;
        seq.design (eq);

        auto block = sine (64, 440.0);
        // A recursive filter feeds its state back, so one NaN would otherwise persist in it for
        // good. The spoilt block itself is not checked, but the very next one must already be
        // finite.
        block[7] = bad.value;
        fb.process (block.data(), 64);
        seq.process (block.data(), 64);

        for (int b = 0; b < 4; ++b)
        {
            auto next = sine (64, 440.0);
            fb.process (next.data(), 64);
            seq.process (next.data(), 64);
            ASSERT_TRUE (allFinite (next)) << "block " << b;
        }
    }
}

TEST (BadControlValues, VoiceFiltersComeToRestAtExactZeroAfterTheInputStops)
{
    // Without the block's flush-to-zero guard: the decay may touch subnormal values inside one
    // call, but the filters then rest at exact zero instead of producing them for good.
    qrm::VoiceFilterBankSettings bank;
    qrm::VoiceEqSettings eq;
    for (int i = 0; i < 8; ++i)
    {
        bank.enabled[(size_t) i] = true;
        bank.frequency[(size_t) i] = 100.0f + 2000.0f * (float) i;
        // The high Q makes the filters ring for longer, which stretches the decay towards zero.
        bank.q[(size_t) i] = 9.0f;
        bank.gainDb[(size_t) i] = 9.0f;
        eq.frequency[(size_t) i] = 80.0f + 1500.0f * (float) i;
        eq.gainDb[(size_t) i] = 6.0f;
    }
    qrm::VoiceFilterBank fb;
    fb.design (bank);
    qrm::VoiceSerialEq seq;
    seq.design (eq);

    auto x = sine (64, 440.0);
    fb.process (x.data(), 64);
    seq.process (x.data(), 64);

    int zeroBlocksInARow = 0, blocksWithSubnormals = 0;
    // Allows up to 22500 blocks, 30 seconds at 48 kHz, but stops early after 16 silent blocks in a
    // row.
    for (int b = 0; b < 48000 * 30 / 64 && zeroBlocksInARow < 16; ++b)
    {
        // Made anew for each block, because the filters overwrite it with their output.
        std::vector<float> silence (64, 0.0f);
        fb.process (silence.data(), 64);
        seq.process (silence.data(), 64);
        const bool zero = std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; });
        blocksWithSubnormals += std::any_of (silence.begin(), silence.end(), [] (float v) { return v != 0.0f && std::abs (v) < FLT_MIN; });
        // Any non-zero sample restarts the count, so 16 means 1024 uninterrupted zero samples. If
        // the loop runs out of blocks first, the count stays below 16 and the check after it
        // fails.
        zeroBlocksInARow = zero ? zeroBlocksInARow + 1 : 0;
    }
    EXPECT_EQ (zeroBlocksInARow, 16);
    EXPECT_LE (blocksWithSubnormals, 2);
}
