// The AMP's stages of every model (distortion at the host rates, tubes at the oversampled ones)
// and the oversampling filters, hashed bit for bit and compared with tests/golden/amp_stage_renders.txt. Work on the stages'
// speed must keep every hash; regenerate after an intended change of sound with
// GORVANTH_UPDATE_GOLDEN=1 and review the diff. (The whole effect is not hashed: its response
// convolution plans its transforms by measuring the machine, so its last bits vary from run to run.)
#include "Golden.h"
#include "AmpStages.h"
#include "dsp/CrossUpSampleProcessor.h"
#include "dsp/WideLoops.h"
#include "AmpTestTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

using namespace EffectRack;
using namespace amptest;

namespace
{
/** Largest difference between a render on the wide loops and on the SSE2 loops, relative to the
    render's peak (measured: see docs/rack-amp.md). */
constexpr double wideLoopTolerance = 1.0e-10;

/** FNV-1a over the bits of every value. */
std::uint64_t hashOf (const std::vector<double>& v)
{
    std::uint64_t h = 14695981039346656037ull;
    for (double s : v)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        for (int k = 0; k < 8; ++k)
        {
            h ^= (bits >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

/** Interleaved stereo input: the guitar phrase left, a quieter, later copy right, with a loud
    burst that drives every stage into its limits. */
std::vector<double> stereoInput (double rate)
{
    const auto phrase = guitarPhrase (rate, 0.12);
    std::vector<double> v (2 * phrase.size());
    for (size_t i = 0; i < phrase.size(); ++i)
    {
        const double burst = (i > phrase.size() / 2 && i < phrase.size() / 2 + 400) ? 6.0 : 1.0;
        v[2 * i] = burst * phrase[i];
        v[2 * i + 1] = i >= 40 ? 0.6 * burst * phrase[i - 40] : 0.0;
    }
    return v;
}

/** Runs a stage over the input in blocks of 64 frames, the gain moved once half-way. */
std::vector<double> run (AmpDspWrapperBase& stage, double rate, float gain)
{
    stage.prepare (rate);
    stage.setGain (gain);
    auto v = stereoInput (rate);
    const int frames = (int) v.size() / 2;
    for (int pos = 0; pos < frames; pos += 64)
    {
        if (pos == frames / 2 / 64 * 64)
            stage.setGain (1.0f - 0.5f * gain);
        double* p = v.data() + 2 * pos;
        stage.process (&p, &p, std::min (64, frames - pos));
    }
    return v;
}

/** The three loop sets: SSE2 (every x86-64 processor), AVX2/FMA and its AVX-512VL build. Chooses
    one; false where this processor lacks it. */
enum class Loops { sse2, avx2, avx512 };
bool useLoops (Loops loops)
{
    WideLoops::allow (loops != Loops::sse2);
    WideLoops::allowAvx512 (loops == Loops::avx512);
    return loops == Loops::sse2 || (loops == Loops::avx2 ? WideLoops::inUse() : WideLoops::avx512InUse());
}
const char* nameOf (Loops loops) { return loops == Loops::sse2 ? "SSE2" : loops == Loops::avx2 ? "AVX2" : "AVX-512VL"; }

struct Render
{
    std::string name;
    std::vector<double> samples;
};

/** Every stage of every model at its rates, and the oversampling filters, on the loop in use. */
std::vector<Render> renderAll()
{
    std::vector<Render> renders;
    for (int m = 0; m < numAmpModels; ++m)
    {
        const float gain = 0.3f + 0.04f * (float) m;
        const std::string name = ampModels()[(size_t) m].name;
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            renders.push_back ({ "dist " + name + " " + std::to_string ((int) rate), run (*makeAmpDistStage (m), rate, gain) });
        for (double rate : { 48000.0, 96000.0, 176400.0, 192000.0, 384000.0 })
            renders.push_back ({ "tube " + name + " " + std::to_string ((int) rate), run (*makeAmpTubeStage (m), rate, gain) });
    }
    for (int factor : { 2, 4, 8 })
        for (bool up : { true, false })
        {
            std::unique_ptr<CrossFixedIIR> filter;
            if (factor == 2) filter = std::make_unique<CrossFixedIIR2X>();
            else if (factor == 4) filter = std::make_unique<CrossFixedIIR4X>();
            else filter = std::make_unique<CorssFixedIIR8X>();
            filter->init (factor, up);
            filter->allowWideLoop (true);   // as the AMP runs them
            auto v = stereoInput (48000.0 * factor);
            const int frames = (int) v.size() / 2;
            for (int pos = 0; pos < frames; pos += 64 * factor)
                filter->process (v.data() + 2 * pos, std::min (64 * factor, frames - pos));
            renders.push_back ({ "filter x" + std::to_string (factor) + (up ? " up" : " down"), std::move (v) });
        }
    return renders;
}

/** One line per render: "<tube|dist> <model> <rate> <hash>" or "filter x<factor> <up|down> <hash>". */
std::string hashLines (const std::vector<Render>& renders)
{
    std::ostringstream out;
    for (const auto& r : renders)
        out << r.name << " " << std::hex << hashOf (r.samples) << std::dec << "\n";
    return out.str();
}
} // namespace

TEST (AmpGolden, EveryStageRendersAsRecorded)
{
    // The SSE2 loops, which keep the recorded arithmetic bit for bit on every x86-64 processor.
    WideLoops::allow (false);
    const auto renders = renderAll();
    WideLoops::allow (true);
    const std::string path = GORVANTH_AMP_GOLDEN;
    const auto now = hashLines (renders);
    if (gvn::test::updateGoldenRequested())
    {
        std::ofstream (path) << now;
        GTEST_SKIP() << "golden renders rewritten: " << path;
    }
    std::ifstream in (path);
    ASSERT_TRUE (in.good()) << "missing " << path;
    std::stringstream golden;
    golden << in.rdbuf();

    std::istringstream a (golden.str()), b (now);
    std::string expected, got;
    int lines = 0;
    while (std::getline (a, expected))
    {
        ASSERT_TRUE ((bool) std::getline (b, got)) << "fewer renders than recorded";
        EXPECT_EQ (got, expected);
        ++lines;
    }
    EXPECT_EQ (lines, 8 * numAmpModels + 6);
}

TEST (AmpGolden, WideLoopsStayWithinFloatRoundingOfTheRecordedLoops)
{
    // The AVX2/FMA loops (fused multiply-adds, reciprocals for divisions, reassociated sums) against
    // the SSE2 loops whose hashes are recorded above, sample by sample over the same renders. The
    // bound is relative to each render's peak: rounding differences of about 1e-16 grow through
    // the stages' gains and feedback to far below it, while any change of a coefficient, a
    // memory or the order of the pipeline moves whole stretches of a render by much more.
    if (! useLoops (Loops::avx2))
        GTEST_SKIP() << "no AVX2/FMA on this processor: the SSE2 loops run everywhere";
    const auto wide = renderAll();
    if (useLoops (Loops::avx512))
    {
        // The AVX-512VL build runs the same arithmetic with more registers: the same bits.
        const auto wide512 = renderAll();
        EXPECT_EQ (hashLines (wide512), hashLines (wide));
    }
    useLoops (Loops::sse2);
    const auto reference = renderAll();
    useLoops (Loops::avx512);

    ASSERT_EQ (wide.size(), reference.size());
    double worst = 0.0;
    std::string worstName;
    for (size_t r = 0; r < wide.size(); ++r)
    {
        const auto& a = wide[r].samples;
        const auto& b = reference[r].samples;
        ASSERT_EQ (a.size(), b.size()) << wide[r].name;
        double peak = 0.0, diff = 0.0;
        for (size_t i = 0; i < b.size(); ++i)
        {
            peak = std::max (peak, std::abs (b[i]));
            diff = std::max (diff, std::abs (a[i] - b[i]));
        }
        ASSERT_GT (peak, 0.0) << wide[r].name;
        EXPECT_LE (diff, wideLoopTolerance * peak) << wide[r].name;
        if (diff / peak > worst)
        {
            worst = diff / peak;
            worstName = wide[r].name;
        }
    }
    std::printf ("largest difference wide - SSE2 loop: %.3g of the render's peak (%s)\n", worst, worstName.c_str());
}

TEST (AmpGolden, AnySplitIntoCallsGivesTheSameBitsOnEitherLoop)
{
    // The loops run their sections skewed over the frames, so a call shorter than the pipeline
    // fills and drains it within itself. Calls of every length from 1 frame up, against one call
    // over the whole input: bit for bit, on each loop set this processor runs.
    const int lengths[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 31, 64, 1, 1, 2, 250 };
    auto inCalls = [&lengths] (auto&& process, std::vector<double>& v, bool split) {
        const int frames = (int) v.size() / 2;
        for (int pos = 0, c = 0; pos < frames; ++c)
        {
            const int n = split ? std::min (lengths[(size_t) c % std::size (lengths)], frames - pos) : frames;
            process (v.data() + 2 * pos, n);
            pos += n;
        }
    };
    for (Loops loops : { Loops::sse2, Loops::avx2, Loops::avx512 })
    {
        if (! useLoops (loops))
            continue;
        for (int m : { 0, numAmpModels - 1 })
        {
            for (bool tubeStage : { true, false })
            {
                const double rate = tubeStage ? 192000.0 : 48000.0;
                std::vector<double> whole, split;
                for (bool s : { false, true })
                {
                    auto stage = tubeStage ? makeAmpTubeStage (m) : makeAmpDistStage (m);
                    stage->prepare (rate);
                    stage->setGain (0.8f);
                    auto v = stereoInput (rate);
                    v.resize (2 * 3000);
                    inCalls ([&stage] (double* p, int n) { stage->process (&p, &p, n); }, v, s);
                    (s ? split : whole) = std::move (v);
                }
                EXPECT_TRUE (whole == split) << (tubeStage ? "tube " : "dist ") << ampModels()[(size_t) m].name << " "
                                             << nameOf (loops);
            }
        }
        for (bool up : { true, false })
        {
            std::vector<double> whole, split;
            for (bool s : { false, true })
            {
                CrossFixedIIR4X filter;
                filter.init (4, up);
                filter.allowWideLoop (true);
                auto v = stereoInput (192000.0);
                v.resize (2 * 3000);
                inCalls ([&filter] (double* p, int n) { filter.process (p, n); }, v, s);
                (s ? split : whole) = std::move (v);
            }
            EXPECT_TRUE (whole == split) << "filter x4 " << (up ? "up " : "down ") << nameOf (loops);
        }
    }
    useLoops (Loops::avx512);
}
