#pragma once

#include "engine/HSampler.h"

#include <TempDir.h>

#include <functional>
#include <string>
#include <vector>

namespace qrm::test
{
/** Sample files written into a temp folder with the tree's writer, as sample objects. */
class SampleFiles
{
public:
    /** All in memory unless preloadBytes says otherwise (then the rest streams from disk). */
    static constexpr int resident = 1 << 24;

    /** A sine at hz (48000 Hz data) of `frames` frames and peak `amp`. */
    DFDSample::Ptr sine (const std::string& name, double hz, int frames, double amp = 0.5, int preloadBytes = resident);
    /** A constant value (a DC level) of `frames` frames. */
    DFDSample::Ptr constant (const std::string& name, double value, int frames, int preloadBytes = resident);
    /** A sample from 24-bit frames. */
    DFDSample::Ptr write (const std::string& name, const std::vector<int32_t>& data, int preloadBytes = resident);

    std::string file (const std::string& name) const { return dir.file (name); }

private:
    gvn::test::TempDir dir { "gorvanth-engine" };
};

/** Left and right of a rendered stretch. */
struct Stereo
{
    std::vector<float> left, right;
};

/** Renders `total` frames in host blocks of `block` frames; `beforeBlock` (host frame) runs before
    each block, where the engine would start and release voices. */
Stereo renderFrames (HSampler& sampler, int total, int block,
                     const std::function<void (std::int64_t)>& beforeBlock = {});

/** Frequency of a steady sine by its upward zero crossings (linearly interpolated). */
double estimateFrequency (const float* x, int n, double rate);

/** Root mean square of n values. */
double rms (const float* x, int n);

/** Largest magnitude (NaN counts as infinite). */
double peak (const float* x, int n);

/** A start record playing one sample with no vibrato, no damping, no filters. */
VoiceStartInfo simpleVoice (const DFDSample::Ptr& sample);

/** The output scale of the whole path at neutral settings: voice x 4.3096. */
constexpr float pathGain = HSampler::outputScale;

/** A voice owner that counts its stop calls. */
class CountingReactor : public VoiceStopReactor
{
public:
    void onVoiceStop() override { ++stops; }
    int stops = 0;
};
} // namespace qrm::test
