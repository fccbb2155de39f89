#include "dsp/HistoryReader.h"
#include "dsp/VibratoCurves.h"

#include <AllocationCounter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qrm;

namespace
{
/** A source whose frame n is n + 1 (so 0 means "silence"), ending or failing where told. */
struct CountingSource final : VoiceSource
{
    std::int64_t next = 0;
    std::int64_t endAt = -1;        // frames delivered before status 1
    std::int64_t failAt = -1;       // frames delivered before status `failStatus`
    int failStatus = 3;
    int stops = 0;
    bool stopped = false;

    int read (float* out, int count, AlignedScratchArena&) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (stopped || (endAt >= 0 && next >= endAt) || (failAt >= 0 && next >= failAt))
                out[i] = 0.0f;
            else
                out[i] = (float) (++next);
        }
        if (stopped)
            return 1;
        if (failAt >= 0 && next >= failAt)
            return failStatus;
        if (endAt >= 0 && next >= endAt)
            return 1;
        return 0;
    }

    void stopAllLayers() override
    {
        ++stops;
        stopped = true;
    }
};

/** A window whose source frame n is n + 1, counting refills. */
struct PlainWindow final : SIMDHistoryBuffer
{
    std::int64_t next = 0;
    std::int64_t endAt = -1;
    int read (float* out, int count, AlignedScratchArena&) override
    {
        for (int i = 0; i < count; ++i)
            out[i] = (endAt >= 0 && next >= endAt) ? 0.0f : (float) (++next);
        return endAt >= 0 && next >= endAt ? 1 : 0;
    }
};
} // namespace

TEST (HistoryWindow, RefillsInWholeBlocksAndKeepsHistory)
{
    AlignedScratchArena arena (1 << 16);
    PlainWindow w;
    EXPECT_EQ (w.getRefillCount(), 0);

    const float* p = w.getReadPointer (0, arena);
    EXPECT_EQ (w.getRefillCount(), 1);
    EXPECT_EQ (*p, 1.0f);
    EXPECT_EQ (p[-1], 0.0f);                          // before the source: silence

    for (std::int64_t pos : { 5, 100, 2043, 2044 })
    {
        EXPECT_EQ (*w.getReadPointer (pos, arena), (float) (pos + 1));
        EXPECT_EQ (w.getRefillCount(), 1) << pos;
    }
    p = w.getReadPointer (2045, arena);               // rounds up to 2048: the next block
    EXPECT_EQ (w.getRefillCount(), 2);
    EXPECT_EQ (*p, 2046.0f);
    for (int back = 1; back <= 31; ++back)
        EXPECT_EQ (p[-back], (float) (2046 - back)) << back;

    p = w.getReadPointer (10000, arena);              // jumps several blocks at once
    EXPECT_EQ (*p, 10001.0f);
    EXPECT_EQ (p[-31], 10001.0f - 31.0f);
}

TEST (HistoryWindow, ReportsPlayedOutOnlyPastTheFramesDelivered)
{
    AlignedScratchArena arena (1 << 16);
    PlainWindow w;
    w.endAt = 3000;
    w.getReadPointer (100, arena);
    EXPECT_FALSE (w.hasSourceEnded());
    w.getReadPointer (2100, arena);                   // second refill meets the end
    EXPECT_TRUE (w.hasSourceEnded());
    EXPECT_EQ (w.getFramesDeliveredBeforeEnd(), 4096);
    EXPECT_FALSE (w.isPlayedOut());
    w.getReadPointer (4095, arena);
    EXPECT_FALSE (w.isPlayedOut());
    w.getReadPointer (4096, arena);
    EXPECT_TRUE (w.isPlayedOut());
    EXPECT_EQ (w.getFramesDeliveredBeforeEnd(), 4096);   // later refills no longer count

    w.clearWindow();
    EXPECT_FALSE (w.hasSourceEnded());
    EXPECT_EQ (w.getWindowStart(), SIMDHistoryBuffer::historyLength - SIMDHistoryBuffer::bufferLength);
}

TEST (HistoryReader, DeliversTheSourceThroughTheReadAhead)
{
    AlignedScratchArena arena (1 << 16);
    CountingSource src;
    HistoryReader reader (src);
    reader.start (arena);
    EXPECT_EQ (src.next, 2048);                       // the read-ahead is full at the start

    std::vector<float> out (5000);
    EXPECT_EQ (reader.read (out.data(), 1000, arena), 0);
    EXPECT_EQ (reader.read (out.data() + 1000, 4000, arena), 0);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i + 1));

    // The window pulls the frames that follow the ones already read.
    const float* p = reader.getReadPointer (0, arena);
    EXPECT_EQ (*p, 5001.0f);
}

TEST (HistoryReader, LateDataFadesTheBufferOutThenEnds)
{
    AlignedScratchArena arena (1 << 16);
    CountingSource src;
    src.failAt = 3000;
    HistoryReader reader (src);
    reader.start (arena);

    std::vector<float> out (8192, -1.0f);
    // First read takes 1000 frames and refills: the source fails at 3000 frames.
    EXPECT_EQ (reader.read (out.data(), 1000, arena), 0);
    EXPECT_EQ (reader.getSourceStatus(), 3);
    EXPECT_EQ (src.stops, 1);

    // The 1000 frames handed out and the 1048 still buffered fade from 1 by 1/2048 per frame.
    float g = 1.0f;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NEAR (out[(size_t) i], (float) (i + 1) * g, 1e-3f * (float) (i + 1)) << i;
        g -= 1.0f / 2048.0f;
    }
    EXPECT_EQ (reader.read (out.data() + 1000, 2048, arena), 0);
    for (int i = 1000; i < 2048; ++i)
    {
        ASSERT_NEAR (out[(size_t) i], (float) (i + 1) * g, 1e-3f * (float) (i + 1)) << i;
        g -= 1.0f / 2048.0f;
    }
    for (int i = 2048; i < 3048; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;       // failed frames are dropped
    EXPECT_GE (reader.getEndFade(), 0.0f);
    EXPECT_NEAR (reader.getEndFade(), 0.0f, 1e-3f);

    // Once the read-ahead has drained, silence and the end.
    EXPECT_EQ (reader.read (out.data(), 2048, arena), 1);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);
}

TEST (HistoryReader, NormalEndPlaysOutThenPadsWithSilence)
{
    AlignedScratchArena arena (1 << 16);
    CountingSource src;
    src.endAt = 2500;
    HistoryReader reader (src);
    reader.start (arena);
    std::vector<float> out (8000);
    int result = 0, delivered = 0;
    while (result == 0 && delivered < 8000)
    {
        result = reader.read (out.data() + delivered, 500, arena);
        delivered += 500;
    }
    EXPECT_EQ (result, 1);
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i + 1));
    for (int i = 2500; i < delivered; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);
    EXPECT_EQ (src.stops, 0);
}

TEST (HistoryReader, ResetStopsTheSourceAndReadingAllocatesNothing)
{
    AlignedScratchArena arena (1 << 16);
    CountingSource src;
    HistoryReader reader (src);
    reader.start (arena);
    gvn::test::AllocationCounter counter;
    for (std::int64_t pos = 0; pos < 20000; pos += 7)
        reader.getReadPointer (pos, arena);
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (counter.count(), 0u);
    }
    reader.reset();
    EXPECT_EQ (src.stops, 1);
    std::vector<float> out (16);
    EXPECT_EQ (reader.read (out.data(), 16, arena), 1);
}

//==============================================================================
TEST (VibratoCurves, TablesHaveTheirLengthLoopPeakAndSeam)
{
    using T = VibratoCurveTables;
    EXPECT_EQ (T::tableLength, 172540);
    EXPECT_EQ (T::loopStart, 86268);
    const auto& tables = T::get();

    std::vector<double> peaks;
    for (int d = 0; d < 3; ++d)
    {
        for (int s = 0; s < 3; ++s)
        {
            const float* t = tables.table (d, s);
            EXPECT_EQ (t[0], 0.0f);
            float peak = 0.0f, low = 1.0f, maxStep = 0.0f;
            for (int i = 0; i < T::recordedLength; ++i)
            {
                peak = std::max (peak, t[i]);
                low = std::min (low, t[i]);
                if (i > 0)
                    maxStep = std::max (maxStep, std::abs (t[i] - t[i - 1]));
            }
            EXPECT_EQ (peak, 1.0f) << d << s;
            EXPECT_GE (low, 0.0f);
            // The guard values continue the loop, and the step across the seam is no larger
            // than the curve's steps elsewhere (a smooth curve: well under 1e-3 per frame).
            for (int g = 0; g < T::guardLength; ++g)
                EXPECT_EQ (t[T::recordedLength + g], t[T::loopStart + g]);
            const float seamStep = std::abs (t[T::loopStart] - t[T::recordedLength - 1]);
            EXPECT_LE (seamStep, maxStep * 1.0001f);
            EXPECT_LT (maxStep, 1.0e-3f);
            // Periodic over the loop: once the onset is over, a frame equals the frame one loop later.
            for (int i = 40000; i < T::loopStart; i += 997)
                ASSERT_NEAR (t[i], t[i + T::loopLength], 2e-6f) << i;
            // Whole cycles in the loop: count the rises through 0.5.
            int crossings = 0;
            for (int i = T::loopStart + 1; i < T::recordedLength; ++i)
                crossings += (t[i - 1] < 0.5f && t[i] >= 0.5f) ? 1 : 0;
            EXPECT_EQ (crossings, T::cyclesInLoop (s)) << d << s;
            peaks.push_back (t[T::loopStart + 1234]);
        }
    }
    // Every table is its own curve.
    for (size_t i = 0; i < peaks.size(); ++i)
        for (size_t j = i + 1; j < peaks.size(); ++j)
            EXPECT_NE (peaks[i], peaks[j]);
}

TEST (VibratoCurves, GeneratorBlendsAndAdvances)
{
    const int n = 256;
    std::vector<float> speed ((size_t) (4 * n)), depth ((size_t) (4 * n)), out ((size_t) n);

    // Depth 0: a flat curve whatever the speed.
    CrudeVibCurveGenerator gen;
    gen.prepare (48000.0);
    std::fill (speed.begin(), speed.end(), 0.7f);
    std::fill (depth.begin(), depth.end(), 0.0f);
    gen.generate (out.data(), speed.data(), depth.data(), n);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    // Moving on without a curve leaves the phase where depth-0 curves leave it, to the bit
    // (varying and bad speeds, through the wrap into the loop).
    {
        CrudeVibCurveGenerator curve, bare;
        curve.prepare (44100.0);
        bare.prepare (44100.0);
        curve.setPhase ((float) VibratoCurveTables::recordedLength - 3000.0f);
        bare.setPhase (curve.getPhase());
        for (size_t i = 0; i < speed.size(); ++i)
            speed[i] = i % 7 == 3 ? std::nanf ("") : (float) ((i * 37) % 100) * 0.013f - 0.1f;
        for (int block = 0; block < 20; ++block)
        {
            curve.generate (out.data(), speed.data(), depth.data(), n);
            bare.advance (speed.data(), n);
            ASSERT_EQ (bare.getPhase(), curve.getPhase()) << block;
        }
        std::fill (speed.begin(), speed.end(), 0.7f);
    }

    // Speed 0 and speed 1 advance 142 / 133.54 and 564 / 133.54 times the recording at 48 kHz.
    for (float a : { 0.0f, 1.0f })
    {
        gen.prepare (48000.0);
        std::fill (speed.begin(), speed.end(), a);
        std::fill (depth.begin(), depth.end(), 1.0f);
        gen.generate (out.data(), speed.data(), depth.data(), n);
        const double rate = (a == 0.0f ? 142.0 : 564.0) / 133.54;
        EXPECT_NEAR (gen.getPhase(), 4.0 * n * rate, 0.05);

        // At whole steps the value is the table's, interpolated at the phase, times the depth.
        const float* t = VibratoCurveTables::get().table (2, a == 0.0f ? 0 : 2);
        const double ph = gen.getPhase();
        const int p0 = (int) std::floor (ph);
        const double expected = t[p0] + (t[p0 + 1] - t[p0]) * (ph - p0);
        EXPECT_NEAR (out[(size_t) n - 1], expected, 1e-5);
    }

    // Half depth at half speed: the blend of four tables, scaled by 0.5.
    gen.prepare (96000.0);
    std::fill (speed.begin(), speed.end(), 0.25f);
    std::fill (depth.begin(), depth.end(), 0.25f);
    gen.generate (out.data(), speed.data(), depth.data(), 1);
    const double ph = gen.getPhase();
    EXPECT_NEAR (ph, 4.0 / 96000.0 * 48000.0 * (564.0 * 0.25 + 142.0 * 0.75) / 133.54, 1e-4);
    auto at = [&] (int d, int s)
    {
        const float* t = VibratoCurveTables::get().table (d, s);
        const int p0 = (int) std::floor (ph);
        return t[p0] + (t[p0 + 1] - t[p0]) * (ph - p0);
    };
    const double lo = 0.5 * at (0, 0) + 0.5 * at (1, 0);
    const double hi = 0.5 * at (0, 1) + 0.5 * at (1, 1);
    EXPECT_NEAR (out[0], (0.5 * lo + 0.5 * hi) * 0.25, 1e-6);
}

TEST (VibratoCurves, PhaseWrapsIntoTheLoop)
{
    CrudeVibCurveGenerator gen;
    gen.prepare (48000.0);
    gen.setPhase ((float) VibratoCurveTables::recordedLength - 1.0f);
    std::vector<float> speed (4, 1.0f), depth (4, 1.0f), out (1);
    gen.generate (out.data(), speed.data(), depth.data(), 1);
    EXPECT_GT (gen.getPhase(), (float) VibratoCurveTables::loopStart);
    EXPECT_LT (gen.getPhase(), (float) VibratoCurveTables::loopStart + 100.0f);
    EXPECT_TRUE (std::isfinite (out[0]));
}
