/*
 * Plays generated sine samples from real files through the voice source chain and compares the
 * output with references computed in the tests. makeLayer writes a 24-bit file and keeps the same
 * frames in memory, so Layer::at can supply the expected value for a source position. A test fills
 * a LayerStartInfo, calls startReading, then pulls audio in blocks, either straight from the chain
 * or through a HistoryReader on top of it. A release is started between two blocks, never inside
 * one. The fixture's disk user feeds the chains, and scratch memory comes from an arena that must
 * be empty again once the reading is done.
 */
#include "dsp/FastPow.h"
#include "dsp/HistoryReader.h"
#include "dsp/ResamplerKernel.h"
#include "dsp/VoiceSourceChain.h"
#include "SerialEqReference.h"

#include "AsyncFileReadManager.h"
#include "Writer/SampleFileWriter.h"

#include <AllocationCounter.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qrm;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A recorded layer: its 24-bit frames as floats and the sample object over its file. */
struct Layer
{
    std::vector<float> frames;
    DFDSample::Ptr sample;

    /** Frame i of the sample, 0 outside it. */
    float at (std::int64_t i) const { return i >= 0 && i < (std::int64_t) frames.size() ? frames[(size_t) i] : 0.0f; }
};

/** A voice source over real sample files in a temp folder, read by the disk thread. */
class SourceChainTest : public ::testing::Test
{
protected:
    // Declared before the disk user and the arena, so it is destroyed after them and the folder
    // object outlives the reader of its files.
    gvn::test::TempDir dir { "gorvanth-sourcechain" };
    AsyncFileReadManager::User disk;
    AlignedScratchArena arena { 1 << 20 };

    /** A sine layer written as a 24-bit file; preloadBytes decides how much stays in memory. */
    Layer makeLayer (const std::string& name, int frames, double hz, double amp, int preloadBytes = 400000)
    {
        std::vector<int32_t> data ((size_t) frames);
        Layer layer;
        layer.frames.resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            data[(size_t) i] = (int32_t) std::lround (amp * 8388607.0 * std::sin (2.0 * pi * hz * i / 48000.0));
            // Mirrors the 24-bit value as a float: shifting by 8 puts it in the top of a 32-bit
            // word, and dividing by 2^31 scales that to the range -1 to 1. For example 4194304
            // becomes 1073741824, then 0.5. The shift is done unsigned because negative samples
            // pass through here too.
            layer.frames[(size_t) i] = (float) (int32_t) ((uint32_t) data[(size_t) i] << 8) * (1.0f / 2147483648.0f);
        }
        const juce::File file (juce::String (dir.file (name)));
        EXPECT_TRUE (SampleFileWriter::writeFile (file, SampleFileFormat::riff, data).wasOk());
        layer.sample = new DFDSample (file, 0, -1, preloadBytes, -1);
        return layer;
    }

    /** Reads `total` frames in blocks of varying size; calls atFrame before the block that starts there. */
    std::vector<float> render (MultiDFDSampleReaderWithRelease& chain, int total, int& lastStatus,
                               std::int64_t hookFrame = -1, const std::function<void()>& hook = {})
    {
        std::vector<float> out ((size_t) total);
        // Uneven sizes move the block borders around relative to delays and fades, so state that
        // is carried wrongly from block to block shows up as a mismatch. One round of the six
        // covers 1808 frames.
        const int sizes[] = { 64, 160, 16, 512, 1008, 48 };
        int done = 0, k = 0;
        while (done < total)
        {
            if (done == hookFrame && hook)
                hook();
            // A block that would run across hookFrame is cut to end there, so the hook runs
            // exactly at that frame. With a hook at 3008 the blocks reach 2560, and the next one
            // shrinks from 1008 to 448. The size index still advances after a cut.
            int block = std::min (sizes[k++ % 6], total - done);
            if (hookFrame > done && hookFrame < done + block)
                block = (int) hookFrame - done;
            // Overwritten by every block, so the caller sees only the status of the last one.
            lastStatus = chain.read (out.data() + done, block, arena);
            EXPECT_EQ (arena.bytesInUse(), 0u);
            done += block;
        }
        return out;
    }
};

/** Plain double-precision references of the two filter stages. */
void bankReference (const VoiceFilterBank& bank, std::vector<double>& x)
{
    // The lanes work in parallel: each filters the same input and contributes only its difference
    // from it. For an input of 1 and lane outputs of 1.5 and 0.75 the result is 1 + 0.5 - 0.25 =
    // 1.25. Histories start at zero, so the reference has to begin at the chain's first frame.
    const int lanes = bank.getNumEnabled();
    std::vector<double> x1 ((size_t) lanes), x2 ((size_t) lanes), y1 ((size_t) lanes), y2 ((size_t) lanes);
    for (auto& v : x)
    {
        const double in = v;
        double acc = in;
        for (int l = 0; l < lanes; ++l)
        {
            const auto c = bank.getLane (l);
            const auto L = (size_t) l;
            // c[1] multiplies both the previous input and the previous output, as the two
            // coefficients are equal in this filter form; c[0], c[2] and c[3] complete the
            // recursion.
            const double y = c[0] * in + c[1] * (x1[L] - y1[L]) + c[2] * x2[L] - c[3] * y2[L];
            x2[L] = x1[L]; x1[L] = in; y2[L] = y1[L]; y1[L] = y;
            acc += y - in;
        }
        v = acc;
    }
}
} // namespace

TEST_F (SourceChainTest, ThreeLayersMixWithGainsDelaysAndTheLayerTwoFadeIn)
{
    const auto l0 = makeLayer ("l0.wav", 20000, 220.0, 0.5);
    const auto l1 = makeLayer ("l1.wav", 20000, 331.0, 0.4);
    const auto l2 = makeLayer ("l2.wav", 20000, 447.0, 0.6);

    // A negative start turns into a delay of all layers, rounded to the nearest multiple of 16: 20
    // frames become 16, while 24 lies halfway and goes up to 32. A start of zero or more gives no
    // delay.
    struct Case { std::int64_t start, layerDelay; };
    for (const Case c : { Case { -20, 16 }, Case { -24, 32 }, Case { 30, 0 } })
    {
        MultiDFDSampleReaderWithRelease chain (disk.get());
        LayerStartInfo info;
        info.samples = { l0.sample, l1.sample, l2.sample };
        info.start = c.start;
        info.layer1Start = 100;
        info.layer2Start = 50;
        info.layer2Delay = 37;                   // rounds to 32
        info.layer2FadeLength = 1001;            // rounds to 1000
        info.gainsDb = { -6.0f, -12.0f, 0.0f };
        chain.startReading (info, VoiceFilterBankSettings(), VoiceEqSettings());
        EXPECT_EQ (chain.getLayers().getLayerDelay(), c.layerDelay);

        int status = -1;
        const auto out = render (chain, 12000, status);
        EXPECT_EQ (status, 0);

        // With a negative start the samples are read from their beginning, since the delay already
        // accounts for the missing frames.
        const std::int64_t s0 = std::max<std::int64_t> (c.start, 0);
        const float g0 = std::pow (10.0f, -6.0f / 20.0f), g1 = std::pow (10.0f, -12.0f / 20.0f);
        for (int n = 0; n < 12000; ++n)
        {
            double expected = 0.0;
            // Frames since the layers began. For a start of -20 layer 0 is first heard at output
            // frame 16, and layer 2 another 32 frames later, at 48.
            const std::int64_t m = n - c.layerDelay;
            if (m >= 0)
            {
                expected = l0.at (s0 + m) * g0 + l1.at (s0 + 100 + m) * g1;
                // The fade-in is counted from the common layer start, not from layer 2's own
                // entry, so layer 2 comes in at a gain of 0.032 and reaches full level at m =
                // 1000.
                if (m >= 32)
                    expected += l2.at (s0 + 50 + m - 32) * std::min (m / 1000.0, 1.0);
            }
            ASSERT_NEAR (out[(size_t) n], expected, 1e-5) << "start " << c.start << " frame " << n;
        }
    }
}

TEST_F (SourceChainTest, ReleaseCrossFadeAndFiltersMatchAScalarReference)
{
    const auto l0 = makeLayer ("main.wav", 30000, 180.0, 0.5);
    const auto rel = makeLayer ("release.wav", 30000, 523.0, 0.7);

    VoiceFilterBankSettings bank;
    bank.frequency[0] = 400.0f;  bank.q[0] = 2.0f; bank.gainDb[0] = 6.0f;  bank.enabled[0] = true;
    bank.frequency[1] = 3000.0f; bank.q[1] = 4.0f; bank.gainDb[1] = -8.0f; bank.enabled[1] = true;
    VoiceEqSettings eq;
    eq.frequency[2] = 800.0f;  eq.q[2] = 1.0f; eq.gainDb[2] = 4.0f;
    eq.frequency[5] = 5000.0f; eq.q[5] = 3.0f; eq.gainDb[5] = -5.0f;

    MultiDFDSampleReaderWithRelease chain (disk.get());
    LayerStartInfo info;
    info.samples[0] = l0.sample;
    info.start = 10;
    chain.startReading (info, bank, eq);

    ReleaseStartInfo release;
    release.sample = rel.sample;
    release.delay = 300;                 // the release starts 304 frames later, the cross-fade too
    release.startFrame = 200;
    release.gainDb = -3.0f;
    release.crossfadeLength = 1000;

    // Output frame at which startRelease is called. With the rounded delay the release is heard
    // from 3312, and the cross-fade ends at 4312.
    const std::int64_t releaseAt = 3008;
    int status = -1;
    const auto out = render (chain, 8000, status, releaseAt, [&] { chain.startRelease (release); });
    EXPECT_EQ (status, 0);
    EXPECT_EQ (chain.getFramesRendered(), 8000);

    // Reference: main layer, release sample after its delay, the smoothed cross-fade, then filters.
    const float relGain = FastPow::dbToGain (-3.0f);
    const std::int64_t relStart = releaseAt + 304;
    std::vector<double> ref (8000);
    // g is the linear target of the main layer's gain and s its smoothed follower, which is the
    // gain actually applied.
    double s = 1.0, g = 1.0;
    const double k = (double) ReleaseCrossFade::defaultSmoothing;
    for (int n = 0; n < 8000; ++n)
    {
        const double main = l0.at (10 + n);
        const double r = n >= relStart ? (double) (rel.at (200 + n - relStart) * relGain) : 0.0;
        if (n < relStart)
            ref[(size_t) n] = main;
        else if (n < relStart + 1000)
        {
            // The target drops by 4/1000 per frame, so it reaches 0 after 250 of the 1000 frames
            // and s spends the rest settling. Without the clamp g would go on down to -3. s is
            // updated before g moves, so the first cross-fade frame is still the main layer alone.
            s = s * k + std::max (g, 0.0) * (1.0 - k);
            ref[(size_t) n] = main * s + r * (1.0 - s);
            g -= 4.0 / 1000.0;
        }
        else
            ref[(size_t) n] = r;
    }
    // Both filter stages run over the finished mix from frame 0, so their memories carry through
    // the cross-fade instead of restarting with the release.
    VoiceFilterBank designed;
    designed.design (bank);
    bankReference (designed, ref);
    qrm::test::serialEqReference (eq, ref);

    for (int n = 0; n < 8000; ++n)
        ASSERT_NEAR (out[(size_t) n], ref[(size_t) n], 2e-4) << "frame " << n;
}

TEST_F (SourceChainTest, SilentLayerStillStreamsAndEmptyVoiceEnds)
{
    const auto l0 = makeLayer ("a.wav", 4000, 300.0, 0.5);
    const auto l1 = makeLayer ("b.wav", 4000, 700.0, 0.5);
    MultiDFDSampleReaderWithRelease chain (disk.get());

    LayerStartInfo info;
    info.samples = { l0.sample, l1.sample, nullptr };
    // At -100 dB layer 0 would still peak at about 5e-6, fifty times the tolerance used below, so
    // the comparison passes only if the layer is left out of the mix entirely.
    info.gainsDb = { -100.0f, 0.0f, 0.0f };
    chain.startReading (info, VoiceFilterBankSettings(), VoiceEqSettings());
    std::vector<float> out (1000);
    EXPECT_EQ (chain.read (out.data(), 1000, arena), 0);
    for (int n = 0; n < 1000; ++n)
        ASSERT_NEAR (out[(size_t) n], l1.at (n), 1e-7f);
    // The unheard layer has moved on by the full block, which is what lets it reach its end in
    // step with the others.
    EXPECT_EQ (chain.getLayers().getLayerReader (0).getPlayPosition(), 1000);

    // Past the end of layer 0 the chain reports the end.
    std::vector<float> rest (3008);
    // 1000 + 3008 = 4008 frames, 8 more than the files hold.
    EXPECT_EQ (chain.read (rest.data(), 3008, arena), 1);

    // An idle voice: silence and the end.
    chain.stopAllLayers();
    // The buffer still holds audio from the first read, so the zeros checked below must have been
    // written by this call.
    EXPECT_EQ (chain.read (out.data(), 64, arena), 1);
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ (out[(size_t) n], 0.0f);
}

TEST_F (SourceChainTest, LateDataOnOneLayerSilencesAllLayersFromTheNextBlock)
{
    const auto l0 = makeLayer ("short.wav", 40000, 250.0, 0.5);
    const auto l1 = makeLayer ("long.wav", 100000, 410.0, 0.5, 0);    // only 6000 frames preloaded
    // With the disk thread paused, only preloaded frames are available and the moment the data
    // runs out is predictable.
    disk->setPaused (true);

    MultiDFDSampleReaderWithRelease chain (disk.get());
    LayerStartInfo info;
    info.samples = { l0.sample, l1.sample, nullptr };
    chain.startReading (info, VoiceFilterBankSettings(), VoiceEqSettings());

    std::vector<float> out (1024);
    int status = 0, done = 0;
    // Five blocks end at 5120, inside the 6000 preloaded frames; the sixth runs past them and ends
    // the loop with its status, its frames already counted in done. The frame limit stops the loop
    // if no status ever comes.
    while (status == 0 && done < 40000)
    {
        status = chain.read (out.data(), 1024, arena);
        done += 1024;
    }
    EXPECT_EQ (status, DFDSampleReader::dataLate);
    EXPECT_EQ (done, 6144);                         // the block that ran past the preload

    // Layer 0 still had frames in memory, yet every layer is silent from now on.
    EXPECT_EQ (chain.read (out.data(), 1024, arena), 1);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    disk->setPaused (false);
}

TEST_F (SourceChainTest, ResamplingThroughTheHistoryWindowKeepsAFixedDelay)
{
    // At unit pitch and the reference rate every output frame is the source frame 1 + half
    // order behind the reading position, for every level (a low tone passes the kernels unchanged).
    const auto l0 = makeLayer ("tone.wav", 30000, 150.0, 0.5);
    Resampler::KernelGroup group;
    group.prepareKernels (48000.0);
    std::vector<float> pitch (1000, 1.0f), out (1000);

    for (int lvl = 0; lvl < 7; ++lvl)
    {
        MultiDFDSampleReaderWithRelease chain (disk.get());
        HistoryReader history (chain);
        LayerStartInfo info;
        info.samples[0] = l0.sample;
        chain.startReading (info, VoiceFilterBankSettings(), VoiceEqSettings());
        history.start (arena);

        HistoryWindow window { history, arena };
        // Kept outside the block loop, as the position carries on from one block to the next:
        // twelve blocks of 1000 frames at pitch 1 leave it at 12000.
        Resampler::ReadPosition pos;
        const auto& kernel = group.getKernel (lvl);
        for (int block = 0; block < 12; ++block)
        {
            Resampler::resample (kernel, window, pos, pitch.data(), 1.0, out.data(), 1000);
            for (int i = 0; i < 1000; ++i)
            {
                const std::int64_t n = block * 1000 + i;
                // The shift depends on the level's kernel but stays constant over the blocks. At
                // its steepest this tone changes by about 0.0098 per frame, nearly five times the
                // tolerance, so a shift by a single frame would be caught.
                ASSERT_NEAR (out[(size_t) i], l0.at (n + 1 + kernel.halfOrder), 2e-3) << "level " << lvl << " frame " << n;
            }
        }
        EXPECT_EQ (pos.integer, 12000);
        EXPECT_EQ (arena.bytesInUse(), 0u);
    }
}

TEST_F (SourceChainTest, AudioPathAllocatesNothing)
{
    const auto l0 = makeLayer ("x.wav", 20000, 200.0, 0.5);
    const auto l1 = makeLayer ("y.wav", 20000, 300.0, 0.5);
    const auto r = makeLayer ("z.wav", 20000, 400.0, 0.5);
    MultiDFDSampleReaderWithRelease chain (disk.get());
    HistoryReader history (chain);

    LayerStartInfo info;
    info.samples = { l0.sample, l1.sample, l0.sample };
    info.layer2FadeLength = 500;
    VoiceFilterBankSettings bank;
    bank.enabled[0] = true;
    bank.gainDb[0] = 3.0f;
    VoiceEqSettings eq;
    eq.gainDb[0] = 2.0f;
    ReleaseStartInfo release;
    release.sample = r.sample;
    release.delay = 100;
    release.crossfadeLength = 400;

    // Created after the files, chain and settings are ready, so the count covers only starting,
    // reading, releasing and resetting.
    gvn::test::AllocationCounter counter;
    chain.startReading (info, bank, eq);
    history.start (arena);
    for (int block = 0; block < 8; ++block)
    {
        if (block == 3)
            chain.startRelease (release);
        // Positions only move forward, in steps of 3 within a block; the release comes in just
        // before position 3072 is requested.
        for (std::int64_t pos = block * 1024; pos < (block + 1) * 1024; pos += 3)
            history.getReadPointer (pos, arena);
    }
    history.reset();
    // The count is checked only where the counter works; the arena check below applies either way.
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (arena.bytesInUse(), 0u);
}

TEST_F (SourceChainTest, ArenaOfTheStatedSizeSufficesAndAShortOneKeepsLayersInStep)
{
    const auto l0 = makeLayer ("a.wav", 30000, 220.0, 0.5);
    const auto l1 = makeLayer ("b.wav", 30000, 331.0, 0.4);
    const auto l2 = makeLayer ("c.wav", 30000, 447.0, 0.6);
    const auto r = makeLayer ("d.wav", 30000, 150.0, 0.5);

    // Several voices through their history readers, one after another on one arena of the
    // stated size, then the same voices on an arena too small for any scratch buffer.
    auto renderVoices = [&] (AlignedScratchArena& voiceArena)
    {
        constexpr int voices = 6;
        std::vector<MultiDFDSampleReaderWithRelease::Ptr> chains;
        // Each history reader refers to a chain object that is held through a pointer, so the
        // reference stays valid while the chains vector grows. Declared second, the readers are
        // also destroyed before the chains.
        std::vector<std::unique_ptr<HistoryReader>> histories;
        for (int v = 0; v < voices; ++v)
        {
            chains.push_back (new MultiDFDSampleReaderWithRelease (disk.get()));
            histories.push_back (std::make_unique<HistoryReader> (*chains.back()));
            LayerStartInfo info;
            info.samples = { l0.sample, l1.sample, l2.sample };
            info.start = 10 * v;
            info.layer2Delay = 48;
            info.layer2FadeLength = 700;
            info.gainsDb = { -3.0f, -6.0f, -1.0f };
            chains.back()->startReading (info, VoiceFilterBankSettings(), VoiceEqSettings());
            histories.back()->start (voiceArena);
        }
        std::vector<float> out;
        for (int block = 0; block < 10; ++block)
        {
            // Voices take turns within each block, so whatever one of them left behind in the
            // shared arena would meet the next.
            for (int v = 0; v < voices; ++v)
            {
                if (block == 4)
                {
                    ReleaseStartInfo release;
                    release.sample = r.sample;
                    // Delays from 0 to 185 frames put the voices' cross-fades at different places.
                    release.delay = 37 * v;
                    release.crossfadeLength = 900;
                    chains[(size_t) v]->startRelease (release);
                }
                // Samples one frame in every 256, giving 8 values per voice and block and 480 in
                // all.
                for (std::int64_t pos = block * 2048; pos < (block + 1) * 2048; pos += 256)
                    out.push_back (histories[(size_t) v]->getReadPointer (pos, voiceArena)[0]);
            }
        }
        return out;
    };

    AlignedScratchArena stated (MultiDFDSampleReaderWithRelease::maxScratchBytes);
    const auto reference = renderVoices (stated);
    // A peak above zero proves that scratch memory was really used, without which the upper limit
    // below would say nothing.
    EXPECT_GT (stated.peakBytesInUse(), 0u);
    EXPECT_LE (stated.peakBytesInUse(), MultiDFDSampleReaderWithRelease::maxScratchBytes);

    AlignedScratchArena tiny (64);
    const auto shortArena = renderVoices (tiny);
    ASSERT_EQ (shortArena.size(), reference.size());
    // The index leads back to the place of a mismatch: 48 values per block, 8 per voice. Value 100
    // is block 2, voice 0, position 2 * 2048 + 4 * 256 = 5120.
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR (shortArena[i], reference[i], 1e-6f) << "value " << i;
}
