/*
 * Turns lists of 24-bit integers into sample files, plays a sampler into float buffers and
 * measures what comes out. The sine and constant makers only fill a list and hand it to write(),
 * which owns the file step. renderFrames() drives the sampler on its host clock, and the measuring
 * functions take plain pointers, so a test can skip an onset by passing a later start.
 */
#include "EngineTestSupport.h"

#include "Writer/SampleFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrm::test
{
DFDSample::Ptr SampleFiles::write (const std::string& name, const std::vector<int32_t>& data, int preloadBytes)
{
    const juce::File f (juce::String (dir.file (name)));
    // A failed write marks the test as failed but does not stop it; the sample object is still
    // built.
    const auto result = SampleFileWriter::writeFile (f, SampleFileFormat::riff, data);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return new DFDSample (f, 0, -1, preloadBytes, -1);
}

DFDSample::Ptr SampleFiles::sine (const std::string& name, double hz, int frames, double amp, int preloadBytes)
{
    std::vector<int32_t> data ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        data[(size_t) i] = (int32_t) std::lround (amp * 8388607.0 * std::sin (2.0 * 3.14159265358979323846 * hz * i / 48000.0));
    return write (name, data, preloadBytes);
}

DFDSample::Ptr SampleFiles::constant (const std::string& name, double value, int frames, int preloadBytes)
{
    return write (name, std::vector<int32_t> ((size_t) frames, (int32_t) std::lround (value * 8388607.0)), preloadBytes);
}

Stereo renderFrames (HSampler& sampler, int total, int block, const std::function<void (std::int64_t)>& beforeBlock)
{
    Stereo s;
    s.left.assign ((size_t) total, 0.0f);
    s.right.assign ((size_t) total, 0.0f);
    for (int done = 0; done < total;)
    {
        const int n = std::min (block, total - done);
        // Runs before the buffer is set, so an event stamped with this time falls on the block's
        // first frame.
        if (beforeBlock)
            beforeBlock (sampler.getCurrentTime());
        float* ch[2] = { s.left.data() + done, s.right.data() + done };
        sampler.setOutputBuffer (ch, n);
        EXPECT_EQ (sampler.render(), n);
        done += n;
    }
    return s;
}

double estimateFrequency (const float* x, int n, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Values of -0.25 at index 9 and 0.75 at index 10 cross at 9.25.
            const double t = (i - 1) + (double) -x[i - 1] / ((double) x[i] - (double) x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods; fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

double peak (const float* x, int n)
{
    double p = 0.0;
    // Infinity sticks, as std::max keeps it over later finite values.
    for (int i = 0; i < n; ++i)
        p = std::isfinite (x[i]) ? std::max (p, (double) std::fabs (x[i])) : INFINITY;
    return p;
}

VoiceStartInfo simpleVoice (const DFDSample::Ptr& sample)
{
    VoiceStartInfo info;
    info.layers.samples[0] = sample;
    info.vibrato = 0;
    info.dampEnable = 0.0f;
    return info;
}
} // namespace qrm::test
