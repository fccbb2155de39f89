/*
 * Prepares the sampler, renders each host block straight into the host's first two channels, then
 * derives the other channels from them. The latency total is kept so that the context hears only
 * of changes.
 */
#include "SamplerProcessor.h"

#include <algorithm>
#include <cstring>

namespace qrm
{
void SamplerOutputStage::prepare (double sampleRate)
{
    sampler.prepare (sampleRate);
    sampler.setResampleLevel (Resampler::KernelGroup::parseLevelText (context.readResampleLevelText().toRawUTF8()));
    // Comes after sampler.prepare because the engine latency is asked for at the sampler's current
    // rate.
    updateLatency();
}

void SamplerOutputStage::renderBlock (float* const* channels, int numChannels, int frames) noexcept
{
    if (frames <= 0)
        return;
    auto channel = [&] (int c) -> float* { return channels != nullptr && c < numChannels ? channels[c] : nullptr; };

    float* pair[2] = { channel (0), channel (1) };
    sampler.setOutputBuffer (pair, frames);
    sampler.render();

    const auto copy = [&] (int from, int to)
    {
        if (float* dst = channel (to))
        {
            if (const float* src = channel (from))
                std::memcpy (dst, src, sizeof (float) * (std::size_t) frames);
            else
                std::fill (dst, dst + frames, 0.0f);
        }
    };
    copy (0, 2);
    copy (1, 5);
    for (int c : { 3, 4 })
        if (float* dst = channel (c))
            std::fill (dst, dst + frames, 0.0f);
}

bool SamplerOutputStage::updateLatency()
{
    // A negative engine latency counts as 0, so the total is at least 16 and the first call always
    // differs from the initial -1. For example, 480 engine frames give 496.
    const int total = std::max (context.getEngineLatencyFrames (sampler.getSampleRate()), 0) + SIMDProcessor::latencyFrames;
    if (total == latency)
        return false;
    latency = total;
    context.latencyChanged (total);
    return true;
}
} // namespace qrm
